/*
 * Turns navsim's command line into Options. The options are registered with CLI11 so that values
 * needing no check of their own land in Options directly and the others in Raw. After the parse,
 * Check() converts the texts group by group, and CheckMap() settles what depends on several
 * options. ParseOptions() gives -1 when the program should go on and otherwise the code to end
 * with. Defaults are those Options is built with.
 */
#include "options.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "tool_cli.h"

namespace ks::navsim {
namespace {

// Gives at least one part and keeps empty ones: "a,,b" gives three. At the last part comma is
// npos, and substr() cuts the huge length down to the end of the text.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) {
            return parts;
        }
        start = comma + 1;
    }
}

bool ToDouble(const std::string& s, double& v) {
    const char* b = s.data();
    const char* e = s.data() + s.size();
    // from_chars takes a minus but no plus, so a plus is stepped over by hand.
    if (b != e && *b == '+') {
        ++b;
    }
    auto [p, ec] = std::from_chars(b, e, v);
    // Trailing text fails, as do "inf" and "nan", which from_chars would accept. v may already
    // hold a number then: "5x" leaves 5, so a caller must not go on with it.
    return b != e && ec == std::errc() && p == e && std::isfinite(v);
}

bool ToLong(const std::string& s, long& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

// For "480x640+10-20" the x is at 3 and the first sign at 7, so the height is the three characters
// from 4; the second sign, at 10, parts "+10" from "-20". The result is 480, 640, 10 and -20. g is
// written only on success.
bool ParseGeometry(const std::string& text, Geometry& g) {
    // WxH, optionally followed by +X+Y (either sign).
    long w = 0, h = 0, x = 0, y = 0;
    std::size_t xPos = text.find('x');
    if (xPos == std::string::npos) {
        return false;
    }
    std::size_t offs = text.find_first_of("+-", xPos);
    if (!ToLong(text.substr(0, xPos), w) ||
        !ToLong(
            text.substr(xPos + 1, offs == std::string::npos ? std::string::npos : offs - xPos - 1),
            h)) {
        return false;
    }
    if (offs != std::string::npos) {
        std::size_t second = text.find_first_of("+-", offs + 1);
        if (second == std::string::npos) {
            return false;
        }
        std::string xs = text.substr(offs, second - offs);
        std::string ys = text.substr(second);
        // ToLong() refuses a plus; a minus stays as the number's sign.
        if (xs[0] == '+') {
            xs.erase(0, 1);
        }
        if (ys[0] == '+') {
            ys.erase(0, 1);
        }
        if (!ToLong(xs, x) || !ToLong(ys, y)) {
            return false;
        }
    }
    // Limits are checked while the values are still long, so the casts to int below lose nothing.
    if (w < 1 || h < 1 || w > 10000 || h > 10000 || std::labs(x) > 30000 || std::labs(y) > 30000) {
        return false;
    }
    g = {static_cast<int>(w), static_cast<int>(h), static_cast<int>(x), static_cast<int>(y)};
    return true;
}

namespace {

bool ParseFault(const std::string& v, Fault& fault) {
    static const std::pair<const char*, Fault> kModes[] = {
        {"no-answer", Fault::kNoAnswer},
        {"slow-answer", Fault::kSlowAnswer},
        {"malformed", Fault::kMalformed},
        {"garbled", Fault::kGarbled},
        {"negative-status", Fault::kNegativeStatus},
        {"none", Fault::kNone}};
    for (const auto& [name, mode] : kModes) {
        if (v == name) {
            fault = mode;
            return true;
        }
    }
    return false;
}

// All four values are needed and are checked before o changes, so a refused text leaves o as it
// was. A speed of 0 is allowed.
bool ParseStraight(const std::string& v, Options& o) {
    auto p = SplitCommas(v);
    double lon = 0, lat = 0, heading = 0, speed = 0;
    if (p.size() != 4 || !ToDouble(p[0], lon) || !ToDouble(p[1], lat) || !ToDouble(p[2], heading) ||
        !ToDouble(p[3], speed) || std::fabs(lon) > 180 || std::fabs(lat) > 90 || speed < 0) {
        return false;
    }
    o.source = SourceKind::kStraight;
    o.start = {lon, lat};
    // Brings the heading into 0 to below 360: -90 gives -90 + 360 = 270, and 450 gives 90 + 360 =
    // 450, which the outer fmod takes back to 90.
    o.heading = std::fmod(std::fmod(heading, 360.0) + 360.0, 360.0);
    o.speedKmh = speed;
    return true;
}

void ParseGpsd(const std::vector<std::string>& given, Options& o) {
    o.source = SourceKind::kGpsd;
    // --gpsd without a value keeps the host and port already in Options.
    if (given.empty() || given.front().empty()) {
        return;
    }
    const std::string& hp = given.front();
    // Cut at the last colon: "box:3000" gives both parts, "box" leaves the port alone, and ":3000"
    // has an empty host, which becomes localhost below.
    std::size_t colon = hp.rfind(':');
    if (colon == std::string::npos) {
        o.gpsdHost = hp;
    } else {
        o.gpsdHost = hp.substr(0, colon);
        o.gpsdPort = hp.substr(colon + 1);
    }
    if (o.gpsdHost.empty()) {
        o.gpsdHost = "localhost";
    }
}

// The text options, checked after the parse so that each gets its own message.
struct Raw {
    std::string straight, gpx, nmea, speedup, untimed, fault, slowMs, quitAfter, geometry, zoom,
        appVersion;
    // A vector because the value of --gpsd is optional: empty means the option stood alone or was
    // not given, which Given() tells apart.
    std::vector<std::string> gpsd;
    bool navit = false;
    // Taken from the command line before the parse (TakeDeviceRootArgument): here for the help.
    std::string deviceRoot;
};

// Asks for the count, as an empty text could also be a value that was given. name must be a
// registered option, or get_option() throws.
bool Given(const CLI::App& app, const char* name) {
    return app.get_option(name)->count() > 0;
}

// Each check below gives the message of the first bad value, or none.
using Problem = std::optional<std::string>;

// At most one source gets this far, as the options exclude each other; with two, the later test
// would win. With none given, o.source keeps its default.
Problem CheckSource(const Raw& r, const CLI::App& app, Options& o) {
    if (Given(app, "--straight") && !ParseStraight(r.straight, o)) {
        return "--straight wants LON,LAT,HEADING,SPEED_KMH in degrees and km/h";
    }
    if (Given(app, "--gpx")) {
        o.trackFile = r.gpx;
        o.source = SourceKind::kGpx;
    }
    if (Given(app, "--nmea")) {
        o.trackFile = r.nmea;
        o.source = SourceKind::kNmea;
    }
    if (Given(app, "--gpsd")) {
        ParseGpsd(r.gpsd, o);
    }
    if (r.navit) {
        o.source = SourceKind::kNavit;
        o.headless = true;
    }
    if (Given(app, "--speedup") && (!ToDouble(r.speedup, o.speedup) || o.speedup <= 0)) {
        return "--speedup wants a factor above 0";
    }
    if (Given(app, "--untimed-speed") &&
        (!ToDouble(r.untimed, o.untimedSpeedKmh) || o.untimedSpeedKmh <= 0)) {
        return "--untimed-speed wants km/h above 0";
    }
    return std::nullopt;
}

Problem CheckFaults(const Raw& r, const CLI::App& app, Options& o) {
    if (Given(app, "--fault") && !ParseFault(r.fault, o.fault)) {
        return "unknown fault mode " + r.fault;
    }
    long ms = 0;
    if (Given(app, "--slow-ms")) {
        if (!ToLong(r.slowMs, ms) || ms < 0 || ms > 600000) {
            return "--slow-ms wants 0 to 600000";
        }
        o.slowMs = static_cast<int>(ms);
    }
    if (Given(app, "--quit-after") && (!ToLong(r.quitAfter, o.quitAfter) || o.quitAfter < 0)) {
        return "--quit-after wants a count of calls";
    }
    return std::nullopt;
}

Problem CheckWindow(const Raw& r, const CLI::App& app, Options& o) {
    if (Given(app, "--geometry") && !ParseGeometry(r.geometry, o.geometry)) {
        return "--geometry wants WxH or WxH+X+Y";
    }
    if (Given(app, "--zoom") && (!ToDouble(r.zoom, o.metresPerPixel) || o.metresPerPixel <= 0)) {
        return "--zoom wants metres per pixel above 0";
    }
    return std::nullopt;
}

Problem CheckIdentity(const Raw& r, const CLI::App& app, Options& o) {
    if (!Given(app, "--app-version")) {
        return std::nullopt;
    }
    auto p = SplitCommas(r.appVersion);
    if (p.size() > 2 || p[0].empty()) {
        return "--app-version wants TEXT or TEXT,BUILD";
    }
    // "6.0,1000" sets both fields; "6.0" alone sets the text and leaves the build at its default.
    o.versionText = p[0];
    if (p.size() == 2) {
        o.build = p[1];
    }
    return std::nullopt;
}

// The steps build on each other: the name may come from the map file, --navit-pois needs that
// name, and the folder is made from it last. Deriving the name later would refuse --navit-pois
// with --navit-map but no --map. The first test reads o.source, so CheckSource() must have run.
Problem CheckMap(Options& o) {
    if (o.source != SourceKind::kNavit && (!o.navitMap.empty() || !o.navitPois.empty())) {
        return "--navit-map and --navit-pois need --navit";
    }
    if (o.mapName.empty() && !o.navitMap.empty()) {
        // For "/data/berlin.v2.bin" the stem is "berlin.v2": only the last ending goes. Without a
        // slash rfind() gives npos, and npos + 1 is 0, so the whole text is taken.
        std::string stem = o.navitMap.substr(o.navitMap.rfind('/') + 1);
        stem = stem.substr(0, stem.rfind('.'));
        if (stem.empty()) {
            return "--navit-map wants a file: " + o.navitMap;
        }
        o.mapName = stem;
    }
    if (!o.navitPois.empty() && o.mapName.empty()) {
        return "--navit-pois needs a map: --map NAME or --navit-map FILE";
    }
    if (o.mapName.empty() && !o.mapFolder.empty()) {
        return "--map-folder needs --map NAME";
    }
    // A map named "berlin" gets "\Maps\berlin\"; a given --map-folder is kept as it is.
    if (!o.mapName.empty() && o.mapFolder.empty()) {
        o.mapFolder = "\\Maps\\" + o.mapName + "\\";
    }
    return std::nullopt;
}

// The values given as text, group by group; the first problem found is the one told.
Problem Check(const Raw& r, const CLI::App& app, Options& o) {
    // The four share one signature, which the list needs. CheckMap() stays outside it, as it takes
    // no Raw and reads what CheckSource() has set.
    for (auto check : {CheckSource, CheckFaults, CheckWindow, CheckIdentity}) {
        if (Problem problem = check(r, app, o)) {
            return problem;
        }
    }
    return CheckMap(o);
}

constexpr char kDescription[] =
    "A stand-in for the car navigator: it serves the SDK file-call exchange in\n"
    "\\TomTom\\SdkFileCalls\\ of the device root, answering the calls of the party\n"
    "\"TomTomNavigationServer\", and shows a map window of class MunichWinClass\n"
    "titled \"TomTom Navigator\" when an X display is available.\n";

constexpr char kFooter[] =
    "Options take their value as --opt VALUE or --opt=VALUE.\n"
    "\n"
    "Answers: result 0 on success; 1 unknown request, 2 bad arguments, 3 no map data\n"
    "set, 4 no such POI, 5 overlay file cannot be read or written.\n"
    "GetCurrentPositionV01 answers 0|STATUS|LON|LAT|SPEED|HEADING| with LON and LAT\n"
    "in 1/100000 degree, SPEED in km/h and HEADING in degrees.\n\n";

constexpr char kSourceGroup[] =
    "Position source (one; without any, positions are answered "
    "with status -1)";

void AddSourceOptions(CLI::App& app, Options& o, Raw& r) {
    auto* straight = app.add_option("--straight", r.straight,
                                    "drive a straight line from LON,LAT (degrees) on HEADING\n"
                                    "(degrees from north) at SPEED_KMH")
                         ->type_name("LON,LAT,HEADING,SPEED_KMH");
    auto* gpx = app.add_option("--gpx", r.gpx,
                               "replay the track (else the route) of a GPX file, interpolated\n"
                               "in time; speed and heading from <speed>/<course> or derived")
                    ->type_name("FILE");
    auto* nmea =
        app.add_option("--nmea", r.nmea, "replay an NMEA 0183 log (RMC, GGA, VTG sentences)")
            ->type_name("FILE");
    // HOST:PORT may be left out; an option after --gpsd is never taken for it.
    auto* gpsd =
        app.add_option("--gpsd", r.gpsd, "live positions from gpsd (default localhost:2947)")
            ->expected(0, 1)
            ->type_name("[HOST:PORT]");
    auto* navit = app.add_flag("--navit", r.navit,
                               "the vehicle of a running Navit (D-Bus session bus): its fix,\n"
                               "none when it has none, when its fix time stands for over 3 s\n"
                               "or when it reports a speed but does not move; navsim stays\n"
                               "headless and ends when Navit ends");
    // Each of the five excludes the four others, so CLI11 refuses two sources in one command line.
    // CheckSource() relies on it; a new source belongs in both lists.
    for (CLI::Option* source : {straight, gpx, nmea, gpsd, navit}) {
        source->group(kSourceGroup);
        for (CLI::Option* other : {straight, gpx, nmea, gpsd, navit}) {
            if (source != other) {
                source->excludes(other);
            }
        }
    }
    app.add_option("--speedup", r.speedup, "play recordings and the straight drive F times faster")
        ->type_name("F")
        ->group(kSourceGroup);
    app.add_flag("--loop", o.loop, "start a recording again when it ends")->group(kSourceGroup);
    app.add_option("--untimed-speed", r.untimed, "speed for GPX points without times (default 50)")
        ->type_name("KMH")
        ->group(kSourceGroup);
}

// No Raw here: the four are plain strings, and what can be wrong lies in their combination, which
// CheckMap() judges after the parse.
void AddMapOptions(CLI::App& app, Options& o) {
    app.add_option("--map", o.mapName, "the map in use, reported by GetDataSetInfoV01")
        ->type_name("NAME")
        ->group("Map data set");
    app.add_option("--map-folder", o.mapFolder,
                   "its device folder of .ov2 overlays (default \\Maps\\NAME\\);\n"
                   "AddPoiV01 appends a POI record to FOLDER\\OVERLAY.ov2,\n"
                   "DeleteClosestPoiV01 removes the POI of that overlay nearest\n"
                   "to the given position")
        ->type_name("FOLDER")
        ->group("Map data set");
    app.add_option("--navit-map", o.navitMap,
                   "with --navit: Navit's map file; its name (the file's stem) is\n"
                   "the map reported unless --map names one")
        ->type_name("FILE")
        ->group("Map data set");
    app.add_option("--navit-pois", o.navitPois,
                   "with --navit: the Navit textfile map kept holding every POI of\n"
                   "the map folder's overlays; Navit redraws when they change")
        ->type_name("FILE")
        ->group("Map data set");
}

// The numbers stay text until CheckFaults(), which words its own messages; --fault-request is
// taken as it comes.
void AddFaultOptions(CLI::App& app, Options& o, Raw& r) {
    constexpr char kGroup[] = "Faults for tests";
    app.add_option("--fault", r.fault,
                   "no-answer: calls are taken and never answered\n"
                   "slow-answer: answers come after --slow-ms (default 2000)\n"
                   "malformed: every answer carries one field too many\n"
                   "garbled: answers are text without any field separator\n"
                   "negative-status: positions come with status -1\n"
                   "none: no fault (the default)")
        ->type_name("MODE")
        ->group(kGroup);
    app.add_option("--fault-request", o.faultRequest, "apply the fault only to requests named NAME")
        ->type_name("NAME")
        ->group(kGroup);
    app.add_option("--slow-ms", r.slowMs, "delay of slow answers")->type_name("MS")->group(kGroup);
    app.add_option("--quit-after", r.quitAfter, "end after N calls")->type_name("N")->group(kGroup);
}

void AddWindowOptions(CLI::App& app, Options& o, Raw& r) {
    app.add_flag("--headless", o.headless, "no window, even when DISPLAY is set")->group("Window");
    // A default named in a help text is only text: the value itself comes from Options, so a
    // change must reach both.
    app.add_option("--geometry", r.geometry, "window size and place (default 480x640)")
        ->type_name("WxH[+X+Y]")
        ->group("Window");
    app.add_option("--zoom", r.zoom, "metres per pixel of the map (default 2)")
        ->type_name("M")
        ->group("Window");
}

void AddOtherOptions(CLI::App& app, Options& o, Raw& r) {
    constexpr char kGroup[] = "Other";
    app.add_option("--app-version", r.appVersion,
                   "what GetApplicationVersionV01 reports (default 6.0,1000)")
        ->type_name("TEXT[,BUILD]")
        ->group(kGroup);
    app.add_option("--install-launcher", o.installLauncher,
                   "write \"TomTom Navigator.exe\" into device FOLDER: a script\n"
                   "that starts navsim with this device root and the other\n"
                   "options given here; then end")
        ->type_name("FOLDER")
        ->group(kGroup);
    app.add_flag("-v,--verbose", o.verbose, "log every call on standard error")->group(kGroup);
}

// The help shows what navsim's options are, not how they depend on each other.
class HelpFormatter final : public CLI::Formatter {
  public:
    // CLI11's own version would add notes such as which options exclude each other. Flags have a
    // type size of 0 and show nothing after their name.
    std::string make_option_opts(const CLI::Option* option) const override {
        return option->get_type_size() != 0 ? " " + option->get_type_name() : std::string();
    }
};

// Sets up the app without parsing. app keeps references to members of o and r, so both must live
// until the parse is done.
void AddOptions(CLI::App& app, Options& o, Raw& r) {
    app.formatter(std::make_shared<HelpFormatter>());
    AddDeviceRootOption(app, r.deviceRoot)->group("Device");
    AddSourceOptions(app, o, r);
    AddMapOptions(app, o);
    AddFaultOptions(app, o, r);
    AddWindowOptions(app, o, r);
    AddOtherOptions(app, o, r);
    // Last, so that they close the list.
    AddCommonOptions(app);
    // get_version_ptr() is null until a version flag is set, so this line must stay below the call
    // that adds the common options.
    app.get_version_ptr()->group("Other");
    app.set_help_flag("-h,--help", "this text")->group("Other");
    // Puts the list of answers ahead of the footer already there, which a plain footer() call
    // would replace.
    app.footer(kFooter + app.get_footer());
}

}  // namespace

int ParseOptions(int argc, char** argv, Options& o) {
    // Clears what an earlier call left. This must come before AddOptions(), since the parse writes
    // into these same members.
    o = {};
    for (int i = 1; i < argc; ++i) {
        o.arguments.emplace_back(argv[i]);
    }
    CLI::App app(kDescription, "navsim");
    Raw r;
    AddOptions(app, o, r);
    // A code of 0 or above ends the run here: the checks are skipped, and o may be only partly
    // filled.
    if (const int code = ParseCommandLine(app, argc, argv); code >= 0) {
        return code;
    }
    if (const Problem problem = Check(r, app, o)) {
        return UsageError(app, *problem);
    }
    return -1;
}

}  // namespace ks::navsim
