// A Refresh that reorders the overlay types, then a drive: navsim, spotbank-sim and kerbsentry
// on a private Xvfb, the driver's taps (Synchronize > Refresh > Done > Navigate) made with
// xdotool. The sound log tells which type's sounds warned of the camera: those of the camera's
// own overlay, not of the type that took its place in the list.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "screens_harness.h"

namespace ks::e2e::screens {
namespace {

// The service lists the demo's types with the red-light camera first; the demo catalogue has
// "Speed camera 50" first.
const char* const kReorderedSeed =
    "account driver@example.org 4711-0815\n"
    "country 41 Demoland\n"
    "category 1 0 Fixed cameras\n"
    "category 2 0 Average speed checks\n"
    "type 103 1 1 0 0 0 0 Red light camera\n"
    "type 101 1 0 1 0 50 0 Speed camera 50\n"
    "type 102 1 0 1 0 80 0 Speed camera 80\n"
    "type 104 2 0 0 1 0 0 Average speed check\n";

// Places on the 480 x 640 screen (layouts drawn twice their size, below the 52-pixel title
// strip): the main menu's Navigate and Synchronize, the Synchronize dialog's Refresh and the
// Done button of its title strip.
constexpr int kNavigateX = 122, kNavigateY = 168;
constexpr int kSynchronizeX = 122, kSynchronizeY = 363;
constexpr int kRefreshX = 122, kRefreshY = 595;
constexpr int kDoneX = 436, kDoneY = 26;

// Due north at 72 km/h towards the demo's first camera ("Speed camera 50", limit 50), from
// about 1.5 km south of it: time for the taps before it comes into reach.
constexpr const char* kApproach = "8.50011,47.3550,0,72";

class RefreshDrive : public DemoRootOnDisplay {
  protected:
    void SetUp() override {
        kerbsentry_ = BuiltProgram({"tools/kerbsentry/kerbsentry"});
        navsim_ = BuiltProgram({"tools/navsim/navsim"});
        spotbank_ = BuiltProgram({"tools/spotbank-sim/spotbank-sim"});
        sync_ = BuiltProgram({"tools/sync/kerbsentry-sync"});
        reg_ = BuiltProgram({"tools/reg/kerbsentry-reg"});
        if (kerbsentry_.empty() || navsim_.empty() || spotbank_.empty() || sync_.empty() ||
            reg_.empty()) {
            GTEST_SKIP() << "kerbsentry, navsim, spotbank-sim, kerbsentry-sync or kerbsentry-reg "
                            "is not built";
        }
        char pattern[] = "/tmp/ks-refresh-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        service_ = pattern;
        std::ofstream(service_ + "/reordered.seed") << kReorderedSeed;
        spotbankProcess_ = Child({spotbank_, "--seed", service_ + "/reordered.seed", "--port-file",
                                  service_ + "/port", "--control"},
                                 service_ + "/spotbank.log");
        ASSERT_TRUE(WaitFor([&] { return !ReadAll(service_ + "/port").empty(); }, 10s))
            << ReadAll(service_ + "/spotbank.log");
        url_ = "http://127.0.0.1:" + std::to_string(std::atoi(ReadAll(service_ + "/port").c_str()));
        StartDisplayAndRoot(
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Kerbsentry Software\\Kerbsentry]\r\n"
            "\"DetectionInterval\"=dword:000001f4\r\n"
            "\"InternetConnection\"=dword:00000001\r\n"
            "\"ServiceAddress\"=\"" +
            url_ + "\"\r\n");
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        const std::string validate = sync_ + " --device-root " + Quote(root_) +
                                     " validate driver@example.org 4711-0815 >" +
                                     Quote(root_ + "/validate.log") + " 2>&1";
        ASSERT_EQ(std::system(validate.c_str()), 0) << ReadAll(root_ + "/validate.log");
        ASSERT_EQ(FirstTypeStored(), "Speed camera 50");
        soundLog_ = root_ + "/sounds.log";
    }
    void TearDown() override {
        spotbankProcess_.Stop();
        DemoRootOnDisplay::TearDown();
        if (!HasFailure() && !service_.empty()) {
            fs::remove_all(service_);
        }
    }

