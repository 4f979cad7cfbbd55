#pragma once
// A drive in virtual time: a route fed to the detection cycle through an in-process navigator
// that answers like the real one, the three detection timers run at their periods on a fake
// clock, and the warning windows and sounds recorded. Used by the drive tool and the tests.
//
//   DriveSession drive(settings, route, {u"Demo", u"\\Maps\\Demo\\"});
//   drive.LoadMap();      // the catalogue of the navigator's map, the POI set
//   drive.Run();          // to the end of the route

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "detect/drive_route.h"
#include "detect/recording_warning_windows.h"
#include "platform/clock.h"
#include "platform/fake_window_system.h"
#include "platform/sound.h"

namespace ks {

struct Settings;
class ScriptedNavigator;
class DetectionTrace;

struct DriveSetup {
    std::u16string mapName;    // the navigator's map
    std::u16string mapFolder;  // its folder, ending with a backslash
    // Period of the detection timer; 0: the settings' DetectionInterval.
    std::uint32_t intervalMs = 0;
    std::string navigatorVersion = "6";
    DetectionTrace* trace = nullptr;  // not owned
    std::uint32_t startTick = 0;
};

class DriveSession {
  public:
    DriveSession(Settings& settings, const DriveRoute& route, DriveSetup setup);
    // Puts the clock, window system, windows, sound player, channel and trace back.
    ~DriveSession();
    DriveSession(const DriveSession&) = delete;
    DriveSession& operator=(const DriveSession&) = delete;

    // LoadCatalogue asking the navigator (which takes over its map), then RebuildPoiSet.
    void LoadMap();
    // Runs the timers until the end of the route (or until the program ended).
    void Run();
    // Runs the timers due up to ms after the start.
    void RunUntil(std::uint32_t ms);
    // Runs action when the drive reaches ms after the start, before the timers due then.
    void At(std::uint32_t ms, std::function<void()> action);

    std::uint32_t Elapsed() const;
    std::uint32_t StartTick() const { return start_; }
    std::uint32_t IntervalMs() const { return intervalMs_; }
    FakeClock& Clock() { return clock_; }
    ScriptedNavigator& Navigator() { return *navigator_; }
    FakeWindowSystem& Desktop() { return desktop_; }
    WindowHandle NavigatorWindowHandle() const { return navigatorWindow_; }
    RecordingWarningWindows& Windows() { return windows_; }
    RecordingSoundPlayer& Sounds() { return sounds_; }
    // The program ended (the navigator went away).
    bool Ended() const { return ended_; }

  private:
    void Fire(int timer);
    std::uint32_t PeriodOf(int timer) const;

    Settings& settings_;
    const DriveRoute& route_;
    DriveSetup setup_;
    mutable FakeClock clock_;
    FakeWindowSystem desktop_;
    RecordingWarningWindows windows_;
    RecordingSoundPlayer sounds_;
    std::unique_ptr<ScriptedNavigator> navigator_;
    WindowHandle navigatorWindow_ = 0;
    std::uint32_t start_;
    std::uint32_t intervalMs_ = 0;
    std::map<int, std::uint32_t> due_;  // timer id -> next due, ms after the start
    std::multimap<std::uint32_t, std::function<void()>> actions_;
    bool ended_ = false;
};

}  // namespace ks
