// The warning screens and sounds end to end: navsim drives the demo route on a private Xvfb,
// kerbsentry warns, and the test looks at the sound log and at the X windows as any other
// program on the display would.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "screens_harness.h"

namespace ks::e2e::screens {
namespace {

std::vector<std::string> WithoutRepeats(std::vector<std::string> names) {
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The sounds the demo's own prediction expects, in order, from the seconds [from, to) of the
// route.
std::vector<std::string> ExpectedSounds(int from, int to) {
    std::vector<std::string> names;
    std::ifstream in(DataDir() + "/demo/expected.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string second, sound;
        std::getline(fields, second, '\t');
        std::getline(fields, sound, '\t');
        const int at = std::atoi(second.c_str());
        if (sound != "-" && at >= from && at < to) {
            names.push_back(sound + ".wav");
        }
    }
    return names;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) {
        s += n + " ";
    }
    return s;
}

class ScreensDrive : public DemoRootOnDisplay {
  protected:
    void SetUp() override {
        kerbsentry_ = BuiltProgram(
            {"src/app/kerbsentry", "tools/kerbsentry/kerbsentry", "app/kerbsentry", "kerbsentry"});
        navsim_ = BuiltProgram({"tools/navsim/navsim"});
        if (kerbsentry_.empty() || navsim_.empty()) {
            GTEST_SKIP() << "kerbsentry or navsim is not built";
        }
        StartDisplayAndRoot(kFastTicks);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        log_ = root_ + "/processes.log";
        soundLog_ = root_ + "/sounds.log";
    }

    // navsim replaying the demo route (or a part of it), its window at x, y.
    unsigned long StartNavigator(const std::string& route = DataDir() + "/demo/route.gpx") {
        navsimProcess_ = Child({navsim_, "--device-root", root_, "--map", "Demo", "--map-folder",
                                "\\TomTom\\Maps\\Demo\\", "--gpx", route, "--speedup",
                                std::to_string(kSpeedup), "--geometry", "480x640+0+0"},
                               log_, Env());
        unsigned long window = 0;
        WaitFor([&] { return (window = look_->WindowOfClass("MunichWinClass")) != 0; }, 10s);
        return window;
    }

    void StartKerbsentry() {
        // The places of the 240 x 320 layouts, pixel for pixel: the bigger factor is unit-tested.
        kerbsentryProcess_ = Child({kerbsentry_, "--device-root", root_, "--scale", "1",
                                    "--accept-disclaimer", "--navigate", "--sound-log", soundLog_},
                                   log_, Env());
    }

    // The points of the seconds [from, to) of the demo route as a route of their own.
    std::string RoutePartFile(int from, int to) const {
        std::ifstream in(DataDir() + "/demo/route.gpx");
        const std::string part = root_ + "/route-part.gpx";
        std::ofstream out(part);
        std::string line;
        int point = 0;
        while (std::getline(in, line)) {
            if (line.find("<trkpt") != std::string::npos && (point++ < from || point > to)) {
                continue;
            }
            out << line << "\n";
        }
        return part;
    }

