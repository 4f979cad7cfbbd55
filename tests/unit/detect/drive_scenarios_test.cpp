// Drives in virtual time through the whole detection cycle: an in-process
// navigator answers the position from a route, the three timers run at their
// periods, and the warnings, windows and section states come out as a timeline.
// Ticks fall a few milliseconds after each whole second (the position query
// waits for its answer), so "21" below is the tick at about 21 s.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <ostream>

#include "detect/detection_cycle.h"
#include "detect/section_monitor.h"
#include "drive_test_support.h"
#include "navlink/scripted_navigator.h"
#include "platform/dialog_count.h"

namespace ks {
namespace {

using test::DriveWorld;
using test::MakeType;
using test::PoiOffset;

const std::set<std::string> kSounds = {"sound"};
const std::set<std::string> kSectionEvents = {"sound", "section"};

// A camera type named "Cam" with all warnings, the default times and a speed
// limit.
OverlayType Camera(std::int32_t speedLimit = 50) {
    return MakeType(u"Cam", speedLimit);
}

OverlayType SectionCamera(std::int32_t speedLimit = 100) {
    OverlayType t = MakeType(u"Sec", speedLimit);
    t.SpeedCamera = 0;
    t.SectionCamera = 1;
    return t;
}

using Arrange = std::function<void(DriveWorld&)>;
using During = std::function<void(DriveWorld&, DriveSession&)>;

// An overlay of the type with one POI north metres ahead of the start and east metres aside.
Arrange Ahead(const OverlayType& type, double north, double east = 0) {
    return [type, north, east](DriveWorld& w) {
        w.AddOverlay(type, {PoiOffset(test::kStartLon, test::kStartLat, north, east)});
    };
}

Arrange InMph(Arrange then) {
    return [then](DriveWorld& w) {
        w.settings.SpeedUnit = kSpeedUnitMph;
        then(w);
    };
}

Arrange WithoutInfoWindows(Arrange then) {
    return [then](DriveWorld& w) {
        w.settings.ShowWarningInfo = 0;
        then(w);
    };
}

OverlayType Silenced(OverlayType type, std::initializer_list<int> slots) {
    for (int slot : slots) {
        type.GiveWarning[slot] = 0;
    }
    return type;
}

// From ms on, the navigator answers one position query with the fault.
During PositionFaultAt(std::uint32_t ms, ScriptedFault fault) {
    return [ms, fault](DriveWorld&, DriveSession& d) {
        d.At(ms, [&d, fault] { d.Navigator().SetFault("GetCurrentPositionV01", fault, 1); });
    };
}

During DialogOpenBetween(std::uint32_t openMs, std::uint32_t closeMs) {
    return [openMs, closeMs](DriveWorld&, DriveSession& d) {
        d.At(openMs, [] { ++OpenDialogCount(); });
        d.At(closeMs, [] { --OpenDialogCount(); });
    };
}

struct DriveCase {
    const char* legend;
    // The drive runs straight north from the start at this speed for this long.
    double speedKmh;
    double seconds;
    Arrange arrange;              // overlays and settings before the start
    During during = nullptr;      // actions scheduled on the drive
    std::set<std::string> kinds;  // the events compared
    std::vector<std::string> expected;
    std::string version = "6";  // the navigator's
    During after = nullptr;     // checks once the drive has run
};

// gtest names a failing case by its value; the legend says more than its bytes.
void PrintTo(const DriveCase& c, std::ostream* out) {
    *out << c.legend;
}

class DriveScenario : public ::testing::TestWithParam<DriveCase> {};

TEST_P(DriveScenario, Timeline) {
    const DriveCase& c = GetParam();
    DriveWorld world;
    c.arrange(world);
    StraightRoute route(test::kStartLon, test::kStartLat, 0, c.speedKmh, c.seconds);
    auto drive = world.Start(route, c.version);
    if (c.during) {
        c.during(world, *drive);
    }
    drive->Run();
    EXPECT_EQ(world.trace.Events(c.kinds), c.expected);
    if (c.after) {
        c.after(world, *drive);
    }
    OpenDialogCount() = 0;
}

std::string CaseName(const ::testing::TestParamInfo<DriveCase>& info) {
    return test::LegendAsTestName(info.param.legend);
}

// Camera 1010 m ahead at 72 km/h (20 m/s): the first-warning distance is 600 m,
// the speeding distance 400 m and the last 200 m; the camera is passed at
// about 50.5 s.
const DriveCase kCameraCases[] = {
    {.legend = "72 km/h towards a 50 camera: first, speeding and last warning once each",
     .speedKmh = 72,
     .seconds = 60,
     .arrange = Ahead(Camera(), 1010),
     .kinds = test::kWarningEvents,
     .expected = {"21 show progress", "21 show info", "21 sound Cam-first.wav",
                  "31 sound Cam-speeding.wav", "41 sound Cam-last.wav", "51 hide progress",
                  "51 hide info"}},
    {.legend = "45 km/h: no speeding sound, but the check is made once inside the speeding "
               "distance",
     .speedKmh = 45,
     .seconds = 90,
     .arrange = Ahead(Camera(), 1006),
     .during =
         [](DriveWorld&, DriveSession& d) {
             d.At(60500, [] { EXPECT_FALSE(DetectionCycle().SpeedWarned); });
             d.At(61500, [] { EXPECT_TRUE(DetectionCycle().SpeedWarned); });
         },
     .kinds = kSounds,
     .expected = {"51 sound Cam-first.wav", "71 sound Cam-last.wav"}},
    {.legend = "mph, limit 50: 80 km/h is 49 mph, no speeding sound",
     .speedKmh = 80,
     .seconds = 90,
     .arrange = InMph(Ahead(Camera(), 1500)),
     .kinds = kSounds,
     .expected = {"38 sound Cam-first.wav", "58 sound Cam-last.wav"}},
    {.legend = "mph, limit 50: 81 km/h is 50 mph, the speeding sound plays",
     .speedKmh = 81,
     .seconds = 90,
     .arrange = InMph(Ahead(Camera(), 1500)),
     .kinds = kSounds,
     .expected = {"37 sound Cam-first.wav", "47 sound Cam-speeding.wav", "57 sound Cam-last.wav"}},
    {.legend = "SpeedLimit 0: no speeding zone at all",
     .speedKmh = 72,
     .seconds = 60,
     .arrange = Ahead(Camera(0), 1010),
     .kinds = kSounds,
     .expected = {"21 sound Cam-first.wav", "41 sound Cam-last.wav"}},
    {.legend = "GiveWarning02 off and SpeedLimit 0: the first warning as soon as the camera is "
               "found",
     .speedKmh = 72,
     .seconds = 60,
     .arrange = Ahead(Silenced(Camera(0), {kLastWarningSlot}), 1010),
     .kinds = kSounds,
     .expected = {"21 sound Cam-first.wav"}},
    {.legend = "ShowWarningInfo off: the same sounds, no window ever shown",
     .speedKmh = 72,
     .seconds = 60,
     .arrange = WithoutInfoWindows(Ahead(Camera(), 1010)),
     .kinds = test::kWarningEvents,
     .expected = {"21 sound Cam-first.wav", "31 sound Cam-speeding.wav", "41 sound Cam-last.wav"}},
    {.legend = "two cameras 400 m apart share the flags: the second gets only its last warning",
     .speedKmh = 72,
     .seconds = 80,
     .arrange =
         [](DriveWorld& w) {
             Ahead(Camera(), 1010)(w);
             Ahead(MakeType(u"Red", 50), 1410)(w);
         },
     .kinds = test::kWarningEvents,
     .expected = {"21 show progress", "21 show info", "21 sound Cam-first.wav",
                  "31 sound Cam-speeding.wav", "41 sound Cam-last.wav", "61 sound Red-last.wav",
                  "71 hide progress", "71 hide info"}},
    {.legend = "a lost position stands down and clears the flags: the first warning comes again",
     .speedKmh = 72,
     .seconds = 60,
     .arrange = Ahead(Camera(), 1010),
     .during = PositionFaultAt(23500, ScriptedFault::kNoAnswer),
     .kinds = test::kWarningEvents,
     .expected = {"21 show progress", "21 show info", "21 sound Cam-first.wav", "25 hide progress",
                  "25 hide info", "26 show progress", "26 show info", "26 sound Cam-first.wav",
                  "31 sound Cam-speeding.wav", "41 sound Cam-last.wav", "51 hide progress",
                  "51 hide info"}},
    {.legend = "an answer of the result field alone counts as no position",
     .speedKmh = 72,
     .seconds = 60,
     .arrange = Ahead(Camera(), 1010),
     .during = PositionFaultAt(23500, ScriptedFault::kBareResult),
     .kinds = test::kWarningEvents,
     .expected = {"21 show progress", "21 show info", "21 sound Cam-first.wav", "24 hide progress",
                  "24 hide info", "25 show progress", "25 show info", "25 sound Cam-first.wav",
                  "31 sound Cam-speeding.wav", "41 sound Cam-last.wav", "51 hide progress",
                  "51 hide info"}},
    {.legend = "ShowWarningInfo off: a lost position keeps the flags",
     .speedKmh = 72,
     .seconds = 60,
     .arrange = WithoutInfoWindows(Ahead(Camera(), 1010)),
     .during =
         [](DriveWorld&, DriveSession& d) {
             d.At(23500, [&d] { d.Navigator().Model().positionStatus = -1; });
         },
     .kinds = test::kWarningEvents,
     .expected = {"21 sound Cam-first.wav", "31 sound Cam-speeding.wav", "41 sound Cam-last.wav"}},
    {.legend = "a dialog open stands the detection down until it closes",
     .speedKmh = 72,
     .seconds = 60,
     .arrange = Ahead(Camera(), 1010),
     .during = DialogOpenBetween(33500, 36500),
     .kinds = test::kWarningEvents,
     .expected = {"21 show progress", "21 show info", "21 sound Cam-first.wav",
                  "31 sound Cam-speeding.wav", "34 hide progress", "34 hide info",
                  "37 show progress", "37 show info", "37 sound Cam-speeding.wav",
                  "41 sound Cam-last.wav", "51 hide progress", "51 hide info"}},
    {.legend = "the navigator goes away: the windows are destroyed and the program ends",
     .speedKmh = 72,
     .seconds = 60,
     .arrange = Ahead(Camera(), 1010),
     .during =
         [](DriveWorld&, DriveSession& d) {
             d.At(30500, [&d] { d.Desktop().RemoveWindow(d.NavigatorWindowHandle()); });
         },
     .kinds = test::kWarningEvents,
     .expected = {"21 show progress", "21 show info", "21 sound Cam-first.wav"},
     .after =
         [](DriveWorld&, DriveSession& d) {
             EXPECT_TRUE(d.Ended());
             EXPECT_EQ(d.Elapsed() / 1000, 31u);
             EXPECT_FALSE(d.Windows().Exists(WarningWindow::kProgress));
             EXPECT_FALSE(d.Windows().Exists(WarningWindow::kSection));
             EXPECT_FALSE(d.Windows().Exists(WarningWindow::kInfo));
         }},
};
INSTANTIATE_TEST_SUITE_P(Cameras, DriveScenario, ::testing::ValuesIn(kCameraCases), CaseName);

// A start camera 1005 m ahead and 30 m to the side at 72 km/h: found at 21 s, within 100 m at
// 46 s, passed (the distance grows) at 51 s. At 100 km/h a start camera 978 m ahead is found at
// 6 s, within 100 m at 32 s (where it also leaves the detection angle) and passed at 36 s.
// Distances keep a few metres from every threshold: positions are whole overlay units.
const std::set<std::string> kSectionAndWindows = {"section", "show", "hide", "sound"};
// The events of the 100 km/h drive past the start camera 978 m ahead up to the section screen,
// then the rest.
std::vector<std::string> SectionBegunThen(std::initializer_list<std::string> rest) {
    std::vector<std::string> events = {
        "6 section 1",           "6 show progress", "6 show info",      "6 sound Sec-first.wav",
        "26 sound Sec-last.wav", "32 section 2",    "32 hide progress", "32 hide info",
        "36 section 4",          "36 show section"};
    events.insert(events.end(), rest);
    return events;
}

const DriveCase kSectionCases[] = {
    {.legend = "a start camera passed at 30 m begins a section, shown with average 0",
     .speedKmh = 72,
     .seconds = 55,
     .arrange = Ahead(SectionCamera(), 1005, 30),
     .during =
         [](DriveWorld&, DriveSession& d) {
             d.At(51500, [] {
                 EXPECT_EQ(SectionState().averageSpeed, 0.0);
                 EXPECT_EQ(SectionState().distance, 0.0);
             });
         },
     .kinds = {"section", "show", "hide"},
     // At 90 m ahead and 30 m aside the camera leaves the detection angle.
     .expected = {"21 section 1", "21 show progress", "21 show info", "46 section 2",
                  "46 hide progress", "46 hide info", "51 section 4", "51 show section"}},
    {.legend = "a section camera passed at 150 m (a parallel road) starts nothing",
     .speedKmh = 72,
     .seconds = 60,
     .arrange = Ahead(SectionCamera(), 1005, 150),
     .kinds = {"section"},
     .expected = {"22 section 1", "51 section 0"}},
    // The section speeding sound comes on the first tick at or above the limit, then on the
    // first tick more than 15000 ms later.
    {.legend = "average 101 with limit 100: the section speeding sound every 16 s",
     .speedKmh = 101,
     .seconds = 100,
     .arrange = Ahead(SectionCamera(100), 1000, 30),
     .kinds = kSectionEvents,
     .expected = {"6 section 1", "6 sound Sec-first.wav", "16 sound Sec-speeding.wav",
                  "26 sound Sec-last.wav", "33 section 2", "37 section 4",
                  "38 sound Sec-speeding.wav", "54 sound Sec-speeding.wav",
                  "70 sound Sec-speeding.wav", "86 sound Sec-speeding.wav"}},
    {.legend = "SpeedLimit 0: the section is followed, no speeding sound",
     .speedKmh = 101,
     .seconds = 60,
     .arrange = Ahead(SectionCamera(0), 1000, 30),
     .kinds = kSectionEvents,
     .expected = {"6 section 1", "6 sound Sec-first.wav", "26 sound Sec-last.wav", "33 section 2",
                  "37 section 4"}},
    {.legend = "60 s at 100 km/h in a section: 1666.7 m driven, average 100 km/h",
     .speedKmh = 100,
     .seconds = 100,
     .arrange = Ahead(SectionCamera(), 978, 30),
     .during =
         [](DriveWorld&, DriveSession& d) {
             d.At(96500, [] {
                 ASSERT_EQ(SectionState().state, kSectionActive);
                 EXPECT_EQ(SectionState().lastTick - SectionState().startTick, 60000u);
                 EXPECT_NEAR(SectionState().distance, 1666.67, 0.01);
                 EXPECT_NEAR(SectionState().averageSpeed, 100.0, 1e-9);
             });
         },
     .kinds = {"section"},
     .expected = {"6 section 1", "32 section 2", "36 section 4"}},
    {.legend = "mph, limit 60: an average of 97 km/h (60.27 mph) sounds",
     .speedKmh = 97,
     .seconds = 60,
     .arrange =
         InMph(Ahead(Silenced(SectionCamera(60), {kFirstWarningSlot, kLastWarningSlot}), 990, 30)),
     .kinds = kSectionEvents,
     .expected = {"7 section 1", "17 sound Sec-speeding.wav", "34 section 2", "38 section 4",
                  "39 sound Sec-speeding.wav", "55 sound Sec-speeding.wav"}},
    {.legend = "mph, limit 60: an average of 96 km/h (59.65 mph) is silent",
     .speedKmh = 96,
     .seconds = 60,
     .arrange =
         InMph(Ahead(Silenced(SectionCamera(60), {kFirstWarningSlot, kLastWarningSlot}), 990, 30)),
     .kinds = kSectionEvents,
     .expected = {"8 section 1", "34 section 2", "38 section 4"}},
    {.legend = "the end camera passed within 100 m ends the section with the start type's end "
               "sound",
     .speedKmh = 100,
     .seconds = 150,
     .arrange =
         [](DriveWorld& w) {
             Ahead(SectionCamera(120), 978, 30)(w);
             OverlayType end = SectionCamera(120);
             CopyCut(end.Name, u"End");
             CopyCut(end.SoundWarning[kSectionWarningSlot], u"End-section-end.wav");
             Ahead(end, 2520, 30)(w);
         },
     .kinds = kSectionAndWindows,
     // Inside the section the end camera's own warnings are suppressed.
     .expected =
         SectionBegunThen({"61 show progress", "61 show info", "88 hide progress", "88 hide info",
                           "92 section 0", "92 hide section", "92 sound Sec-section-end.wav"})},
    {.legend = "no end camera: the section times out after 5 minutes with the end sound",
     .speedKmh = 100,
     .seconds = 400,
     .arrange = Ahead(SectionCamera(120), 978, 30),
     .kinds = kSectionAndWindows,
     .expected =
         SectionBegunThen({"337 section 0", "337 hide section", "337 sound Sec-section-end.wav"})},
    {.legend = "a tap on the section screen: the next tick hides it with the end sound",
     .speedKmh = 100,
     .seconds = 70,
     .arrange = Ahead(SectionCamera(120), 978, 30),
     .during = [](DriveWorld&, DriveSession& d) { d.At(60500, [] { ResetSection(); }); },
     .kinds = kSectionAndWindows,
     .expected =
         SectionBegunThen({"60 section 0", "61 hide section", "61 sound Sec-section-end.wav"})},
    {.legend = "a dialog opened during a section abandons it without the end sound",
     .speedKmh = 100,
     .seconds = 70,
     .arrange = Ahead(SectionCamera(120), 978, 30),
     .during = DialogOpenBetween(60500, 65500),
     .kinds = kSectionAndWindows,
     .expected = SectionBegunThen({"61 hide section", "61 section 0"}),
     .after = [](DriveWorld&, DriveSession&) { EXPECT_EQ(LastSectionSpeedingTick(), 0u); }},
    {.legend = "a map change reloads catalogue and POI set and abandons the section",
     .speedKmh = 100,
     .seconds = 100,
     .arrange =
         [](DriveWorld& w) {
             Ahead(SectionCamera(120), 978, 30)(w);
             // Known to the catalogue, but only the other map has its overlay file.
             w.AddOverlay(Camera(), {PoiOffset(test::kStartLon, test::kStartLat, 2520, 0)},
                          u"\\Maps\\Otherland\\");
         },
     .during =
         [](DriveWorld&, DriveSession& d) {
             d.At(50500, [&d] {
                 d.Navigator().Model().dataSetName = "Otherland";
                 d.Navigator().Model().dataSetPath = "\\Maps\\Otherland\\";
             });
         },
     .kinds = kSectionAndWindows,
     .expected = SectionBegunThen(
         {"55 section 0", "55 hide section", "55 sound Sec-section-end.wav", "61 show progress",
          "61 show info", "61 sound Cam-first.wav", "71 sound Cam-speeding.wav",
          "81 sound Cam-last.wav", "91 hide progress", "91 hide info"}),
     .after = [](DriveWorld& w,
                 DriveSession&) { EXPECT_EQ(FieldView(w.settings.MapName), u"Otherland"); }},
    {.legend = "a navigator whose version begins with 1 is never asked for its map",
     .speedKmh = 100,
     .seconds = 100,
     .arrange = Ahead(SectionCamera(120), 978, 30),
     .during =
         [](DriveWorld&, DriveSession& d) {
             d.At(50500, [&d] { d.Navigator().Model().dataSetName = "Otherland"; });
         },
     .kinds = {"section"},
     .expected = {"6 section 1", "32 section 2", "36 section 4"},
     .version = "1.20",
     .after =
         [](DriveWorld& w, DriveSession& d) {
             EXPECT_EQ(d.Navigator().CallCount("GetApplicationVersionV01"), 1);
             EXPECT_EQ(d.Navigator().CallCount("GetDataSetInfoV01"), 1);  // the start's only
             EXPECT_EQ(FieldView(w.settings.MapName), test::kTestMapName);
         }},
};
INSTANTIATE_TEST_SUITE_P(Sections, DriveScenario, ::testing::ValuesIn(kSectionCases), CaseName);

}  // namespace
}  // namespace ks
