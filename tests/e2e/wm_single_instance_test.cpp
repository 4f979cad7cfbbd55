// Two starts of the program on a display where a window manager runs: the manager lists in
// _NET_CLIENT_LIST only the windows it manages, never the hidden main window, and the second
// start must still find the first copy.

#include <gtest/gtest.h>

#include "app_harness.h"

namespace ks::e2e::app {
namespace {

class WindowManagerEndToEnd : public ProgramOnDisplay {
  protected:
    void SetUp() override {
        if (!HaveTool("Xvfb") || !HaveTool("xdotool") || !HaveTool("xprop")) {
            GTEST_SKIP() << "Xvfb, xdotool and xprop are needed";
        }
        if (!fs::exists("/usr/bin/openbox")) {
            GTEST_SKIP() << "no window manager (openbox) to run";
        }
        if (!fs::exists(Built("tools/kerbsentry/kerbsentry"))) {
            GTEST_SKIP() << "kerbsentry is not built";
        }
        StartDisplay();
        if (HasFatalFailure()) {
            return;
        }
        manager_ = std::make_unique<Process>(std::vector<std::string>{"/usr/bin/openbox"},
                                             temp_.Path() + "/openbox.log",
                                             std::vector<std::string>{display_->Env()});
        ASSERT_TRUE(WaitFor(
            [&] {
                return display_->Run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") !=
                       std::string::npos;
            },
            10000ms))
            << ReadAll(temp_.Path() + "/openbox.log");
    }

    std::unique_ptr<Process> manager_;
};

TEST_F(WindowManagerEndToEnd, SecondStartShowsTheFirstCopysMenuAndEnds) {
    auto first = Kerbsentry("first.log", {"--accept-disclaimer", "--navigate"});
    ASSERT_TRUE(LogHas("first.log", "\"step\":\"running\"", kStartLimit)) << Log("first.log");
    // The situation under test: the manager's list does not hold the hidden main window.
    const std::string hidden = display_->Run("xdotool search --class '^Kerbsentry$'");
    ASSERT_FALSE(hidden.empty());
    const std::string listed = display_->Run("xprop -root _NET_CLIENT_LIST");
    ASSERT_NE(listed.find("window id"), std::string::npos) << listed;

    auto second = Kerbsentry("second.log");
    EXPECT_EQ(second->Wait(10000ms), 0) << Log("second.log");
    EXPECT_NE(Log("second.log").find("\"step\":\"second copy\""), std::string::npos)
        << Log("second.log");
    EXPECT_EQ(Log("second.log").find("\"main menu\""), std::string::npos) << "showed nothing";
    EXPECT_TRUE(LogHas("first.log", "\"event\":\"main menu\",\"parameter\":9999", kStepLimit))
        << Log("first.log");
    EXPECT_EQ(first->Wait(0ms), -1) << "the first copy still runs";
}

}  // namespace
}  // namespace ks::e2e::app