    std::string kerbsentry_;
    std::string navsim_;
    std::string log_;
    std::string soundLog_;
};

// The route in two parts, driven side by side so that the drive takes half as long; the parts
// meet where nothing sounds, after the end of the average speed check (310 s) and before the
// last camera (347 s). Whole, they give every sound of the prediction.
struct RoutePart {
    int from = 0, to = 0;  // seconds of the route
    int soundsFrom = 0, soundsTo = 0;
    const char* legend = "";
};

class ScreensDriveSounds : public ScreensDrive, public testing::WithParamInterface<RoutePart> {};

TEST_P(ScreensDriveSounds, WarningsComeInOrderWithTheirSounds) {
    const RoutePart& part = GetParam();
    ASSERT_NE(StartNavigator(RoutePartFile(part.from, part.to)), 0u) << "no navigator window";
    StartKerbsentry();
    const auto expected = WithoutRepeats(ExpectedSounds(part.soundsFrom, part.soundsTo));
    ASSERT_GE(expected.size(), 2u);
    // The whole route lasts 436 s; sped up, each part is over in under two minutes.
    const bool complete = WaitFor(
        [&] {
            const auto played = WithoutRepeats(SoundsPlayed(soundLog_));
            return played.size() >= expected.size() || !kerbsentryProcess_.Running();
        },
        250s);
    const auto played = WithoutRepeats(SoundsPlayed(soundLog_));
    EXPECT_TRUE(complete) << "played so far: " << Joined(played);
    EXPECT_EQ(Joined(played), Joined(expected));
}

INSTANTIATE_TEST_SUITE_P(RouteParts, ScreensDriveSounds,
                         testing::Values(RoutePart{.from = 0,
                                                   .to = 320,
                                                   .soundsFrom = 0,
                                                   .soundsTo = 320,
                                                   .legend = "ToTheEndOfTheSection"},
                                         RoutePart{.from = 315,
                                                   .to = 1000,
                                                   .soundsFrom = 320,
                                                   .soundsTo = 1000,
                                                   .legend = "TheLastCamera"}),
                         [](const testing::TestParamInfo<RoutePart>& row) {
                             return std::string(row.param.legend);
                         });

TEST_F(ScreensDrive, WindowsSitOverTheNavigatorAndFollowIt) {
    const unsigned long navigator = StartNavigator();
    ASSERT_NE(navigator, 0u);
    StartKerbsentry();
    unsigned long progress = 0, info = 0, section = 0;
    // The first camera is 41 s of driving away: about 10 s at this speed.
    ASSERT_TRUE(WaitFor(
        [&] {
            progress = look_->WindowOfClass("KerbsentryProgress");
            info = look_->WindowOfClass("KerbsentryInfoScreen");
            section = look_->WindowOfClass("KerbsentrySectionScreen");
            return info != 0 && look_->Viewable(info);
        },
        40s))
        << "no info screen shown";
    ASSERT_NE(progress, 0u);
    ASSERT_NE(section, 0u);
    EXPECT_TRUE(look_->Viewable(progress));
    EXPECT_FALSE(look_->Viewable(section)) << "no section yet";

    // Places from the navigator's client area, which fills its window.
    auto expectPlaces = [&](const XRect& nav, const std::optional<XRect>& sectionPlace) {
        const int W = nav.width;
        const int H = nav.height;
        EXPECT_EQ(look_->Geometry(progress), (XRect{nav.x + W - 19, nav.y + 3, 16, H - 78}));
        EXPECT_EQ(look_->Geometry(info), (XRect{nav.x + 48, nav.y + 3, W - 70, 60}));
        if (sectionPlace) {
            EXPECT_EQ(look_->Geometry(section), *sectionPlace);
        }
    };
    const XRect nav = look_->Geometry(navigator).value_or(XRect{});
    ASSERT_EQ(nav, (XRect{0, 0, 480, 640}));
    const XRect sectionPlace{nav.x + 3, nav.y + 3, 42, 60};
    expectPlaces(nav, sectionPlace);

    // Owned by the navigator, above it, and never holding the focus (X11 learns the owner of a
    // window when it is first shown).
    auto expectOwnedWithoutFocus = [&](unsigned long w) {
        char owner[32];
        std::snprintf(owner, sizeof owner, "0x%lx", navigator);
        EXPECT_NE(look_->Property(w, "WM_TRANSIENT_FOR").find(owner), std::string::npos) << w;
        EXPECT_NE(look_->Property(w, "WM_HINTS").find("input or input focus: False"),
                  std::string::npos)
            << w;
        EXPECT_NE(look_->Focus(), w);
    };
    expectOwnedWithoutFocus(progress);
    expectOwnedWithoutFocus(info);
    auto place = [&](unsigned long w) {
        const auto order = look_->StackingOrder();
        return std::find(order.begin(), order.end(), w) - order.begin();
    };
    EXPECT_GT(place(progress), place(navigator));
    EXPECT_GT(place(info), place(navigator));
    look_->Screenshot(root_ + "/over-navigator.png");

    // The navigator's window moves and shrinks: all three follow at the next tick, the section
    // screen to the same corner of the moved client area.
    look_->Move(navigator, 40, 20);
    look_->Resize(navigator, 440, 600);
    XRect moved;
    ASSERT_TRUE(WaitFor(
        [&] {
            moved = look_->Geometry(navigator).value_or(XRect{});
            return moved == XRect{40, 20, 440, 600} &&
                   look_->Geometry(info).value_or(XRect{}).x == 40 + 48;
        },
        10s))
        << "navigator " << ToString(moved) << ", info "
        << ToString(look_->Geometry(info).value_or(XRect{}));
    // The hidden section screen takes its new place when it is next shown (checked below).
    const XRect movedSection{moved.x + 3, moved.y + 3, 42, 60};
    expectPlaces(moved, std::nullopt);

    // The section begins about a minute into the sped-up drive; its screen comes up where it
    // was last placed.
    ASSERT_TRUE(WaitFor([&] { return look_->Viewable(section); }, 150s)) << "no section screen";
    EXPECT_EQ(look_->Geometry(section), movedSection);
    expectOwnedWithoutFocus(section);
    EXPECT_GT(place(section), place(navigator));
    look_->Screenshot(root_ + "/section.png");

    // A tap ends the section: the next tick hides the screen with the end-of-section sound.
    look_->Click(movedSection.x + 20, movedSection.y + 20);
    EXPECT_TRUE(WaitFor([&] { return !look_->Viewable(section); }, 5s)) << "still shown";
    const auto played = SoundsPlayed(soundLog_);
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.back(), "section_end.wav");
}

}  // namespace
}  // namespace ks::e2e::screens
