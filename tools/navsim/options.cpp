#include "options.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include <CLI/CLI.hpp>

namespace ks::navsim {
namespace {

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
    if (b != e && *b == '+') {
        ++b;
    }
    auto [p, ec] = std::from_chars(b, e, v);
    return b != e && ec == std::errc() && p == e && std::isfinite(v);
}

bool ToLong(const std::string& s, long& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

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

bool ParseStraight(const std::string& v, Options& o) {
    auto p = SplitCommas(v);
    double lon = 0, lat = 0, heading = 0, speed = 0;
    if (p.size() != 4 || !ToDouble(p[0], lon) || !ToDouble(p[1], lat) || !ToDouble(p[2], heading) ||
        !ToDouble(p[3], speed) || std::fabs(lon) > 180 || std::fabs(lat) > 90 || speed < 0) {
        return false;
    }
    o.source = SourceKind::kStraight;
    o.start = {lon, lat};
    o.heading = std::fmod(std::fmod(heading, 360.0) + 360.0, 360.0);
    o.speedKmh = speed;
    return true;
}

void ParseGpsd(const std::vector<std::string>& given, Options& o) {
    o.source = SourceKind::kGpsd;
    if (given.empty() || given.front().empty()) {
        return;
    }
    const std::string& hp = given.front();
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
    std::vector<std::string> gpsd;
};

bool Check(const Raw& r, const CLI::App& app, Options& o, std::string& error) {
    auto given = [&](const char* name) { return app.get_option(name)->count() > 0; };
    auto fail = [&](const char* message) {
        error = message;
        return false;
    };
    if (given("--straight") && !ParseStraight(r.straight, o)) {
        return fail("--straight wants LON,LAT,HEADING,SPEED_KMH in degrees and km/h");
    }
    if (given("--gpx")) {
        o.trackFile = r.gpx;
        o.source = SourceKind::kGpx;
    }
    if (given("--nmea")) {
        o.trackFile = r.nmea;
        o.source = SourceKind::kNmea;
    }
    if (given("--gpsd")) {
        ParseGpsd(r.gpsd, o);
    }
    if (given("--speedup") && (!ToDouble(r.speedup, o.speedup) || o.speedup <= 0)) {
        return fail("--speedup wants a factor above 0");
    }
    if (given("--untimed-speed") &&
        (!ToDouble(r.untimed, o.untimedSpeedKmh) || o.untimedSpeedKmh <= 0)) {
        return fail("--untimed-speed wants km/h above 0");
    }
    if (given("--fault") && !ParseFault(r.fault, o.fault)) {
        error = "unknown fault mode " + r.fault;
        return false;
    }
    long ms = 0;
    if (given("--slow-ms")) {
        if (!ToLong(r.slowMs, ms) || ms < 0 || ms > 600000) {
            return fail("--slow-ms wants 0 to 600000");
        }
        o.slowMs = static_cast<int>(ms);
    }
    if (given("--quit-after") && (!ToLong(r.quitAfter, o.quitAfter) || o.quitAfter < 0)) {
        return fail("--quit-after wants a count of calls");
    }
    if (given("--geometry") && !ParseGeometry(r.geometry, o.geometry)) {
        return fail("--geometry wants WxH or WxH+X+Y");
    }
    if (given("--zoom") && (!ToDouble(r.zoom, o.metresPerPixel) || o.metresPerPixel <= 0)) {
        return fail("--zoom wants metres per pixel above 0");
    }
    if (given("--app-version")) {
        auto p = SplitCommas(r.appVersion);
        if (p.size() > 2 || p[0].empty()) {
            return fail("--app-version wants TEXT or TEXT,BUILD");
        }
        o.versionText = p[0];
        if (p.size() == 2) {
            o.build = p[1];
        }
    }
    return true;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
    o = {};
    for (int i = 1; i < argc; ++i) {
        o.arguments.emplace_back(argv[i]);
    }
    // The help is HelpText(); the parser only reads.
    CLI::App app("navsim", "navsim");
    app.set_help_flag();
    app.add_flag("-h,--help", o.help);
    app.add_flag("--version", o.version);
    Raw r;
    app.add_option("--straight", r.straight);
    auto* gpx = app.add_option("--gpx", r.gpx);
    auto* nmea = app.add_option("--nmea", r.nmea);
    auto* straight = app.get_option("--straight");
    // HOST:PORT may be left out; an option after --gpsd is never taken for it.
    auto* gpsd = app.add_option("--gpsd", r.gpsd)->expected(0, 1);
    for (CLI::Option* source : {straight, gpx, nmea, gpsd}) {
        for (CLI::Option* other : {straight, gpx, nmea, gpsd}) {
            if (source != other) {
                source->excludes(other);
            }
        }
    }
    app.add_option("--speedup", r.speedup);
    app.add_flag("--loop", o.loop);
    app.add_option("--untimed-speed", r.untimed);
    app.add_option("--map", o.mapName);
    app.add_option("--map-folder", o.mapFolder);
    app.add_option("--fault", r.fault);
    app.add_option("--fault-request", o.faultRequest);
    app.add_option("--slow-ms", r.slowMs);
    app.add_option("--quit-after", r.quitAfter);
    app.add_flag("--headless", o.headless);
    app.add_option("--geometry", r.geometry);
    app.add_option("--zoom", r.zoom);
    app.add_option("--app-version", r.appVersion);
    app.add_option("--install-launcher", o.installLauncher);
    app.add_flag("-v,--verbose", o.verbose);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        error = std::string(e.what()) + " (see --help)";
        return false;
    }
    if (o.help || o.version) {
        return true;
    }
    if (!Check(r, app, o, error)) {
        return false;
    }
    if (o.mapName.empty() && !o.mapFolder.empty()) {
        error = "--map-folder needs --map NAME";
        return false;
    }
    if (!o.mapName.empty() && o.mapFolder.empty()) {
        o.mapFolder = "\\Maps\\" + o.mapName + "\\";
    }
    return true;
}

std::string HelpText() {
    return R"(Usage: navsim [--device-root DIR] [OPTIONS]

A stand-in for the car navigator: it serves the SDK file-call exchange in
\TomTom\SdkFileCalls\ of the device root, answering the calls of the party
"TomTomNavigationServer", and shows a map window of class MunichWinClass
titled "TomTom Navigator" when an X display is available.

Device:
  --device-root DIR        host folder of the device (default $KERBSENTRY_DEVICE_ROOT,
                           else ~/.local/share/kerbsentry/device)

Position source (one; without any, positions are answered with status -1):
  --straight LON,LAT,HEADING,SPEED_KMH
                           drive a straight line from LON,LAT (degrees) on HEADING
                           (degrees from north) at SPEED_KMH
  --gpx FILE               replay the track (else the route) of a GPX file, interpolated
                           in time; speed and heading from <speed>/<course> or derived
  --nmea FILE              replay an NMEA 0183 log (RMC, GGA, VTG sentences)
  --gpsd [HOST:PORT]       live positions from gpsd (default localhost:2947)
  --speedup F              play recordings and the straight drive F times faster
  --loop                   start a recording again when it ends
  --untimed-speed KMH      speed for GPX points without times (default 50)

Map data set:
  --map NAME               the map in use, reported by GetDataSetInfoV01
  --map-folder FOLDER      its device folder of .ov2 overlays (default \Maps\NAME\);
                           AddPoiV01 appends a POI record to FOLDER\OVERLAY.ov2,
                           DeleteClosestPoiV01 removes the POI of that overlay nearest
                           to the given position

Faults for tests:
  --fault MODE             no-answer: calls are taken and never answered
                           slow-answer: answers come after --slow-ms (default 2000)
                           malformed: every answer carries one field too many
                           garbled: answers are text without any field separator
                           negative-status: positions come with status -1
                           none: no fault (the default)
  --fault-request NAME     apply the fault only to requests named NAME
  --slow-ms MS             delay of slow answers
  --quit-after N           end after N calls

Window:
  --headless               no window, even when DISPLAY is set
  --geometry WxH[+X+Y]     window size and place (default 480x640)
  --zoom M                 metres per pixel of the map (default 2)

Other:
  --app-version TEXT[,BUILD]  what GetApplicationVersionV01 reports (default 6.0,1000)
  --install-launcher FOLDER   write "TomTom Navigator.exe" into device FOLDER: a script
                           that starts navsim with this device root and the other
                           options given here; then end
  --verbose, -v            log every call on standard error
  --version                navsim's version
  --help                   this text

Options take their value as --opt VALUE or --opt=VALUE.
Exit status: 0 done, 1 failed, 2 wrong usage.

Answers: result 0 on success; 1 unknown request, 2 bad arguments, 3 no map data
set, 4 no such POI, 5 overlay file cannot be read or written.
GetCurrentPositionV01 answers 0|STATUS|LON|LAT|SPEED|HEADING| with LON and LAT
in 1/100000 degree, SPEED in km/h and HEADING in degrees.
)";
}

}  // namespace ks::navsim
