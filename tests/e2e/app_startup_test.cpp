// The program as a user meets it on a display of its own: a second start, the navigator going
// away, and Exit from the tray icon's menu.

#include <gtest/gtest.h>

#include "app_harness.h"

namespace ks::e2e::app {
namespace {

// Runs the built kerbsentry program on a private X display and checks it from outside, through its
// exit status, the text of its log and the windows that xdotool finds. The fixture skips a test
// when a needed tool or program is absent, and otherwise starts the display. Each test waits for
// the logged "running" step before it acts, since a click, a key press or a second start made
// earlier could come before the program is ready for it. After that, tests wait on log lines,
// windows or the end of a process; in these checks a Wait result of -1 means the process still
// runs.
class AppEndToEnd : public ProgramOnDisplay {
  protected:
    void SetUp() override {
        if (!HaveTool("Xvfb") || !HaveTool("xdotool")) {
            GTEST_SKIP() << "Xvfb and xdotool are needed";
        }
        if (!fs::exists(Built("tools/kerbsentry/kerbsentry"))) {
            GTEST_SKIP() << "kerbsentry is not built";
        }
        StartDisplay();
    }
    std::string ExchangeFolder() { return root_ + "/TomTom/SdkFileCalls"; }
    // Polls for up to kStepLimit, so a menu already announced in the log still gets time to appear
    // as a window before a test clicks on it.
    bool MenuOnScreen() {
        return WaitFor([&] { return display_->FullScreenWindowOfClass("Kerbsentry"); }, kStepLimit);
    }
};

TEST_F(AppEndToEnd, SecondStartReopensTheFirstCopysMenuWithBack) {
    auto first = Kerbsentry("first.log", {"--accept-disclaimer", "--navigate"});
    ASSERT_TRUE(LogHas("first.log", "\"step\":\"running\"", kStartLimit)) << Log("first.log");

    auto second = Kerbsentry("second.log");
    EXPECT_EQ(second->Wait(10000ms), 0) << Log("second.log");
    // The second copy has ended by now, so one read of its log is enough. Status 0 alone would not
    // tell a start that gave way from one that ran and closed normally.
    EXPECT_NE(Log("second.log").find("\"step\":\"second copy\""), std::string::npos);
    EXPECT_EQ(Log("second.log").find("\"main menu\""), std::string::npos) << "showed nothing";

    // Back leads to driving where a tray can call the menu up again; without one, only Exit
    // here can end the program.
    const bool tray = Log("first.log").find("\"available\":true") != std::string::npos;
    // The label of the last button must be known before the click, because the same position means
    // Back or Exit depending on the tray.
    ASSERT_TRUE(LogHas("first.log",
                       std::string("\"event\":\"main menu\",\"parameter\":9999,\"last\":\"") +
                           (tray ? "Back" : "Exit") + "\"",
                       kStepLimit))
        << Log("first.log");
    ASSERT_TRUE(MenuOnScreen());
    display_->Click(kLastButtonAt.x, kLastButtonAt.y);
    if (tray) {
        EXPECT_TRUE(LogHas("first.log", "\"menu closed\",\"result\":1", kStepLimit))
            << Log("first.log");
        EXPECT_EQ(first->Wait(500ms), -1) << "still running after Back";
    } else {
        EXPECT_EQ(first->Wait(10000ms), 0) << "Exit ends the program" << Log("first.log");
    }
}

TEST_F(AppEndToEnd, NavigatorGoingAwayEndsTheProgram) {
    const std::string navsim = Built("tools/navsim/navsim");
    if (!fs::exists(navsim)) {
        GTEST_SKIP() << "navsim is not built";
    }
    // The last two values of --straight are heading and speed: 90,0 is a navigator facing east and
    // standing still.
    auto nav = std::make_unique<Process>(
        std::vector<std::string>{navsim, "--device-root", root_, "--straight", "8.54,47.37,90,0",
                                 "--map", "Demo"},
        temp_.Path() + "/navsim.log", std::vector<std::string>{display_->Env()});
    ASSERT_TRUE(WaitFor(
        [&] { return !display_->Run("xdotool search --class MunichWinClass").empty(); }, 10000ms))
        << ReadAll(temp_.Path() + "/navsim.log");

    auto program = Kerbsentry("program.log", {"--accept-disclaimer", "--navigate"});
    ASSERT_TRUE(LogHas("program.log", "\"step\":\"running\"", kStartLimit)) << Log("program.log");
    // A few detection ticks see the navigator.
    std::this_thread::sleep_for(2500ms);
    // Shows that the program was alive with the navigator present, so the exit awaited below can
    // be put down to the navigator's stop.
    ASSERT_EQ(program->Wait(0ms), -1) << Log("program.log");

    nav->Stop();
    EXPECT_EQ(program->Wait(15000ms), 0) << Log("program.log");
    EXPECT_NE(Log("program.log").find("\"step\":\"shutdown\""), std::string::npos);
}

TEST_F(AppEndToEnd, ExitFromTheTrayMenuEmptiesTheExchangeAndRemovesTheIcon) {
    if (!HaveTool("trayer")) {
        GTEST_SKIP() << "no tray host (trayer) to show the tray icon";
    }
    Process tray({"/usr/bin/trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                  "--width", "100", "--height", "24"},
                 temp_.Path() + "/trayer.log", {display_->Env()});
    if (!WaitFor([&] { return !display_->Run("xdotool search --classname trayer").empty(); },
                 10000ms)) {
        GTEST_SKIP() << "the tray host did not come up";
    }
    auto program = Kerbsentry("program.log", {"--accept-disclaimer", "--navigate"});
    ASSERT_TRUE(LogHas("program.log", "\"step\":\"running\"", kStartLimit)) << Log("program.log");
    // Read once, so it relies on the tray state being logged no later than the "running" step;
    // otherwise the test is skipped.
    if (Log("program.log").find("\"available\":true") == std::string::npos) {
        GTEST_SKIP() << "no system tray available on this display";
    }
    std::string icon;
    ASSERT_TRUE(WaitFor(
        [&] {
            icon = display_->Run("xdotool search --onlyvisible --class Kerbsentry");
            return !icon.empty();
        },
        kStepLimit));
    // The search prints one window id per line; the first is used, and without a newline substr
    // keeps the whole text.
    const std::string geometry =
        display_->Run("xdotool getwindowgeometry --shell " + icon.substr(0, icon.find('\n')));
    // Reads one KEY=number line of the --shell output. For "WIDTH=24" it skips the five letters
    // and the equals sign, and atoi stops at the line end, giving 24. A missing key gives -1,
    // which the width check below catches.
    auto value = [&](const std::string& key) {
        const auto at = geometry.find(key + "=");
        return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + key.size() + 1);
    };
    ASSERT_GT(value("WIDTH"), 0) << geometry;
    // Clicks the icon's centre: with X=400 and WIDTH=24 that is 412.
    display_->Click(value("X") + value("WIDTH") / 2, value("Y") + value("HEIGHT") / 2);
    ASSERT_TRUE(LogHas("program.log", "\"event\":\"main menu\",\"parameter\":101,\"last\":\"Exit\"",
                       kStepLimit))
        << Log("program.log");
    ASSERT_TRUE(MenuOnScreen());

    // The leftover is planted once the menu is up, so a cleanup at startup cannot account for its
    // removal. The folder itself must survive the exit, since fs::is_empty throws on a missing
    // path.
    fs::create_directories(ExchangeFolder());
    std::ofstream(ExchangeFolder() + "/TTNKS-left.call") << "left over";
    display_->Click(kLastButtonAt.x, kLastButtonAt.y);
    EXPECT_EQ(program->Wait(10000ms), 0) << Log("program.log");
    EXPECT_TRUE(fs::is_empty(ExchangeFolder()));
    EXPECT_NE(Log("program.log").find("\"tray\",\"icon\":\"removed\""), std::string::npos);
    EXPECT_TRUE(display_->Run("xdotool search --onlyvisible --class Kerbsentry").empty())
        << "the tray icon is gone";
}

TEST_F(AppEndToEnd, RecordingButtonWithTheWindowsKeyReachesTheRecording) {
    const std::string navsim = Built("tools/navsim/navsim");
    const std::string reg = Built("tools/reg/kerbsentry-reg");
    if (!fs::exists(navsim) || !fs::exists(reg)) {
        GTEST_SKIP() << "navsim and kerbsentry-reg are needed";
    }
    // The first application button (193) records.
    const std::string settings = temp_.Path() + "/settings.reg";
    // DisclaimerRead takes the place of the --accept-disclaimer option, which this test does not
    // pass. The hot key is hexadecimal: c1 is 12 * 16 + 1 = 193, the number expected in the log
    // below.
    std::ofstream(settings) << "Windows Registry Editor Version 5.00\r\n\r\n"
                               "[HKEY_CURRENT_USER\\Software\\Kerbsentry Software\\Kerbsentry]\r\n"
                               "\"DisclaimerRead\"=dword:00000001\r\n"
                               "\"RecordingHotkey\"=dword:000000c1\r\n";
    // The import has to finish before kerbsentry starts on the same device root, so that the key
    // is there when hot keys are registered.
    Process import({reg, "--device-root", root_, "import", settings}, temp_.Path() + "/reg.log");
    ASSERT_EQ(import.Wait(10000ms), 0) << ReadAll(temp_.Path() + "/reg.log");

    auto nav = std::make_unique<Process>(
        std::vector<std::string>{navsim, "--device-root", root_, "--straight", "8.54,47.37,90,30",
                                 "--map", "Demo"},
        temp_.Path() + "/navsim.log", std::vector<std::string>{display_->Env()});
    ASSERT_TRUE(WaitFor(
        [&] { return !display_->Run("xdotool search --class MunichWinClass").empty(); }, 10000ms));
    auto program = Kerbsentry("program.log", {"--navigate"});
    ASSERT_TRUE(LogHas("program.log", "\"step\":\"running\"", kStartLimit)) << Log("program.log");
    ASSERT_NE(Log("program.log").find("\"key\":193,\"result\":\"registered\""), std::string::npos)
        << Log("program.log");

    // "super" is the X name for the Windows key.
    display_->Run("xdotool key super+XF86Launch5");
    // Checked apart from the recording, so a failure shows whether the key press was lost or the
    // recording did not follow it.
    EXPECT_TRUE(LogHas("program.log", "\"event\":\"hotkey\"", kStepLimit)) << Log("program.log");
    EXPECT_TRUE(LogHas("program.log", "\"event\":\"recording\"", kStepLimit))
        << "the navigator gave a position: " << Log("program.log");
}

}  // namespace
}  // namespace ks::e2e::app
