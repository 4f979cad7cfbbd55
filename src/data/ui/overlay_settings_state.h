#pragma once
// What the overlay settings dialog and its property sheet share: the one record the sheet
// edits, what kind of tree item it came from, whether anything was confirmed, and the parts of
// the program the pages reach through the application (settings, file chooser, POI set).

#include <cstdint>
#include <functional>

#include "data/catalogue.h"

class QWidget;

namespace ks {

struct Settings;

inline constexpr int kEditedCategory = 1;  // a category, or the group of local overlays
inline constexpr int kEditedOverlay = 2;

OverlayType& EditedType();
int& EditedKind();
bool& CatalogueChanged();

struct OverlaySettingsEnvironment {
    Settings* settings = nullptr;
    // The file chooser: file (256 characters) holds the start and receives the chosen path;
    // non-zero when a file was chosen.
    std::function<int(QWidget* owner, const char16_t* filter, char16_t* file)> chooseFile;
    std::function<void()> rebuildPoiSet;
    // Set while the main menu was reopened by a second start: full screen without a menu bar.
    std::function<bool()> reopenedMenu;
};

OverlaySettingsEnvironment& OverlaySettingsEnv();

}  // namespace ks
