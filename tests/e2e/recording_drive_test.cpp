// The recording button end to end: navsim drives, the real hot key is pressed on a private
// Xvfb with xdotool, and the recorded POI is looked for where another program would find it:
// in navsim's overlay of the map and in the map's log of recorded POIs.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "screens_harness.h"

namespace ks::e2e::screens {
namespace {

namespace fs = std::filesystem;

// The first of the handheld's buttons as the recording button, and quick ticks.
const char* const kRecordingButton =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Kerbsentry Software\\Kerbsentry]\r\n"
    "\"DetectionInterval\"=dword:000001f4\r\n"
    "\"RecordingHotkey\"=dword:000000c1\r\n";

// The centre of the "Red light camera" button on the 480 x 640 screen: the left cell of the
// second row of the 2 x 2 grid, below the 52-pixel title strip.
constexpr int kRedLightX = 122;
constexpr int kRedLightY = 52 + 350;

class RecordingDrive : public DemoRootOnDisplay {
  protected:
    void SetUp() override {
        kerbsentry_ = BuiltProgram({"tools/kerbsentry/kerbsentry"});
        navsim_ = BuiltProgram({"tools/navsim/navsim"});
        ov2_ = BuiltProgram({"tools/ov2/kerbsentry-ov2"});
        log_ = BuiltProgram({"tools/log/kerbsentry-log"});
        if (kerbsentry_.empty() || navsim_.empty() || ov2_.empty() || log_.empty()) {
            GTEST_SKIP() << "kerbsentry, navsim, kerbsentry-ov2 or kerbsentry-log is not built";
        }
        StartDisplayAndRoot(kRecordingButton);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        map_ = root_ + "/TomTom/Maps/Demo";
    }

    // navsim driving north through the demo town, then kerbsentry with its recording button.
    void Start(const std::string& navigatorFolder = "\\TomTom\\Maps\\Demo\\") {
        const std::vector<std::string> nav = {navsim_,         "--device-root", root_,
                                              "--map",         "Demo",          "--map-folder",
                                              navigatorFolder, "--straight",    "8.54,47.37,0,30",
                                              "--geometry",    "480x640+0+0"};
        navsimProcess_ = Child(nav, root_ + "/navsim.log", Env());
        ASSERT_TRUE(WaitFor([&] { return look_->WindowOfClass("MunichWinClass") != 0; }, 10s));
        kerbsentryProcess_ = Child(
            {kerbsentry_, "--device-root", root_, "--accept-disclaimer", "--navigate", "--trace"},
            Trace(), Env());
        ASSERT_TRUE(WaitFor(
            [&] { return Traced("\"hotkey registered\"") && Traced("\"step\":\"running\""); }, 30s))
            << ReadAll(Trace());
        ASSERT_TRUE(Traced("\"result\":\"registered\"")) << ReadAll(Trace());
    }

    void PressRecordingButton() const {
        Capture("DISPLAY=" + display_->Name() + " xdotool key super+XF86Launch5 2>&1");
    }

    std::string Trace() const { return root_ + "/kerbsentry.log"; }
    bool Traced(const std::string& text) const {
        return ReadAll(Trace()).find(text) != std::string::npos;
    }
    // The trace's line of the finished recording, empty until there is one.
    std::string RecordingLine() const {
        std::istringstream lines(ReadAll(Trace()));
        std::string line;
        while (std::getline(lines, line)) {
            if (line.find("\"event\":\"recording\"") != std::string::npos) {
                return line;
            }
        }
        return {};
    }
    int PoisIn(const std::string& overlay) const {
        const std::string out = Capture(ov2_ + " count " + Quote(map_ + "/" + overlay));
        return out.empty() ? -1 : std::atoi(out.c_str());
    }
    // The map's log as kerbsentry-log lists it, one JSON line per entry.
    std::string Log() const {
        return Capture(log_ + " --device-root " + Quote(root_) +
                       " --folder '\\TomTom\\Maps\\Demo\\' list 2>&1");
    }

    std::string kerbsentry_, navsim_, ov2_, log_;
    std::string map_;
};

TEST_F(RecordingDrive, UntouchedTheButtonRecordsIntoTheOwnOverlay) {
    Start();
    PressRecordingButton();
    ASSERT_TRUE(WaitFor([&] { return Traced("\"template\":158"); }, 10s)) << "no POI Type dialog\n"
                                                                          << ReadAll(Trace());
    // The dialog gives up after ten seconds.
    ASSERT_TRUE(WaitFor([&] { return !RecordingLine().empty(); }, 25s)) << ReadAll(Trace());
    const std::string line = RecordingLine();
    EXPECT_NE(line.find("\"outcome\":\"recorded\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"overlay\":\"Kerbsentry\""), std::string::npos) << line;
    EXPECT_EQ(PoisIn("Kerbsentry.ov2"), 1) << "navsim stores the POI the navigator accepted";
    const std::string log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("\"action\":1,\"typeID\":0,"), std::string::npos) << log;
}

// A navigator that refuses the new POI (in its own copy of the map a folder stands where the
// overlay would be) leaves the overlay to the program; the driver's tap on "Red light camera"
// chooses it.
TEST_F(RecordingDrive, ATappedChoiceGoesToItsOverlayEvenWhenTheNavigatorRefuses) {
    fs::create_directories(root_ + "/TomTom/Maps/Navigator/Red_light_camera.ov2");
    Start("\\TomTom\\Maps\\Navigator\\");
    const int before = PoisIn("Red_light_camera.ov2");
    ASSERT_GE(before, 1);
    PressRecordingButton();
    ASSERT_TRUE(WaitFor([&] { return Traced("\"template\":158"); }, 10s)) << ReadAll(Trace());
    std::this_thread::sleep_for(1500ms);  // the dialog maps
    look_->Click(kRedLightX, kRedLightY);
    ASSERT_TRUE(WaitFor([&] { return !RecordingLine().empty(); }, 20s)) << ReadAll(Trace());
    const std::string line = RecordingLine();
    EXPECT_NE(line.find("\"choice\":1"), std::string::npos) << line;
    EXPECT_NE(line.find("\"overlay\":\"Red light camera\""), std::string::npos) << line;
    EXPECT_EQ(PoisIn("Red_light_camera.ov2"), before + 1);
    const std::string log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("\"action\":1,\"typeID\":103,"), std::string::npos) << log;
}

}  // namespace
}  // namespace ks::e2e::screens
