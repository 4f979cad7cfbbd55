// The README's demo shows a recording: headless, the script presses the recording button once,
// and the printed lines and the screenshots show the POI Type dialog and the recorded POI,
// which ends up in the demo map's log.

#include <gtest/gtest.h>

#include <filesystem>

#include "screens_harness.h"

namespace ks::e2e::screens {
namespace {

namespace fs = std::filesystem;

TEST(RecordingDemo, ThePressShowsTheDialogAndRecordsThePoi) {
    if (const std::string missing = HeadlessDemoMissing(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    const HeadlessDemo demo = RunHeadlessDemo("ks-recording-demo", kQuickDemo);
    ASSERT_FALSE(demo.out.empty());
    const std::string& out = demo.out;
    const std::string& printed = demo.printed;
    ASSERT_EQ(demo.status, 0) << printed;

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
