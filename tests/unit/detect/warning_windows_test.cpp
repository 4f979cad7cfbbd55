// What the detection cycle hands the warning windows: where they go over the navigator, what
// the info and section screens are told to paint, and the progress bar's percentage.

#include <gtest/gtest.h>

#include "detect/detection_cycle.h"
#include "detect/section_monitor.h"
#include "drive_test_support.h"
#include "navlink/nav_presence.h"

namespace ks {
namespace {

using Call = RecordingWarningWindows::Call;

constexpr double kLon = 8.5;
constexpr double kLat = 47.4;

TEST(WarningWindows, CreatedHiddenOverTheNavigatorAndFollowIt) {
    test::DriveWorld world;
    world.AddOverlay(test::MakeType(u"Cam", 50), {test::PoiOffset(kLon, kLat, 1010, 0)});
    StraightRoute route(kLon, kLat, 0, 72, 60);
    auto drive = world.Start(route);
    drive->RunUntil(1500);

    RecordingWarningWindows& w = drive->Windows();
    std::vector<WarningWindow> created;
    for (const auto& e : w.Events()) {
        if (e.call == Call::kCreate) {
            created.push_back(e.window);
        }
    }
    EXPECT_EQ(created, (std::vector<WarningWindow>{WarningWindow::kProgress,
                                                   WarningWindow::kSection, WarningWindow::kInfo}));
    // The navigator's client area is 480 x 640 at the origin.
    EXPECT_EQ(w.StateOf(WarningWindow::kProgress).place, (WindowPlace{461, 3, 16, 562}));
    EXPECT_EQ(w.StateOf(WarningWindow::kSection).place, (WindowPlace{3, 3, 42, 60}));
    EXPECT_EQ(w.StateOf(WarningWindow::kInfo).place, (WindowPlace{48, 3, 410, 60}));
    for (WarningWindow window :
         {WarningWindow::kProgress, WarningWindow::kSection, WarningWindow::kInfo}) {
        EXPECT_FALSE(w.IsVisible(window));
        EXPECT_EQ(w.StateOf(window).owner, NavigatorWindow());
    }
    EXPECT_EQ(w.Progress(), 0);

    // Turned to landscape: progress bar and info screen follow the new size, the section
    // screen keeps its place.
    drive->Desktop().MoveWindow(drive->NavigatorWindowHandle(), ScreenRect{0, 0, 640, 480});
    w.ClearEvents();
    drive->RunUntil(2500);
    EXPECT_EQ(w.StateOf(WarningWindow::kProgress).place, (WindowPlace{621, 3, 16, 402}));
    EXPECT_EQ(w.StateOf(WarningWindow::kInfo).place, (WindowPlace{48, 3, 570, 60}));
    EXPECT_EQ(w.StateOf(WarningWindow::kSection).place, (WindowPlace{3, 3, 42, 60}));
    for (const auto& e : w.Events()) {
        EXPECT_FALSE(e.call == Call::kMove && e.window == WarningWindow::kSection);
    }

    // Moved on the screen: all three stay over the navigator's client area.
    drive->Desktop().MoveWindow(drive->NavigatorWindowHandle(), ScreenRect{10, 20, 650, 500});
    drive->RunUntil(3500);
    EXPECT_EQ(w.StateOf(WarningWindow::kProgress).place, (WindowPlace{631, 23, 16, 402}));
    EXPECT_EQ(w.StateOf(WarningWindow::kInfo).place, (WindowPlace{58, 23, 570, 60}));
    EXPECT_EQ(w.StateOf(WarningWindow::kSection).place, (WindowPlace{13, 23, 42, 60}));
}

TEST(WarningWindows, InfoScreenAndProgressFollowTheNearestPoi) {
    test::DriveWorld world;
    // 30 m to the right of the road, 1010 m ahead: first warning distance 600 m at 72 km/h.
    world.AddOverlay(test::MakeType(u"Cam", 50), {test::PoiOffset(kLon, kLat, 1010, 30)});
    StraightRoute route(kLon, kLat, 0, 72, 60);
    auto drive = world.Start(route);
    RecordingWarningWindows& w = drive->Windows();

    drive->RunUntil(21500);  // about 590 m before the camera
    ASSERT_TRUE(w.IsVisible(WarningWindow::kInfo));
    EXPECT_NEAR(w.Info().distance, 590, 2);
    EXPECT_EQ(w.Info().distance, DetectionCycle().NearestWarning.distance);
    EXPECT_GT(w.Info().relativeBearing, 0);  // to the right
    EXPECT_EQ(w.Info().typeIndex, 0);
    EXPECT_EQ(w.Info().typeName, u"Cam");
    EXPECT_EQ(w.Info().imagePath, u"\\My Documents\\Kerbsentry Files\\Cam.bmp");
    EXPECT_EQ(w.Progress(), 100 - static_cast<int>(w.Info().distance * 100.0 / 600.0));

    drive->RunUntil(45500);  // about 110 m before it: the bar is nearly full
    EXPECT_GE(w.Progress(), 80);
    EXPECT_LT(w.Progress(), 100);
}

TEST(WarningWindows, SectionScreenIsToldTheStartTypeAndTheAverage) {
    test::DriveWorld world;
    world.settings.SpeedUnit = kSpeedUnitMph;
    OverlayType section = test::MakeType(u"Sec", 100);
    section.SectionCamera = 1;
    world.AddOverlay(section, {test::PoiOffset(kLon, kLat, 978, 30)});
    StraightRoute route(kLon, kLat, 0, 100, 60);
    auto drive = world.Start(route);
    drive->RunUntil(45500);
    ASSERT_TRUE(InSection());
    const SectionScreenData& data = drive->Windows().Section();
    EXPECT_EQ(data.typeIndex, 0);
    EXPECT_EQ(data.imagePath, u"\\My Documents\\Kerbsentry Files\\Sec.bmp");
    EXPECT_NEAR(data.averageSpeed, 100.0, 1e-9);  // km/h; the screen converts for mph
    EXPECT_EQ(data.speedUnit, kSpeedUnitMph);
}

}  // namespace
}  // namespace ks
