// kerbsentry-osm: the speed cameras of OpenStreetMap files as overlays of a map, with their
// catalogue entries, so that the program warns of them at once.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalogue_edit.h"
#include "osm_cameras.h"
#include "osm_overlays.h"
#include "platform/device_fs.h"
#include "tool_cli.h"

namespace {

constexpr char kProgram[] = "kerbsentry-osm";
constexpr char kAttribution[] = "Camera data \u00a9 OpenStreetMap contributors (ODbL 1.0)";
// Files below this size are read before a progress line would be worth its flicker.
constexpr std::uint64_t kProgressFromBytes = 16u << 20;

constexpr const char* kDescription =
    "usage: kerbsentry-osm [--device-root DIR] --map NAME [--folder PATH] [--no-warnings]\n"
    "                      [--list [--json]] FILE...\n"
    "       kerbsentry-osm --list [--json] FILE...\n"
    "\n"
    "Reads the speed cameras of OpenStreetMap files (.osm, .osm.pbf, .osm.bz2, .osm.gz) and\n"
    "writes them as overlays into the map's folder (\\TomTom\\Maps\\NAME\\ unless --folder\n"
    "names another), each with its entry in Kerbsentry's catalogue:\n"
    "  OSM speed cameras 50 kmh    fixed cameras (highway=speed_camera, devices of\n"
    "                              enforcement=maxspeed relations), one overlay per limit\n"
    "  OSM speed cameras no limit  fixed cameras whose limit is not known\n"
    "  OSM red light cameras       devices of enforcement=traffic_signals relations and\n"
    "                              nodes tagged enforcement=traffic_signals\n"
    "  OSM section cameras 80 kmh  the from and to members of enforcement=average_speed\n"
    "                              relations: the start and end of each section\n"
    "Limits and names are in mph when Kerbsentry's speed unit is mph.\n"
    "\n"
    "A camera's limit is its own maxspeed, else its relation's, else that of the road it stands\n"
    "on, else that of the nearest road within 30 m that has one. Values in mph are converted;\n"
    "values that are no number (DE:urban, signals, variable, none) are skipped. A fixed camera\n"
    "without any limit goes into \"OSM speed cameras no limit\": it gives the first and last\n"
    "warnings but never the speeding warning.\n"
    "\n"
    "New overlays warn at once: detection, first, speeding and last warnings on, with the\n"
    "bundled sounds (--no-warnings leaves them off). Running the tool again with a newer file\n"
    "replaces only the overlays named \"OSM ...\" as above, keeps your warning settings on them,\n"
    "removes those of them that the new file no longer has, and touches no other overlay.\n"
    "\n"
    "--list prints every camera found (kind, position, limit and where it came from,\n"
    "direction, OpenStreetMap id and overlay), as text or with --json one JSON object a line;\n"
    "without --map nothing is written. Progress goes to standard error on a terminal.\n"
    "\n"
    "Camera data \u00a9 OpenStreetMap contributors, under the Open Database License: overlays\n"
    "made from it keep that attribution.";

// Keeps one line on standard error up to date by going back to its start with a carriage return.
// The last percentage and pass are remembered, so the many calls that change neither write
// nothing.
class TerminalReadProgress final : public ks::osm::ReadProgress {
  public:
    void Update(const std::string& file, int pass, std::uint64_t done,
                std::uint64_t total) override {
        // A total of 0 ends here too, which keeps the division below from dividing by zero.
        if (total < kProgressFromBytes) {
            return;
        }
        const int percent = static_cast<int>(done * 100 / total);
        // The pass is compared as well, since the second pass may begin on the percentage at which
        // the first one ended.
        if (percent == percent_ && pass == pass_) {
            return;
        }
        percent_ = percent;
        pass_ = pass;
        std::fprintf(stderr, "\r%s: %s: pass %d of 2, %3d%%", kProgram, file.c_str(), pass,
                     percent);
        std::fflush(stderr);
        shown_ = true;
    }
    // Returns to the start of the line and erases it, so that the next message begins on an empty
    // line. If nothing was shown, as with small files, the terminal is left alone; a second call
    // does nothing either.
    void Done() override {
        if (shown_) {
            std::fprintf(stderr, "\r\033[K");
            std::fflush(stderr);
        }
        shown_ = false;
    }

