// Several copies of the program started at one moment on one device root: the main window
// of the first comes only after its start menu, so the window lookup alone let every copy
// run. Exactly one may reach running; the others end without showing anything.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app_harness.h"

namespace ks::e2e::app {
namespace {

constexpr int kCopies = 6;

class SimultaneousStarts : public ProgramOnDisplay {
  protected:
    void SetUp() override {
        if (!HaveTool("Xvfb")) {
            GTEST_SKIP() << "Xvfb is needed";
        }
        if (!fs::exists(Built("tools/kerbsentry/kerbsentry"))) {
            GTEST_SKIP() << "kerbsentry is not built";
        }
        StartDisplay();
    }
};

TEST_F(SimultaneousStarts, ExactlyOneCopyRuns) {
    std::vector<std::unique_ptr<Process>> copies;
    for (int i = 0; i < kCopies; ++i) {
        copies.push_back(
            Kerbsentry("copy" + std::to_string(i) + ".log", {"--accept-disclaimer", "--navigate"}));
    }
    const auto running = [&] {
        int n = 0;
        for (int i = 0; i < kCopies; ++i) {
            n += Log("copy" + std::to_string(i) + ".log").find("\"step\":\"running\"") !=
                 std::string::npos;
        }
        return n;
    };
    ASSERT_TRUE(WaitFor([&] { return running() >= 1; }, kStartLimit));
    // The others end on their own, within the hand-over's wait.
    const auto ended = [&] {
        return std::count_if(copies.begin(), copies.end(), [](const auto& copy) {
            return copy->Wait(std::chrono::milliseconds(0)) == 0;
        });
    };
    WaitFor([&] { return ended() == kCopies - 1; }, kStepLimit);
    std::string logs;
    for (int i = 0; i < kCopies; ++i) {
        logs += "--- copy " + std::to_string(i) + "\n" + Log("copy" + std::to_string(i) + ".log");
    }
    EXPECT_EQ(running(), 1) << logs;
    EXPECT_EQ(ended(), kCopies - 1) << logs;
    EXPECT_EQ(std::count_if(
                  copies.begin(), copies.end(),
                  [](const auto& copy) { return copy->Wait(std::chrono::milliseconds(0)) == -1; }),
              1)
        << "one copy still runs\n"
        << logs;
}

}  // namespace
}  // namespace ks::e2e::app