    // The name of the first overlay type in the stored catalogue.
    std::string FirstTypeStored() const {
        const std::string out =
            Capture(reg_ + " --device-root " + Quote(root_) + " export 2>/dev/null");
        const std::string key = "\\Types\\Type0]";
        const auto at = out.find(key);
        if (at == std::string::npos) {
            return {};
        }
        const auto name = out.find("\"Name\"=\"", at);
        if (name == std::string::npos) {
            return {};
        }
        const auto begin = name + 8;
        return out.substr(begin, out.find('"', begin) - begin);
    }
    // How many requests for path the service has answered.
    int ServiceSaw(const std::string& path) const {
        const std::string seen = Capture("curl -s " + Quote(url_ + "/sim/requests"));
        int n = 0;
        const std::string field = "\"path\":\"" + path + "\"";
        for (auto at = seen.find(field); at != std::string::npos; at = seen.find(field, at + 1)) {
            ++n;
        }
        return n;
    }
    std::string Trace() const { return root_ + "/kerbsentry.log"; }
    bool Traced(const std::string& text) const {
        return ReadAll(Trace()).find(text) != std::string::npos;
    }
    void Shot(const std::string& name) const { look_->Screenshot(root_ + "/" + name + ".png"); }

    std::string kerbsentry_, navsim_, spotbank_, sync_, reg_;
    std::string service_, url_, soundLog_;
    Child spotbankProcess_;
};

TEST_F(RefreshDrive, TheCameraWarnsWithItsOwnSoundsAfterARefreshThatReordersTheTypes) {
    navsimProcess_ =
        Child({navsim_, "--device-root", root_, "--map", "Demo", "--map-folder",
               "\\TomTom\\Maps\\Demo\\", "--straight", kApproach, "--geometry", "480x640+0+0"},
              root_ + "/navsim.log", Env());
    ASSERT_TRUE(WaitFor([&] { return look_->WindowOfClass("MunichWinClass") != 0; }, 10s));
    kerbsentryProcess_ = Child({kerbsentry_, "--device-root", root_, "--accept-disclaimer",
                                "--trace", "--sound-log", soundLog_},
                               Trace(), Env());
    ASSERT_TRUE(WaitFor([&] { return Traced("\"step\":\"main menu\""); }, 20s)) << ReadAll(Trace());
    std::this_thread::sleep_for(1500ms);  // the menu maps
    Shot("1-menu");

    look_->Click(kSynchronizeX, kSynchronizeY);
    std::this_thread::sleep_for(2000ms);
    Shot("2-synchronize");
    look_->Click(kRefreshX, kRefreshY);
    // The validation logged on and off once before; the refresh ends with the second log-off.
    ASSERT_TRUE(
        WaitFor([&] { return ServiceSaw("/types") == 1 && ServiceSaw("/logoff") == 2; }, 30s))
        << "no refresh reached the service\n"
        << Capture("curl -s " + Quote(url_ + "/sim/requests"));
    std::this_thread::sleep_for(1500ms);  // the dialog fills again
    Shot("3-refreshed");
    look_->Click(kDoneX, kDoneY);
    ASSERT_TRUE(WaitFor([&] { return FirstTypeStored() == "Red light camera"; }, 10s))
        << "Done saved the refreshed catalogue";
    std::this_thread::sleep_for(1500ms);  // back in the menu
    look_->Click(kNavigateX, kNavigateY);
    ASSERT_TRUE(WaitFor([&] { return Traced("\"step\":\"running\""); }, 20s)) << ReadAll(Trace());

    // The camera comes into reach about 45 s after navsim started; three warnings follow.
    const bool warned = WaitFor([&] { return SoundsPlayed(soundLog_).size() >= 3; }, 120s);
    const std::vector<std::string> played = SoundsPlayed(soundLog_);
    std::string joined;
    for (const std::string& s : played) {
        joined += s + " ";
    }
    ASSERT_TRUE(warned) << "played: " << joined;
    EXPECT_EQ(played[0], "first_warning.wav") << joined;
    EXPECT_EQ(played[1], "too_fast.wav") << "the camera's own limit, 50: " << joined;
    EXPECT_EQ(played[2], "last_warning.wav") << joined;
}

}  // namespace
}  // namespace ks::e2e::screens
