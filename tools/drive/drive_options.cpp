/*
 * Turns argv into a DriveOptions with CLI11. Most options are bound directly to fields of the
 * struct. --straight and --interval go through locals, because they need checks of their own after
 * the parse. ParseDriveOptions first lets ParseCommandLine deal with help and syntax, then makes
 * sure a route was given, unpacks it, and converts the interval. It returns -1 only when every
 * step has passed.
 */
#include "drive_options.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "tool_cli.h"

namespace ks {

namespace {

// Seven days is 604,800 s, or 604,800,000 ms, which still fits a std::uint32_t.
constexpr double kLongestDriveSeconds = 7 * 24 * 3600.0;
// The help text and the error message of --interval spell this bound out, so all three change
// together.
constexpr std::uint32_t kLongestIntervalMs = 600000;

// The 5 s figures are typed in by hand; they mirror kMaxInterpolatedGapSeconds and
// kFixLifetimeSeconds in track.h and must follow them.
constexpr char kDescription[] =
    "Drives a route past the overlays of a map folder through the detection cycle in virtual\n"
    "time (instantly) and prints one JSON object per line for every event:\n"
    "  {\"t\":MS,\"event\":\"sound\",\"file\":\"...\"}\n"
    "  {\"t\":MS,\"event\":\"show\"|\"hide\",\"window\":\"progress|info|section\"}\n"
    "  {\"t\":MS,\"event\":\"section\",\"state\":N}\n"
    "  {\"t\":MS,\"event\":\"nearest\",\"lon\":DEG,\"lat\":DEG,\"distance\":M[,\"percent\":P]}\n"
    "t is milliseconds since the start, lon and lat decimal degrees (five decimals),\n"
    "distance metres. With --gpx the start is the <time> of the route's first point, so an\n"
    "event at t happened at that time + t/1000 s of the recording; the position it came\n"
    "from was answered a few milliseconds before t (each request to the navigator takes\n"
    "5 ms of the drive's clock).\n"
    "A --gpx track is played as the receiver had it: between fixes at most 5 s apart the\n"
    "position is interpolated, with the fixes' own <speed> (m/s) and <course> where both\n"
    "have them, else the leg's; a fix whose time does not come after the one before is\n"
    "dropped; across a longer gap the last fix holds for 5 s, then there is no position\n"
    "until the next fix. A point without a <time> comes a second after the one before.\n"
    "The settings and the overlay catalogue come from the device registry; the drive works\n"
    "on a scratch copy of it, so the device is left as it was, unless --write-registry is\n"
    "given.";

// Accepts only a text that is a number to its last character: "12km" fails because end stops at
// the k. The isfinite test turns away "inf", "nan" and values too large for a double. out is
// overwritten even when the result is false.
bool ParseDouble(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end != text.c_str() && *end == '\0' && std::isfinite(out);
}

bool ParseStraight(const std::string& text, DriveOptions& o) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        parts.push_back(part);
    }
    double v[5];
    // This test also keeps the indexing below within parts. An empty field in the middle still
    // counts, so "1,,3,4,5" gets past here and fails in ParseDouble.
    if (parts.size() != 5) {
        return false;
    }
    for (int i = 0; i < 5; ++i) {
        if (!ParseDouble(parts[static_cast<std::size_t>(i)], v[i])) {
            return false;
        }
    }
    // The fields are set before the ranges are checked, so a false result can leave o changed; the
    // caller then ends with a usage error.
    o.longitude = v[0];
    o.latitude = v[1];
    o.heading = v[2];
    o.speedKmh = v[3];
    o.seconds = v[4];
    // The heading has no range here: -90 or 450 passes. A speed of 0 is allowed, 1000 is not.
    return o.longitude >= -180 && o.longitude <= 180 && o.latitude >= -90 && o.latitude <= 90 &&
           o.speedKmh >= 0 && o.speedKmh < 1000 && o.seconds >= 0 &&
           o.seconds <= kLongestDriveSeconds;
}

}  // namespace

int ParseDriveOptions(int argc, char** argv, DriveOptions& options) {
    options = DriveOptions{};
    CLI::App app(kDescription, "kerbsentry-drive");
    AddCommonOptions(app);
    AddDeviceRootOption(app, options.deviceRoot);
    app.add_option("--map", options.mapName, "the map's name")->required()->type_name("NAME");
    app.add_option("--folder", options.mapFolder,
                   "the map's device folder of .ov2 overlays, e.g. \\Maps\\Demo\\")
        ->required()
        ->type_name("DEVICE_FOLDER");
    auto* gpx = app.add_option("--gpx", options.gpxFile, "the route: a GPX track (host file)")
                    ->type_name("FILE");
    std::string straight;
    auto* line =
        app.add_option("--straight", straight,
                       "the route: a straight line from LON,LAT (decimal degrees) on HEADING "
                       "(degrees from north) at SPEED_KMH for SECONDS")
            ->type_name("LON,LAT,HEADING,SPEED_KMH,SECONDS");
    // CLI11 refuses the two routes together; having neither is caught after the parse.
    gpx->excludes(line);
    // A double rather than an integer, so that 2.5 reaches the whole-number test below and gets
    // its message.
    double interval = 0;
    auto* intervalOption = app.add_option("--interval", interval,
                                          "detection interval in milliseconds, 1 to 600000 "
                                          "(default: the DetectionInterval setting)")
                               ->type_name("MS");
    app.add_option("--registry", options.registryFile,
                   "a .reg file of settings merged into the registry before the drive")
        ->type_name("FILE");
    app.add_flag("--write-registry", options.writeRegistry,
                 "keep the merged --registry, the last map and the catalogue in the device's "
                 "own registry");
    if (const int code = ParseCommandLine(app, argc, argv); code >= 0) {
        return code;
    }
    auto usage = [&](const std::string& reason) { return UsageError(app, reason); };
    if (gpx->count() == 0 && line->count() == 0) {
        return usage("give one of --gpx and --straight");
    }
    if (line->count() > 0) {
        if (!ParseStraight(straight, options)) {
            return usage("--straight wants LON,LAT,HEADING,SPEED_KMH,SECONDS: " + straight);
        }
        // MakeRoute in main.cpp chooses the kind of route by this flag, so it is set only once the
        // five numbers are good.
        options.straight = true;
    }
    // Asks whether the option was given, not what it holds: left out, intervalMs stays 0 and means
    // the setting, while an explicit 0 is an error.
    if (intervalOption->count() > 0) {
        // The range test comes before the cast, so the value fits. A NaN slips past both
        // comparisons but is unequal to its own floor, so it is refused as well.
        if (interval < 1 || interval > kLongestIntervalMs || interval != std::floor(interval)) {
            return usage("--interval wants milliseconds from 1 to 600000: " +
                         intervalOption->as<std::string>());
        }
        options.intervalMs = static_cast<std::uint32_t>(interval);
    }
    return -1;
}

}  // namespace ks
