// The navigator's window closes while a warning is shown over it: the program ends as it does
// when the navigator goes at any other time, and keeps every setting it had.

#include <gtest/gtest.h>

#include "screens_harness.h"

namespace ks::e2e::screens {
namespace {

// A missing or unreadable file gives an empty string, so a log not yet written simply contains
// nothing to find.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Takes the export before either process starts and again after both are gone, and compares the
// two.
TEST(NavigatorWindowFault, ClosingWhileAWarningIsShownEndsTheProgramAndKeepsEverySetting) {
    const std::string kerbsentry = BuiltProgram({"tools/kerbsentry/kerbsentry"});
    const std::string navsim = BuiltProgram({"tools/navsim/navsim"});
    const std::string reg = BuiltProgram({"tools/reg/kerbsentry-reg"});
    if (kerbsentry.empty() || navsim.empty() || reg.empty()) {
        GTEST_SKIP() << "kerbsentry, navsim or kerbsentry-reg is not built";
    }
    if (std::system("command -v Xvfb xdotool xwininfo xprop >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs Xvfb, xdotool and x11-utils";
    }
    PrivateDisplay display;
    ASSERT_TRUE(display.Ready()) << "Xvfb did not start";
    XLook look(display.Name());
    const std::string root = MakeDemoDeviceRoot(kFastTicks);
    ASSERT_FALSE(root.empty());
    const std::string log = root + "/processes.log";
    const std::string exportCommand = reg + " --device-root " + Quote(root) + " export";
    const std::string before = Capture(exportCommand);
    // An export that failed would be empty, and the comparison at the end would then pass without
    // checking anything.
    ASSERT_NE(before.find("DetectionInterval"), std::string::npos);

    // Both children get the same display and device root. The xcb platform makes Qt open real X
    // windows, which look can then find by class.
    const std::vector<std::string> env{"DISPLAY=" + display.Name(), "QT_QPA_PLATFORM=xcb",
                                       "KERBSENTRY_DATA_DIR=" + DataDir(),
                                       "KERBSENTRY_DEVICE_ROOT=" + root};
    Child navigator({navsim, "--device-root", root, "--map", "Demo", "--map-folder",
                     "\\TomTom\\Maps\\Demo\\", "--gpx", DataDir() + "/demo/route.gpx", "--speedup",
                     std::to_string(kSpeedup), "--geometry", "480x640+0+0"},
                    log, env);
    // The navigator's window must be up before the program starts, since its closing is what the
    // test is about.
    ASSERT_TRUE(WaitFor([&] { return look.WindowOfClass("MunichWinClass") != 0; }, 10s));
    Child program(
        {kerbsentry, "--device-root", root, "--accept-disclaimer", "--navigate", "--trace"}, log,
        env);
    unsigned long info = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            // A window can exist before it is mapped, so finding its id is not enough; it must
            // also be viewable to count as a shown warning.
            info = look.WindowOfClass("KerbsentryInfoScreen");
            return info != 0 && look.Viewable(info);
        },
        90s))
        << ReadText(log);

    // The info screen was viewable a moment ago, so the navigator goes while the warning is up.
    navigator.Stop();
    EXPECT_TRUE(WaitFor([&] { return !program.Running(); }, 15s)) << ReadText(log);
    EXPECT_NE(ReadText(log).find("\"step\":\"shutdown\""), std::string::npos) << ReadText(log);
    // Accepting the disclaimer stores the general settings; nothing stored before is lost.
    const std::string after = Capture(exportCommand);
    std::istringstream lines(before);
    std::string line;
    // Each old line must still be there with its line end: a stored "a=1" is not matched by
    // "a=12", so a changed value fails like a lost one. Lines that are new in the second export
    // are accepted.
    while (std::getline(lines, line)) {
        EXPECT_NE(after.find(line + "\n"), std::string::npos) << "lost: " << line;
    }
    // The device root is deleted only after a pass; after a failed expectation it stays, with a
    // screenshot beside the process log.
    if (!HasFailure()) {
        fs::remove_all(root);
    } else {
        look.Screenshot(root + "/failure.png");
        std::cerr << "device root and logs kept in " << root << "\n";
    }
}

}  // namespace
}  // namespace ks::e2e::screens