  private:
    int percent_ = -1;
    int pass_ = 0;
    bool shown_ = false;
};

// Nodes and ways are numbered separately, so the letter belongs to the id: way 42 gives w42.
std::string Id(const ks::osm::Camera& camera) {
    return std::string(1, camera.object) + std::to_string(camera.id);
}

std::string Fixed(double value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

const char* RoleName(ks::osm::SectionRole role) {
    return role == ks::osm::SectionRole::kStart ? "start"
           : role == ks::osm::SectionRole::kEnd ? "end"
                                                : "";
}

// Turns the plans round first, from a list of cameras per overlay to the overlay of each camera,
// so that the cameras can be printed in their own order. The indexes in the plans must refer to
// this same vector. A camera that is in no plan keeps a null pointer and prints an empty overlay
// name.
void PrintList(const std::vector<ks::osm::Camera>& cameras,
               const std::vector<ks::osm::OverlayPlan>& plans, bool json) {
    std::vector<const ks::osm::OverlayPlan*> planOf(cameras.size(), nullptr);
    for (const ks::osm::OverlayPlan& plan : plans) {
        for (std::size_t i : plan.cameras) {
            planOf[i] = &plan;
        }
    }
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        const ks::osm::Camera& c = cameras[i];
        if (json) {
            nlohmann::ordered_json line;
            line["kind"] = ks::osm::KindName(c.kind);
            if (c.role != ks::osm::SectionRole::kNone) {
                line["section"] = RoleName(c.role);
            }
            // Seven decimals are the resolution of OpenStreetMap coordinates; rounding to them
            // removes the noise of floating point, so that 4.8999999999999995 is written as 4.9.
            line["lon"] = std::round(c.longitude * 1e7) / 1e7;
            line["lat"] = std::round(c.latitude * 1e7) / 1e7;
            if (c.limit) {
                line["limit"] = c.limit->value;
                line["unit"] = c.limit->mph ? "mph" : "km/h";
            } else {
                // The key stays with a null value when the limit is unknown, while the unit is
                // left out.
                line["limit"] = nullptr;
            }
            line["limit_source"] = ks::osm::SourceName(c.source);
            if (c.road != 0) {
                line["road"] = "w" + std::to_string(c.road);
                line["road_m"] = std::round(c.roadMetres * 10) / 10;
            }
            // A default-constructed value is JSON null, so a missing direction reads as null and
            // not as an empty string.
            line["direction"] = c.direction.empty() ? nlohmann::ordered_json()
                                                    : nlohmann::ordered_json(c.direction);
            line["direction_degrees"] =
                c.directionDegrees ? nlohmann::ordered_json(*c.directionDegrees) : nullptr;
            line["osm"] = Id(c);
            if (c.relation != 0) {
                line["relation"] = "r" + std::to_string(c.relation);
            }
            line["overlay"] = planOf[i] != nullptr ? planOf[i]->name : "";
            std::printf("%s\n", line.dump().c_str());
            continue;
        }
        std::string limit = "no limit";
        if (c.limit) {
            // Whole limits print without decimals and others with one: 50 gives "50", 31.1 gives
            // "31.1".
            limit = "limit " +
                    Fixed(c.limit->value, c.limit->value == std::floor(c.limit->value) ? 0 : 1) +
                    (c.limit->mph ? " mph" : " km/h") + " (" + ks::osm::SourceName(c.source);
            if (c.road != 0) {
                limit += " w" + std::to_string(c.road);
                // The distance is printed only where the limit was taken from a road beside the
                // camera; for a camera on the road itself it would say nothing.
                if (c.source == ks::osm::LimitSource::kNearbyRoad) {
                    limit += ", " + Fixed(c.roadMetres, 0) + " m";
                }
            }
            limit += ")";
        }
        std::string kind = ks::osm::KindName(c.kind);
        if (c.role != ks::osm::SectionRole::kNone) {
            kind += std::string(" ") + RoleName(c.role);
        }
        std::string direction = "-";
        if (!c.direction.empty()) {
            direction = c.direction;
            // The degrees are added only when they tell more than the text: "90" with 90 degrees
            // prints as it is, "NE" with 45 degrees prints as "NE (45.0)".
            if (c.directionDegrees && c.direction != Fixed(*c.directionDegrees, 0)) {
                direction += " (" + Fixed(*c.directionDegrees, 1) + ")";
            }
        }
        std::printf("%-14s %s,%s  %-40s direction %-10s %-12s %s\n", kind.c_str(),
                    Fixed(c.latitude, 6).c_str(), Fixed(c.longitude, 6).c_str(), limit.c_str(),
                    direction.c_str(), Id(c).c_str(),
                    planOf[i] != nullptr ? planOf[i]->name.c_str() : "");
    }
}

}  // namespace

