/*
 * Keeps the shared state in function-local statics: one instance of each, created at first use and
 * kept until the program ends.
 */
#include "data/ui/overlay_settings_state.h"

namespace ks {

OverlayType& EditedType() {
    static OverlayType edited{};
    return edited;
}

int& EditedKind() {
    static int kind = 0;
    return kind;
}

bool& CatalogueChanged() {
    static bool changed = false;
    return changed;
}

OverlaySettingsEnvironment& OverlaySettingsEnv() {
    static OverlaySettingsEnvironment environment;
    return environment;
}

}  // namespace ks
