#pragma once
// The cameras as overlays of a map: one overlay per kind and limit, written into the map
// folder, each with its catalogue entry.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "osm_cameras.h"

namespace ks::osm {

// Every overlay this tool makes is named "OSM " and then one of these forms; a rerun replaces
// exactly the overlays so named and leaves every other one alone.
//   "OSM speed cameras 50 kmh", "OSM speed cameras 30 mph", "OSM speed cameras no limit",
//   "OSM red light cameras",
//   "OSM section cameras 80 kmh", "OSM section cameras no limit"
[[nodiscard]] std::string OverlayName(Kind kind, int limit, bool mph);
[[nodiscard]] bool IsImportedOverlayName(std::u16string_view name);

struct OverlayPlan {
    std::string name;
    Kind kind = Kind::kSpeed;
    int limit = 0;                     // in the user's unit; 0 for none
    int sectionTimeout = 0;            // minutes; sections only
    std::vector<std::size_t> cameras;  // indexes into the cameras, in order
};

// Groups the cameras by kind and limit (in mph when mph is set), in a fixed order: speed by
// rising limit with "no limit" last, red light, then sections.
[[nodiscard]] std::vector<OverlayPlan> PlanOverlays(const std::vector<Camera>& cameras, bool mph);

struct ImportOptions {
    std::string mapName;
    std::string mapFolder;  // device path; empty for \TomTom\Maps\NAME\ .
    bool warnings = true;   // new overlays warn with the bundled sounds
};

struct ImportReport {
    int written = 0;  // overlays written
    int removed = 0;  // overlays of an earlier import no longer found
    int added = 0;    // catalogue entries made new
    std::int32_t speedUnit = 0;
};

// The settings' speed unit (for the limits and names), from the device's registry.
[[nodiscard]] bool UserWantsMph();

// Writes the plans' overlays into the map folder (each replaced in one step), removes the
// map's imported overlays that no plan names any more, and gives each a catalogue entry:
// kind and limit always from the plan, warning settings kept where the entry existed, else
// the defaults (warnings with the bundled sounds unless options.warnings is false). Returns 0,
// or 1 with the reason.
[[nodiscard]] int ImportOverlays(const std::vector<Camera>& cameras,
                                 const std::vector<OverlayPlan>& plans,
                                 const ImportOptions& options, ImportReport& report,
                                 std::string& error);

}  // namespace ks::osm
