#include "options.h"

#include <charconv>
#include <cmath>
#include <string_view>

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

bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
    o = {};
    for (int i = 1; i < argc; ++i) {
        o.arguments.emplace_back(argv[i]);
    }
    auto value = [&](int& i, std::string& out) {
        if (i + 1 >= argc) {
            error = std::string(argv[i]) + " needs a value";
            return false;
        }
        out = argv[++i];
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string v;
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--straight") {
            if (!value(i, v)) {
                return false;
            }
            auto p = SplitCommas(v);
            double lon = 0, lat = 0, heading = 0, speed = 0;
            if (p.size() != 4 || !ToDouble(p[0], lon) || !ToDouble(p[1], lat) ||
                !ToDouble(p[2], heading) || !ToDouble(p[3], speed) || std::fabs(lon) > 180 ||
                std::fabs(lat) > 90 || speed < 0) {
                error = "--straight wants LON,LAT,HEADING,SPEED_KMH in degrees and km/h";
                return false;
            }
            o.source = SourceKind::kStraight;
            o.start = {lon, lat};
            o.heading = std::fmod(std::fmod(heading, 360.0) + 360.0, 360.0);
            o.speedKmh = speed;
        } else if (arg == "--gpx" || arg == "--nmea") {
            if (!value(i, o.trackFile)) {
                return false;
            }
            o.source = arg == "--gpx" ? SourceKind::kGpx : SourceKind::kNmea;
        } else if (arg == "--gpsd") {
            o.source = SourceKind::kGpsd;
            if (i + 1 < argc && std::string_view(argv[i + 1]).substr(0, 2) != "--") {
                std::string hp = argv[++i];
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
        } else if (arg == "--speedup") {
            if (!value(i, v) || !ToDouble(v, o.speedup) || o.speedup <= 0) {
                error = "--speedup wants a factor above 0";
                return false;
            }
        } else if (arg == "--loop") {
            o.loop = true;
        } else if (arg == "--untimed-speed") {
            if (!value(i, v) || !ToDouble(v, o.untimedSpeedKmh) || o.untimedSpeedKmh <= 0) {
                error = "--untimed-speed wants km/h above 0";
                return false;
            }
        } else if (arg == "--map") {
            if (!value(i, o.mapName)) {
                return false;
            }
        } else if (arg == "--map-folder") {
            if (!value(i, o.mapFolder)) {
                return false;
            }
        } else if (arg == "--fault") {
            if (!value(i, v)) {
                return false;
            }
            if (v == "no-answer") {
                o.fault = Fault::kNoAnswer;
            } else if (v == "slow-answer") {
                o.fault = Fault::kSlowAnswer;
            } else if (v == "malformed") {
                o.fault = Fault::kMalformed;
            } else if (v == "garbled") {
                o.fault = Fault::kGarbled;
            } else if (v == "negative-status") {
                o.fault = Fault::kNegativeStatus;
            } else if (v == "none") {
                o.fault = Fault::kNone;
            } else {
                error = "unknown fault mode " + v;
                return false;
            }
        } else if (arg == "--fault-request") {
            if (!value(i, o.faultRequest)) {
                return false;
            }
        } else if (arg == "--slow-ms") {
            long ms = 0;
            if (!value(i, v) || !ToLong(v, ms) || ms < 0 || ms > 600000) {
                error = "--slow-ms wants 0 to 600000";
                return false;
            }
            o.slowMs = static_cast<int>(ms);
        } else if (arg == "--quit-after") {
            if (!value(i, v) || !ToLong(v, o.quitAfter) || o.quitAfter < 0) {
                error = "--quit-after wants a count of calls";
                return false;
            }
        } else if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--geometry") {
            if (!value(i, v) || !ParseGeometry(v, o.geometry)) {
                error = "--geometry wants WxH or WxH+X+Y";
                return false;
            }
        } else if (arg == "--zoom") {
            if (!value(i, v) || !ToDouble(v, o.metresPerPixel) || o.metresPerPixel <= 0) {
                error = "--zoom wants metres per pixel above 0";
                return false;
            }
        } else if (arg == "--app-version") {
            if (!value(i, v)) {
                return false;
            }
            auto p = SplitCommas(v);
            if (p.size() > 2 || p[0].empty()) {
                error = "--app-version wants TEXT or TEXT,BUILD";
                return false;
            }
            o.versionText = p[0];
            if (p.size() == 2) {
                o.build = p[1];
            }
        } else if (arg == "--install-launcher") {
            if (!value(i, o.installLauncher)) {
                return false;
            }
        } else if (arg == "--verbose" || arg == "-v") {
            o.verbose = true;
        } else {
            error = "unknown option " + arg + " (see --help)";
            return false;
        }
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
  --verbose                log every call on standard error
  --help                   this text

Answers: result 0 on success; 1 unknown request, 2 bad arguments, 3 no map data
set, 4 no such POI, 5 overlay file cannot be read or written.
GetCurrentPositionV01 answers 0|STATUS|LON|LAT|SPEED|HEADING| with LON and LAT
in 1/100000 degree, SPEED in km/h and HEADING in degrees.
)";
}

}  // namespace ks::navsim
