// The README's demo shows a recording: headless, the script presses the recording button once,
// and the printed lines and the screenshots show the POI Type dialog and the recorded POI,
// which ends up in the demo map's log.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "screens_harness.h"

namespace ks::e2e::screens {
namespace {

namespace fs = std::filesystem;

TEST(RecordingDemo, ThePressShowsTheDialogAndRecordsThePoi) {
    if (BuiltProgram({"tools/kerbsentry/kerbsentry"}).empty()) {
        GTEST_SKIP() << "kerbsentry is not built";
    }
    if (std::system("command -v Xvfb xdotool xdpyinfo import >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs Xvfb, xdotool, x11-utils and imagemagick";
    }
    char pattern[] = "/tmp/ks-recording-demo-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string out = pattern;
    const fs::path source = fs::path(__FILE__).parent_path().parent_path().parent_path();
    const std::string command =
        "env -u DISPLAY timeout 800 bash " + Quote((source / "scripts" / "demo.sh").string()) +
        " --headless --no-build --build-dir " + Quote(KERBSENTRY_BINARY_DIR) + " --out " +
        Quote(out) + " >" + Quote(out + "/demo.out") + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out + "/demo.out");
    std::stringstream text;
    text << in.rdbuf();
    const std::string printed = text.str();
    ASSERT_EQ(status, 0) << printed;

    for (const char* line : {"BUTTON  the recording button is pressed",
                             "RECORD  the POI Type dialog asks what is there",
                             "in the overlay 'Kerbsentry'", "\"action\":1,\"typeID\":0,"}) {
        EXPECT_NE(printed.find(line), std::string::npos) << "missing: " << line << "\n" << printed;
    }
    EXPECT_NE(printed.find("SOUND   section_end.wav"), std::string::npos)
        << "the press must leave the later warnings alone\n"
        << printed;
    bool dialogShot = false, recordedShot = false;
    for (const auto& entry : fs::directory_iterator(out + "/screenshots")) {
        const std::string name = entry.path().filename().string();
        dialogShot = dialogShot || name.find("poi-type-dialog") != std::string::npos;
        recordedShot = recordedShot || name.find("poi-recorded") != std::string::npos;
    }
    EXPECT_TRUE(dialogShot);
    EXPECT_TRUE(recordedShot);
    if (!HasFailure()) {
        fs::remove_all(out);
    }
}

}  // namespace
}  // namespace ks::e2e::screens
