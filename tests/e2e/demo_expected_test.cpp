// The demo's predicted warnings (demo/expected.txt, written by an independent reading of the
// detection rules in make_demo.py) against the detection cycle itself, driven in virtual time by
// kerbsentry-drive over the same route, overlays and settings. A disagreement means that one of
// the two readings is wrong, or that the demo no longer shows what it says it shows.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "screens_harness.h"

namespace ks::e2e {
namespace {

struct Heard {
    double second;
    std::string sound;
};

std::vector<Heard> Predicted() {
    std::vector<Heard> heard;
    std::ifstream in(DataDir() + "/demo/expected.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string second, sound;
        if (line.empty() || line[0] == '#' || !std::getline(fields, second, '\t') ||
            !std::getline(fields, sound, '\t') || sound == "-") {
            continue;
        }
        heard.push_back({std::atof(second.c_str()), sound + ".wav"});
    }
    return heard;
}

// {"t":MS,"event":"sound","file":"\\...\\name.wav"} lines.
std::vector<Heard> Driven(const std::string& jsonLines) {
    std::vector<Heard> heard;
    std::istringstream in(jsonLines);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("\"event\":\"sound\"") == std::string::npos) {
            continue;
        }
        const double ms = std::atof(line.c_str() + line.find("\"t\":") + 4);
        const auto end = line.rfind('"');
        const auto start = line.find_last_of('\\', end) + 1;
        heard.push_back({ms / 1000.0, line.substr(start, end - start)});
    }
    return heard;
}

TEST(DemoExpected, TheDetectionCycleWarnsAsTheDemoPredicts) {
    const std::string drive = BuiltProgram({"tools/drive/kerbsentry-drive"});
    if (drive.empty()) {
        GTEST_SKIP() << "kerbsentry-drive is not built";
    }
    const std::string root = MakeDemoDeviceRoot("");
    ASSERT_FALSE(root.empty());
    const std::string events = Capture(drive + " --device-root " + Quote(root) +
                                       " --map Demo --folder '\\TomTom\\Maps\\Demo\\' --gpx " +
                                       Quote(DataDir() + "/demo/route.gpx") + " 2>/dev/null");
    std::filesystem::remove_all(root);

    const auto predicted = Predicted();
    const auto driven = Driven(events);
    ASSERT_GE(predicted.size(), 10u);
    ASSERT_EQ(driven.size(), predicted.size()) << events;
    for (std::size_t i = 0; i < predicted.size(); ++i) {
        EXPECT_EQ(driven[i].sound, predicted[i].sound) << "sound " << i;
        // Ticks come every second of the drive; repeats inside a section may slip by one.
        EXPECT_LE(std::fabs(driven[i].second - predicted[i].second), 1.5)
            << "sound " << i << " " << driven[i].sound;
    }
}

}  // namespace
}  // namespace ks::e2e
