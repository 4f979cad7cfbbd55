// The README's first command, headless as on a machine without a display: it must tell the
// warnings as they happen and leave screenshots with the warning windows over the navigator.

#include <gtest/gtest.h>

#include <filesystem>

#include "screens_harness.h"

namespace ks::e2e::screens {
namespace {

namespace fs = std::filesystem;

// The share of pure-red pixels (the info screen's arrow) in a part of a screenshot.
double RedShare(const std::string& png, const XRect& part) {
    const std::string out = Capture("convert " + Quote(png) + " -crop " + ToString(part) +
                                    " +repage -fill black -fuzz 8% +opaque '#ff0000' -fill white"
                                    " -fuzz 8% -opaque '#ff0000' -format '%[fx:mean]' info: "
                                    "2>/dev/null");
    return std::atof(out.c_str());
}

TEST(DemoDrive, TellsTheWarningsAndKeepsScreenshots) {
    if (const std::string missing = HeadlessDemoMissing(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    const HeadlessDemo demo = RunHeadlessDemo("ks-demo", kQuickDemo);
    ASSERT_FALSE(demo.out.empty());
    const std::string& out = demo.out;
    const std::string& printed = demo.printed;
    ASSERT_EQ(demo.status, 0) << printed;

    for (const char* line :
         {"SOUND   first_warning.wav: \"Speed camera ahead.\"", "SOUND   too_fast.wav",
          "SOUND   redlight_first.wav", "SCREEN  info screen and progress bar shown",
          "SCREEN  section screen shown", "SOUND   section_end.wav",
          "AHEAD   Speed camera 50: speed camera, limit 50", "Screenshots, logs"}) {
        EXPECT_NE(printed.find(line), std::string::npos) << "missing: " << line << "\n" << printed;
    }
    EXPECT_EQ(printed.find("AHEAD   Speed camera 80"), std::string::npos)
        << "the camera on the parallel road is never the one ahead";

    int shots = 0;
    std::string infoShot;
    for (const auto& entry : fs::directory_iterator(out + "/screenshots")) {
        ++shots;
        if (entry.path().filename().string().find("info-shown") != std::string::npos &&
            infoShot.empty()) {
            infoShot = entry.path().string();
        }
    }
    EXPECT_GE(shots, 10);
    ASSERT_FALSE(infoShot.empty());
    // The arrow in the info screen's arrow square: the screen's figures doubled on the 480 x 640
    // screen put the client area at 97, 7 and the square's side at 120 - 2 - 60 = 58.
    EXPECT_GT(RedShare(infoShot, {97, 7, 58, 58}), 0.05) << infoShot;
    if (!HasFailure()) {
        fs::remove_all(out);
    }
}

}  // namespace
}  // namespace ks::e2e::screens
