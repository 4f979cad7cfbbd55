#pragma once
// navsim's command line.

#include <optional>
#include <string>
#include <vector>

#include "geo.h"

namespace ks::navsim {

enum class Fault { kNone, kNoAnswer, kSlowAnswer, kMalformed, kGarbled, kNegativeStatus };
enum class SourceKind { kNone, kStraight, kGpx, kNmea, kGpsd, kNavit };

struct Geometry {
    int width = 480;
    int height = 640;
    int x = 0;
    int y = 0;
};

struct Options {
    SourceKind source = SourceKind::kNone;
    track::LonLat start;
    double heading = 0;
    double speedKmh = 0;
    std::string trackFile;
    std::string gpsdHost = "localhost";
    std::string gpsdPort = "2947";
    double speedup = 1.0;
    bool loop = false;
    double untimedSpeedKmh = 50.0;

    std::string mapName;
    std::string mapFolder;  // device path, UTF-8
    std::string navitMap;   // host paths
    std::string navitPois;

    Fault fault = Fault::kNone;
    std::string faultRequest;  // empty: every request
    int slowMs = 2000;
    long quitAfter = -1;

    bool headless = false;
    Geometry geometry;
    double metresPerPixel = 2.0;
    std::string versionText = "6.0";
    std::string build = "1000";

    std::string installLauncher;  // device folder
    bool verbose = false;

    // The arguments as given (device root excluded), for the launcher.
    std::vector<std::string> arguments;
};

// argv without the device root option (already taken). -1 when navsim is to go on; else the
// exit code, after the help or version (standard output) or the reason and the usage
// (standard error).
int ParseOptions(int argc, char** argv, Options& options);
bool ParseGeometry(const std::string& text, Geometry& geometry);

}  // namespace ks::navsim
