/*
 * Binds the start-up hooks to the catalogue, POI set and detection functions, so that start-up
 * reaches them through a table instead of by name.
 */
#include "app/program_parts.h"

#include "data/catalogue.h"
#include "detect/detection_context.h"
#include "detect/detection_cycle.h"
#include "detect/poi_set.h"

namespace ks {

ProgramParts RealProgramParts() {
    // makeWarningWindows and recordPoi stay empty; unless the caller fills them, StartRunning
    // makes no warning windows and the hot key falls back to RecordingGate.
    ProgramParts parts;
    parts.loadCatalogue = [](Settings& settings) { LoadCatalogue(settings, kStoredMap); };
    parts.freeCatalogue = [](Settings& settings) { DestroyCatalogueLists(settings); };
    parts.rebuildPoiSet = [] { RebuildPoiSet(); };
    parts.freePoiSet = [] { FreePoiSet(); };
    parts.refreshCandidates = [] { RefreshCandidates(); };
    parts.mapCheck = [] { MapCheckTick(); };
    parts.detectionTick = [] { DetectionTick(); };
    parts.attachSettings = [](Settings* settings) { SetDetectionSettings(settings); };
    parts.setEndProgramHandler = [](std::function<void()> handler) {
        SetEndProgramHandler(std::move(handler));
    };
    return parts;
}

}  // namespace ks
