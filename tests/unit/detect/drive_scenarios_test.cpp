// Drives in virtual time through the whole detection cycle: an in-process
// navigator answers the position from a route, the three timers run at their
// periods, and the warnings, windows and section states come out as a timeline.
// Ticks fall a few milliseconds after each whole second (the position query
// waits for its answer), so "21" below is the tick at about 21 s.

#include <gtest/gtest.h>

#include "detect/detection_cycle.h"
#include "detect/dialog_count.h"
#include "detect/section_monitor.h"
#include "drive_test_support.h"
#include "navlink/scripted_navigator.h"

namespace ks {
namespace {

using test::DriveWorld;
using test::MakeType;
using test::PoiOffset;

constexpr double kLon = 8.5;
constexpr double kLat = 47.4;

const std::set<std::string> kWarnings = {"sound", "show", "hide"};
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

struct DriveCase {
    const char* legend;
    double speedKmh;
    double seconds;
    // Sets up overlays, settings and actions on the drive.
    std::function<void(DriveWorld&)> arrange;
    std::function<void(DriveWorld&, DriveSession&)> during;
    std::set<std::string> kinds;
    std::vector<std::string> expected;
    std::string version = "6";
    std::function<void(DriveWorld&, DriveSession&)> after = nullptr;
    // A route of its own instead of the straight drive north at speedKmh.
    std::function<std::unique_ptr<DriveRoute>()> route = nullptr;
};

class DriveScenario : public ::testing::TestWithParam<DriveCase> {};

TEST_P(DriveScenario, Timeline) {
    const DriveCase& c = GetParam();
    DriveWorld world;
    c.arrange(world);
    std::unique_ptr<DriveRoute> route =
        c.route ? c.route() : std::make_unique<StraightRoute>(kLon, kLat, 0, c.speedKmh, c.seconds);
    auto drive = world.Start(*route, c.version);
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

// Camera 1010 m ahead at 72 km/h (20 m/s): the first-warning distance is 600 m,
// the speeding distance 400 m and the last 200 m; the camera is passed at
// about 50.5 s.
const DriveCase kCameraCases[] = {
    {"72 km/h towards a 50 camera: first, speeding and last warning once each",
     72,
     60,
     [](DriveWorld& w) { w.AddOverlay(Camera(), {PoiOffset(kLon, kLat, 1010, 0)}); },
     nullptr,
     kWarnings,
     {"21 show progress", "21 show info", "21 sound Cam-first.wav", "31 sound Cam-speeding.wav",
      "41 sound Cam-last.wav", "51 hide progress", "51 hide info"}},
    {"45 km/h: no speeding sound, but the check is made once inside the "
     "speeding distance",
     45,
     90,
     [](DriveWorld& w) { w.AddOverlay(Camera(), {PoiOffset(kLon, kLat, 1006, 0)}); },
     [](DriveWorld&, DriveSession& d) {
         d.At(60500, [] { EXPECT_FALSE(DetectionCycle().SpeedWarned); });
         d.At(61500, [] { EXPECT_TRUE(DetectionCycle().SpeedWarned); });
     },
     kSounds,
     {"51 sound Cam-first.wav", "71 sound Cam-last.wav"}},
    {"mph, limit 50: 80 km/h is 49 mph, no speeding sound",
     80,
     90,
     [](DriveWorld& w) {
         w.settings.SpeedUnit = kSpeedUnitMph;
         w.AddOverlay(Camera(), {PoiOffset(kLon, kLat, 1500, 0)});
     },
     nullptr,
     kSounds,
     {"38 sound Cam-first.wav", "58 sound Cam-last.wav"}},
    {"mph, limit 50: 81 km/h is 50 mph, the speeding sound plays",
     81,
     90,
     [](DriveWorld& w) {
         w.settings.SpeedUnit = kSpeedUnitMph;
         w.AddOverlay(Camera(), {PoiOffset(kLon, kLat, 1500, 0)});
     },
     nullptr,
     kSounds,
     {"37 sound Cam-first.wav", "47 sound Cam-speeding.wav", "57 sound Cam-last.wav"}},
    {"SpeedLimit 0: no speeding zone at all",
     72,
     60,
     [](DriveWorld& w) { w.AddOverlay(Camera(0), {PoiOffset(kLon, kLat, 1010, 0)}); },
     nullptr,
     kSounds,
     {"21 sound Cam-first.wav", "41 sound Cam-last.wav"}},
    {"GiveWarning02 off and SpeedLimit 0: the first warning as soon as the "
     "camera is found",
     72,
     60,
     [](DriveWorld& w) {
         OverlayType t = Camera(0);
         t.GiveWarning[kLastWarningSlot] = 0;
         w.AddOverlay(t, {PoiOffset(kLon, kLat, 1010, 0)});
     },
     nullptr,
     kSounds,
     {"21 sound Cam-first.wav"}},
    {"first found inside the speeding distance (the speed rose): no first warning",
     0,
     0,
     [](DriveWorld& w) { w.AddOverlay(Camera(), {PoiOffset(kLon, kLat, 1000, 0)}); },
     nullptr,
     kSounds,
     {"117 sound Cam-speeding.wav", "125 sound Cam-last.wav"},
     "6",
     nullptr,
     [] {
         // 650 m at 20 km/h (the camera is never nearer than the first-warning distance of
         // 167 m), then 72 km/h with the camera 350 m ahead.
         double lon1, lat1, lon2, lat2;
         MoveAlong(kLon, kLat, 0, 650, lon1, lat1);
         MoveAlong(kLon, kLat, 0, 1300, lon2, lat2);
         return std::make_unique<TrackRoute>(
             std::vector<TrackPoint>{{kLon, kLat, 0}, {lon1, lat1, 117}, {lon2, lat2, 149.5}});
     }},
    {"a stop (speed 0) finds nothing: the windows go and the flags are cleared",
     0,
     0,
     [](DriveWorld& w) { w.AddOverlay(Camera(), {PoiOffset(kLon, kLat, 1010, 0)}); },
     nullptr,
     kWarnings,
     {"21 show progress", "21 show info", "21 sound Cam-first.wav", "26 hide progress",
      "26 hide info", "36 show progress", "36 show info", "36 sound Cam-first.wav",
      "41 sound Cam-speeding.wav", "51 sound Cam-last.wav", "61 hide progress", "61 hide info"},
     "6",
     nullptr,
     [] {
         // 72 km/h to 500 m before the camera, 10 s standing there, then 72 km/h again.
         double lon1, lat1, lon2, lat2;
         MoveAlong(kLon, kLat, 0, 510, lon1, lat1);
         MoveAlong(kLon, kLat, 0, 1300, lon2, lat2);
         return std::make_unique<TrackRoute>(std::vector<TrackPoint>{
             {kLon, kLat, 0}, {lon1, lat1, 25.5}, {lon1, lat1, 35.5}, {lon2, lat2, 75}});
     }},
    {"ShowWarningInfo off: the same sounds, no window ever shown",
     72,
     60,
     [](DriveWorld& w) {
         w.settings.ShowWarningInfo = 0;
         w.AddOverlay(Camera(), {PoiOffset(kLon, kLat, 1010, 0)});
     },
     nullptr,
     kWarnings,
     {"21 sound Cam-first.wav", "31 sound Cam-speeding.wav", "41 sound Cam-last.wav"}},
    {"two cameras 400 m apart share the flags: the second gets only its last "
     "warning",
     72,
     80,
     [](DriveWorld& w) {
         w.AddOverlay(Camera(), {PoiOffset(kLon, kLat, 1010, 0)});
         OverlayType red = MakeType(u"Red", 50);
         w.AddOverlay(red, {PoiOffset(kLon, kLat, 1410, 0)});
     },
     nullptr,
     kWarnings,
     {"21 show progress", "21 show info", "21 sound Cam-first.wav", "31 sound Cam-speeding.wav",
      "41 sound Cam-last.wav", "61 sound Red-last.wav", "71 hide progress", "71 hide info"}},
    {"a lost position stands down and clears the flags: the first warning "
     "comes again",
     72,
     60,
     [](DriveWorld& w) { w.AddOverlay(Camera(), {PoiOffset(kLon, kLat, 1010, 0)}); },
     [](DriveWorld&, DriveSession& d) {
         d.At(23500, [&d] {
             d.Navigator().SetFault("GetCurrentPositionV01", ScriptedFault::kNoAnswer, 1);
         });
     },
     kWarnings,
     {"21 show progress", "21 show info", "21 sound Cam-first.wav", "25 hide progress",
      "25 hide info", "26 show progress", "26 show info", "26 sound Cam-first.wav",
      "31 sound Cam-speeding.wav", "41 sound Cam-last.wav", "51 hide progress", "51 hide info"}},
    {"an answer of the result field alone counts as no position",
     72,
     60,
     [](DriveWorld& w) { w.AddOverlay(Camera(), {PoiOffset(kLon, kLat, 1010, 0)}); },
     [](DriveWorld&, DriveSession& d) {
         d.At(23500, [&d] {
             d.Navigator().SetFault("GetCurrentPositionV01", ScriptedFault::kBareResult, 1);
         });
     },
     kWarnings,
     {"21 show progress", "21 show info", "21 sound Cam-first.wav", "24 hide progress",
      "24 hide info", "25 show progress", "25 show info", "25 sound Cam-first.wav",
      "31 sound Cam-speeding.wav", "41 sound Cam-last.wav", "51 hide progress", "51 hide info"}},
    {"ShowWarningInfo off: a lost position keeps the flags",
     72,
     60,
     [](DriveWorld& w) {
         w.settings.ShowWarningInfo = 0;
         w.AddOverlay(Camera(), {PoiOffset(kLon, kLat, 1010, 0)});
     },
     [](DriveWorld&, DriveSession& d) {
         d.At(23500, [&d] { d.Navigator().Model().positionStatus = -1; });
     },
     kWarnings,
     {"21 sound Cam-first.wav", "31 sound Cam-speeding.wav", "41 sound Cam-last.wav"}},
    {"a dialog open stands the detection down until it closes",
     72,
     60,
     [](DriveWorld& w) { w.AddOverlay(Camera(), {PoiOffset(kLon, kLat, 1010, 0)}); },
     [](DriveWorld&, DriveSession& d) {
         d.At(33500, [] { ++OpenDialogCount(); });
         d.At(36500, [] { --OpenDialogCount(); });
     },
     kWarnings,
     {"21 show progress", "21 show info", "21 sound Cam-first.wav", "31 sound Cam-speeding.wav",
      "34 hide progress", "34 hide info", "37 show progress", "37 show info",
      "37 sound Cam-speeding.wav", "41 sound Cam-last.wav", "51 hide progress", "51 hide info"}},
};
INSTANTIATE_TEST_SUITE_P(Cameras, DriveScenario, ::testing::ValuesIn(kCameraCases));

// A start camera 1005 m ahead and 30 m to the side at 72 km/h: found at 21 s, within 100 m at
// 46 s, passed (the distance grows) at 51 s. At 100 km/h a start camera 978 m ahead is found at
// 6 s, within 100 m at 32 s (where it also leaves the detection angle) and passed at 36 s.
// Distances keep a few metres from every threshold: positions are whole overlay units.
const DriveCase kSectionCases[] = {
    {"a start camera passed at 30 m begins a section, shown with average 0",
     72,
     55,
     [](DriveWorld& w) { w.AddOverlay(SectionCamera(), {PoiOffset(kLon, kLat, 1005, 30)}); },
     [](DriveWorld&, DriveSession& d) {
         d.At(51500, [] {
             EXPECT_EQ(SectionState().averageSpeed, 0.0);
             EXPECT_EQ(SectionState().distance, 0.0);
         });
     },
     {"section", "show", "hide"},
     // At 90 m ahead and 30 m aside the camera leaves the detection angle.
     {"21 section 1", "21 show progress", "21 show info", "46 section 2", "46 hide progress",
      "46 hide info", "51 section 4", "51 show section"}},
    {"a section camera passed at 150 m (a parallel road) starts nothing",
     72,
     60,
     [](DriveWorld& w) { w.AddOverlay(SectionCamera(), {PoiOffset(kLon, kLat, 1005, 150)}); },
     nullptr,
     {"section"},
     {"22 section 1", "51 section 0"}},
    {"average 101 with limit 100: the section speeding sound on the first tick at or above the "
     "limit, then on the first tick more than 15000 ms later",
     101,
     100,
     [](DriveWorld& w) { w.AddOverlay(SectionCamera(100), {PoiOffset(kLon, kLat, 1000, 30)}); },
     nullptr,
     kSectionEvents,
     {"6 section 1", "6 sound Sec-first.wav", "16 sound Sec-speeding.wav", "26 sound Sec-last.wav",
      "33 section 2", "37 section 4", "38 sound Sec-speeding.wav", "54 sound Sec-speeding.wav",
      "70 sound Sec-speeding.wav", "86 sound Sec-speeding.wav"}},
    {"SpeedLimit 0: the section is followed, no speeding sound",
     101,
     60,
     [](DriveWorld& w) { w.AddOverlay(SectionCamera(0), {PoiOffset(kLon, kLat, 1000, 30)}); },
     nullptr,
     kSectionEvents,
     {"6 section 1", "6 sound Sec-first.wav", "26 sound Sec-last.wav", "33 section 2",
      "37 section 4"}},
    {"60 s at 100 km/h in a section: 1666.7 m driven, average 100 km/h",
     100,
     100,
     [](DriveWorld& w) { w.AddOverlay(SectionCamera(), {PoiOffset(kLon, kLat, 978, 30)}); },
     [](DriveWorld&, DriveSession& d) {
         d.At(96500, [] {
             ASSERT_EQ(SectionState().state, kSectionActive);
             EXPECT_EQ(SectionState().lastTick - SectionState().startTick, 60000u);
             EXPECT_NEAR(SectionState().distance, 1666.67, 0.01);
             EXPECT_NEAR(SectionState().averageSpeed, 100.0, 1e-9);
         });
     },
     {"section"},
     {"6 section 1", "32 section 2", "36 section 4"}},
    {"mph, limit 60: an average of 97 km/h (60.27 mph) sounds",
     97,
     60,
     [](DriveWorld& w) {
         w.settings.SpeedUnit = kSpeedUnitMph;
         OverlayType t = SectionCamera(60);
         t.GiveWarning[kFirstWarningSlot] = 0;
         t.GiveWarning[kLastWarningSlot] = 0;
         w.AddOverlay(t, {PoiOffset(kLon, kLat, 990, 30)});
     },
     nullptr,
     kSectionEvents,
     {"7 section 1", "17 sound Sec-speeding.wav", "34 section 2", "38 section 4",
      "39 sound Sec-speeding.wav", "55 sound Sec-speeding.wav"}},
    {"mph, limit 60: an average of 96 km/h (59.65 mph) is silent",
     96,
     60,
     [](DriveWorld& w) {
         w.settings.SpeedUnit = kSpeedUnitMph;
         OverlayType t = SectionCamera(60);
         t.GiveWarning[kFirstWarningSlot] = 0;
         t.GiveWarning[kLastWarningSlot] = 0;
         w.AddOverlay(t, {PoiOffset(kLon, kLat, 990, 30)});
     },
     nullptr,
     kSectionEvents,
     {"8 section 1", "34 section 2", "38 section 4"}},
    {"the end camera passed within 100 m ends the section with the start type's end sound",
     100,
     150,
     [](DriveWorld& w) {
         w.AddOverlay(SectionCamera(120), {PoiOffset(kLon, kLat, 978, 30)});
         OverlayType end = SectionCamera(120);
         CopyCut(end.Name, u"End");
         CopyCut(end.SoundWarning[kSectionWarningSlot], u"End-section-end.wav");
         w.AddOverlay(end, {PoiOffset(kLon, kLat, 2520, 30)});
     },
     nullptr,
     {"section", "show", "hide", "sound"},
     // Inside the section the end camera's own warnings are suppressed.
     {"6 section 1", "6 show progress", "6 show info", "6 sound Sec-first.wav",
      "26 sound Sec-last.wav", "32 section 2", "32 hide progress", "32 hide info", "36 section 4",
      "36 show section", "61 show progress", "61 show info", "88 hide progress", "88 hide info",
      "92 section 0", "92 hide section", "92 sound Sec-section-end.wav"}},
    {"no end camera: the section times out after 5 minutes with the end sound",
     100,
     400,
     [](DriveWorld& w) { w.AddOverlay(SectionCamera(120), {PoiOffset(kLon, kLat, 978, 30)}); },
     nullptr,
     {"section", "show", "hide", "sound"},
     {"6 section 1", "6 show progress", "6 show info", "6 sound Sec-first.wav",
      "26 sound Sec-last.wav", "32 section 2", "32 hide progress", "32 hide info", "36 section 4",
      "36 show section", "337 section 0", "337 hide section", "337 sound Sec-section-end.wav"}},
    {"a tap on the section screen: the next tick hides it with the end sound",
     100,
     70,
     [](DriveWorld& w) { w.AddOverlay(SectionCamera(120), {PoiOffset(kLon, kLat, 978, 30)}); },
     [](DriveWorld&, DriveSession& d) { d.At(60500, [] { ResetSection(); }); },
     {"section", "show", "hide", "sound"},
     {"6 section 1", "6 show progress", "6 show info", "6 sound Sec-first.wav",
      "26 sound Sec-last.wav", "32 section 2", "32 hide progress", "32 hide info", "36 section 4",
      "36 show section", "60 section 0", "61 hide section", "61 sound Sec-section-end.wav"}},
    {"a dialog opened during a section abandons it without the end sound",
     100,
     70,
     [](DriveWorld& w) { w.AddOverlay(SectionCamera(120), {PoiOffset(kLon, kLat, 978, 30)}); },
     [](DriveWorld&, DriveSession& d) {
         d.At(60500, [] { ++OpenDialogCount(); });
         d.At(65500, [] { --OpenDialogCount(); });
     },
     {"section", "show", "hide", "sound"},
     {"6 section 1", "6 show progress", "6 show info", "6 sound Sec-first.wav",
      "26 sound Sec-last.wav", "32 section 2", "32 hide progress", "32 hide info", "36 section 4",
      "36 show section", "61 hide section", "61 section 0"},
     "6",
     [](DriveWorld&, DriveSession&) { EXPECT_EQ(LastSectionSpeedingTick(), 0u); }},
    {"a map change reloads catalogue and POI set and abandons the section",
     100,
     100,
     [](DriveWorld& w) {
         w.AddOverlay(SectionCamera(120), {PoiOffset(kLon, kLat, 978, 30)});
         // Known to the catalogue, but only the other map has its overlay file.
         w.AddOverlay(Camera(), {PoiOffset(kLon, kLat, 2520, 0)}, u"\\Maps\\Otherland\\");
     },
     [](DriveWorld&, DriveSession& d) {
         d.At(50500, [&d] {
             d.Navigator().Model().dataSetName = "Otherland";
             d.Navigator().Model().dataSetPath = "\\Maps\\Otherland\\";
         });
     },
     {"section", "show", "hide", "sound"},
     {"6 section 1",
      "6 show progress",
      "6 show info",
      "6 sound Sec-first.wav",
      "26 sound Sec-last.wav",
      "32 section 2",
      "32 hide progress",
      "32 hide info",
      "36 section 4",
      "36 show section",
      "55 section 0",
      "55 hide section",
      "55 sound Sec-section-end.wav",
      "61 show progress",
      "61 show info",
      "61 sound Cam-first.wav",
      "71 sound Cam-speeding.wav",
      "81 sound Cam-last.wav",
      "91 hide progress",
      "91 hide info"},
     "6",
     [](DriveWorld& w, DriveSession&) { EXPECT_EQ(FieldView(w.settings.MapName), u"Otherland"); }},
    {"a navigator whose version begins with 1 is never asked for its map",
     100,
     100,
     [](DriveWorld& w) { w.AddOverlay(SectionCamera(120), {PoiOffset(kLon, kLat, 978, 30)}); },
     [](DriveWorld&, DriveSession& d) {
         d.At(50500, [&d] { d.Navigator().Model().dataSetName = "Otherland"; });
     },
     {"section"},
     {"6 section 1", "32 section 2", "36 section 4"},
     "1.20",
     [](DriveWorld& w, DriveSession& d) {
         EXPECT_EQ(d.Navigator().CallCount("GetApplicationVersionV01"), 1);
         EXPECT_EQ(d.Navigator().CallCount("GetDataSetInfoV01"), 1);  // the start's only
         EXPECT_EQ(FieldView(w.settings.MapName), test::kTestMapName);
     }},
    {"the navigator goes away: the windows are destroyed and the program ends",
     72,
     60,
     [](DriveWorld& w) { w.AddOverlay(Camera(), {PoiOffset(kLon, kLat, 1010, 0)}); },
     [](DriveWorld&, DriveSession& d) {
         d.At(30500, [&d] { d.Desktop().RemoveWindow(d.NavigatorWindowHandle()); });
     },
     kWarnings,
     {"21 show progress", "21 show info", "21 sound Cam-first.wav"},
     "6",
     [](DriveWorld&, DriveSession& d) {
         EXPECT_TRUE(d.Ended());
         EXPECT_EQ(d.Elapsed() / 1000, 31u);
         EXPECT_FALSE(d.Windows().Exists(WarningWindow::kProgress));
         EXPECT_FALSE(d.Windows().Exists(WarningWindow::kSection));
         EXPECT_FALSE(d.Windows().Exists(WarningWindow::kInfo));
     }},
};
INSTANTIATE_TEST_SUITE_P(Sections, DriveScenario, ::testing::ValuesIn(kSectionCases));

}  // namespace
}  // namespace ks