// Checks the options, reads all cameras, plans the overlays once, and then lists them, imports
// them or does both. The list and the import share the same plans, so an overlay name in the list
// is the one handed to the import.
int main(int argc, char** argv) {
    CLI::App app(kDescription, kProgram);
    ks::AddCommonOptions(app);
    std::string root;
    ks::AddDeviceRootOption(app, root);
    ks::osm::ImportOptions options;
    std::vector<std::string> files;
    bool list = false, json = false, noWarnings = false;
    app.add_option("--map", options.mapName, "the map whose folder gets the overlays");
    app.add_option("--folder", options.mapFolder,
                   "the map's folder on the device (default \\TomTom\\Maps\\NAME\\)");
    app.add_flag("--no-warnings", noWarnings, "new overlays with their warnings off");
    app.add_flag("--list", list, "print the cameras found");
    app.add_flag("--json", json, "--list as one JSON object a line");
    app.add_option("FILE", files, "OpenStreetMap files")->required();
    // A negative code means that the program goes on; any other is its exit code.
    if (const int code = ks::ParseCommandLine(app, argc, argv); code >= 0) {
        return code;
    }
    if (options.mapName.empty() && !list) {
        return ks::UsageError(app, "--map NAME is needed (or --list)");
    }
    // Only a run with --list gets this far without a map name, as the check above has ended the
    // others.
    if (!options.mapFolder.empty() && options.mapName.empty()) {
        return ks::UsageError(app, "--folder goes with --map");
    }
    if (json && !list) {
        return ks::UsageError(app, "--json goes with --list");
    }
    options.warnings = !noWarnings;
    ks::ConfigureDeviceRoot(ks::DeviceRootOrDefault(root));

    TerminalReadProgress progress;
    std::vector<ks::osm::Camera> cameras;
    std::string error;
    // Without a terminal on standard error there is no progress object at all, so a redirected log
    // holds no carriage returns or escape codes.
    if (ks::osm::ReadCameras(files, ::isatty(2) != 0 ? &progress : nullptr, cameras, error) != 0) {
        return ks::Fail(kProgram, "", error);
    }
    const bool mph = ks::osm::UserWantsMph();
    const std::vector<ks::osm::OverlayPlan> plans = ks::osm::PlanOverlays(cameras, mph);
    if (list) {
        PrintList(cameras, plans, json);
    }
    // With --json, standard output carries nothing but JSON lines, so that another program can
    // read it; the summary and the attribution move to standard error.
    std::FILE* notes = json ? stderr : stdout;
    // The import runs even when no camera was found. The message in the other branch is for a list
    // without a map.
    if (!options.mapName.empty()) {
        ks::osm::ImportReport report;
        if (ks::osm::ImportOverlays(cameras, plans, options, report, error) != 0) {
            return ks::Fail(kProgram, "", error);
        }
        for (const ks::osm::OverlayPlan& plan : plans) {
            std::fprintf(notes, "%s: %zu %s\n", plan.name.c_str(), plan.cameras.size(),
                         plan.cameras.size() == 1 ? "POI" : "POIs");
        }
        std::fprintf(notes, "%s: %d overlays written into %s, %d new in the catalogue", kProgram,
                     report.written,
                     ks::MapFolderOrDefault(options.mapName, options.mapFolder).c_str(),
                     report.added);
        if (report.removed > 0) {
            std::fprintf(notes, ", %d no longer found removed", report.removed);
        }
        std::fprintf(notes, "\n");
    } else if (cameras.empty()) {
        std::fprintf(notes, "%s: no cameras found\n", kProgram);
    }
    std::fprintf(notes, "%s\n", kAttribution);
    // Output is buffered, so a failed write, such as on a full disk, may show only at this flush;
    // it then becomes the exit code.
    return std::fflush(stdout) == 0 ? ks::kExitDone : ks::kExitFailed;
}
