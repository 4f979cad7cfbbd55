// kerbsentry-nav as a real process against a navigator answering from this test's thread.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "navlink/scripted_navigator.h"
#include "support/temp_device_root.h"

namespace ks {
namespace {

// Starts the tool through a shell and compares its standard output and exit status with what the
// scripted navigator was told to answer. Serve polls the exchange under the same device root from
// a second thread, while Run blocks until the process has ended. The navigator is shared with that
// thread without a lock, so a test scripts it before Serve and reads it after joining.
class ToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tool = std::string(KERBSENTRY_BINARY_DIR) + "/tools/nav/kerbsentry-nav";
        if (!std::filesystem::exists(tool)) {
            GTEST_SKIP() << "kerbsentry-nav not built";
        }
    }
    void TearDown() override {
        stop = true;
        // The test may have joined already or never called Serve. A thread still joinable at
        // destruction would terminate the program.
        if (server.joinable()) {
            server.join();
        }
    }
    void Serve() {
        server = std::thread([this] {
            FileExchangeAnswerer answerer(nav);
            while (!stop) {
                answerer.ServePending();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    // Standard output of the tool and its exit status.
    std::pair<std::string, int> Run(const std::string& args) {
        // The arguments stay unquoted so that the shell handles quotes and redirections inside
        // them; the two paths are quoted against spaces.
        std::string command = "'" + tool + "' --device-root '" + root.HostRoot() + "' " + args;
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string out;
        char buffer[256];
        while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            out += buffer;
        }
        int status = pipe != nullptr ? ::pclose(pipe) : -1;
        // An end by signal gives -1, which no expected status equals.
        return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }

    std::string tool;
    test::TempDeviceRoot root;
    ScriptedNavigator nav;
    std::atomic<bool> stop{false};
    std::thread server;
};

TEST_F(ToolTest, PrintsTheResultAndTheOutputsOfEachRequest) {
    nav.Model().longitude = 512345;
    nav.Model().latitude = 4400000;
    nav.Model().speed = 88;
    nav.Model().heading = 181;
    nav.Model().positionStatus = 2;
    nav.Model().dataSetName = "Benelux";
    nav.Model().dataSetPath = "\\Maps\\Benelux\\";
    nav.Model().versionText = "5.21";
    nav.Model().build = 4321;
    // Given without a count, the 4 also meets the repeated delete, hence two calls below.
    nav.SetResult("DeleteClosestPoiV01", 4);
    Serve();

    struct Case {
        const char* args;
        std::string out;
        int exit;
    };
    // A request that ends with a non-zero result still prints it, and the tool exits with 1.
    const Case cases[] = {
        {"position", "result=0\nx=5123450\ny=44000000\nheading=181\nspeed=88\nstatus=2\n", 0},
        {"dataset", "result=0\nname=Benelux\npath=\\Maps\\Benelux\\\n", 0},
        {"version", "result=0\nversion=5.21\nbuild=4321\n", 0},
        {"add-poi 'Speed cams' 512345 -44", "result=0\n", 0},
        {"delete-poi Mobile 1 2", "result=4\n", 1},
        {"foreground", "result=0\n", 0},
    };
    for (const Case& c : cases) {
        auto [out, exit] = Run(c.args);
        EXPECT_EQ(out, c.out) << c.args;
        EXPECT_EQ(exit, c.exit) << c.args;
    }
    stop = true;
    // After the join the navigator's records can be read without a race.
    server.join();
    ASSERT_EQ(nav.AddedPois().size(), 1u);
    EXPECT_EQ(nav.AddedPois()[0].overlayName, "Speed cams");
    EXPECT_EQ(nav.AddedPois()[0].y, -44);
    EXPECT_EQ(nav.CallCount("DeleteClosestPoiV01"), 2);
}

TEST_F(ToolTest, RegisterClearAndMisuse) {
    EXPECT_EQ(Run("register").first, "result=0\n");
    EXPECT_TRUE(root.Exists(u"\\TomTom\\SdkRegistry\\Kerbsentry.cap"));
    root.Put(u"\\TomTom\\SdkFileCalls\\a.b.1.1.message", "x");
    EXPECT_EQ(Run("clear").first, "result=0\n");
    EXPECT_FALSE(root.Exists(u"\\TomTom\\SdkFileCalls\\a.b.1.1.message"));
    // Here x is not a number; misuse exits with 2, apart from the 1 of a failed request.
    EXPECT_EQ(Run("add-poi A x 2 2>/dev/null").second, 2);
    EXPECT_EQ(Run("launch 2>/dev/null").second, 2);
    EXPECT_EQ(Run("--help").second, 0);
}

}  // namespace
}  // namespace ks
