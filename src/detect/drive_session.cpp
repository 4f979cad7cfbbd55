/*
 * Plays a route against the detection cycle without waiting for real time. The constructor
 * installs the session's clock, windows, sound player, trace and navigator channel as the current
 * ones, and the destructor takes them out again. RunUntil repeatedly picks the earliest action or
 * timer, moves the fake clock to it and runs it; the navigator's position hook then derives the
 * car's place from the tick it is given. Load the map before running, so that the cycle has POIs
 * to find.
 */
#include "detect/drive_session.h"

#include <cmath>
#include <limits>

#include "data/catalogue.h"
#include "data/settings.h"
#include "detect/detection_context.h"
#include "detect/detection_cycle.h"
#include "detect/drive_events.h"
#include "detect/poi_set.h"
#include "detect/section_monitor.h"
#include "navlink/nav_presence.h"
#include "navlink/scripted_navigator.h"
#include "platform/text.h"

namespace ks {

namespace {
constexpr double kOverlayUnitsPerDegree = 100000.0;

// Rounds to the nearest unit, where DegreesToOverlayUnits would truncate a product that falls just
// below a whole number.
std::int32_t ToOverlayUnits(double degrees) {
    return static_cast<std::int32_t>(std::lround(degrees * kOverlayUnitsPerDegree));
}
}  // namespace

// The settings and route are held by reference and must outlive the session. The initializers read
// setup_, since the parameter has been moved from.
DriveSession::DriveSession(Settings& settings, const DriveRoute& route, DriveSetup setup)
    : settings_(settings),
      route_(route),
      setup_(std::move(setup)),
      clock_(setup_.startTick),
      desktop_(true),
      navigator_(std::make_unique<ScriptedNavigator>()),
      start_(setup_.startTick) {
    SetCurrentClock(&clock_);
    SetCurrentWarningWindows(&windows_);
    SetCurrentSoundPlayer(&sounds_);
    SetDetectionTrace(setup_.trace);
    SetDetectionSettings(&settings_);
    SetEndProgramHandler([this] { ended_ = true; });
    ResetDetectionCycle();
    ClearSectionMonitor();
    ResetNavigatorState();

    ScriptedNavigatorModel& model = navigator_->Model();
    model.dataSetName = Utf16ToCp1252(setup_.mapName);
    model.dataSetPath = Utf16ToCp1252(setup_.mapFolder);
    model.versionText = setup_.navigatorVersion;
    navigator_->SetPositionHook([this](ScriptedNavigatorModel& m, std::uint32_t tick) {
        // Unsigned subtraction gives the right elapsed time even when the tick count wraps past
        // zero.
        DriveSample s = route_.At(tick - start_);
        m.positionStatus = 0;
        m.longitude = ToOverlayUnits(s.longitude);
        m.latitude = ToOverlayUnits(s.latitude);
        m.speed = s.speed;
        m.heading = s.heading;
    });
    navigatorWindow_ = navigator_->ShowWindows(desktop_);
    ReplaceNavChannel(navigator_->MakeChannel());

    intervalMs_ = setup_.intervalMs != 0 ? setup_.intervalMs
                                         : static_cast<std::uint32_t>(settings_.DetectionInterval);
    // A period of zero would keep the catch-up loop in RunUntil from ever ending.
    if (intervalMs_ == 0) {
        intervalMs_ = static_cast<std::uint32_t>(kDefaultDetectionInterval);
    }
    for (int timer : {kCandidateTimerId, kMapCheckTimerId, kDetectionTimerId}) {
        // Each timer first fires one full period after the start, not at 0.
        due_[timer] = PeriodOf(timer);
    }
}

// The members still exist while this body runs, so the shared pointers are cleared before their
// targets go.
DriveSession::~DriveSession() {
    ReplaceNavChannel(nullptr);
    ResetNavigatorState();
    FreePoiSet();
    ClearSectionMonitor();
    ResetDetectionCycle();
    SetEndProgramHandler(nullptr);
    SetDetectionSettings(nullptr);
    SetDetectionTrace(nullptr);
    SetCurrentSoundPlayer(nullptr);
    SetCurrentWarningWindows(nullptr);
    SetCurrentClock(nullptr);
}

void DriveSession::LoadMap() {
    // The catalogue comes first because RebuildPoiSet reads the map folder and types from the
    // settings.
    LoadCatalogue(settings_, kAskNavigatorForMap);
    RebuildPoiSet();
}

std::uint32_t DriveSession::Elapsed() const {
    return clock_.TickCount() - start_;
}

// Actions for the same millisecond run in the order they were added.
void DriveSession::At(std::uint32_t ms, std::function<void()> action) {
    actions_.emplace(ms, std::move(action));
}

std::uint32_t DriveSession::PeriodOf(int timer) const {
    switch (timer) {
        case kCandidateTimerId:
            return kCandidateRefreshPeriodMs;
        case kMapCheckTimerId:
            return kMapCheckPeriodMs;
        default:
            return intervalMs_;
    }
}

void DriveSession::Fire(int timer) {
    switch (timer) {
        case kCandidateTimerId:
            RefreshCandidates();
            break;
        case kMapCheckTimerId:
            MapCheckTick();
            break;
        case kDetectionTimerId:
            DetectionTick();
            break;
        default:
            break;
    }
}

void DriveSession::RunUntil(std::uint32_t ms) {
    while (!ended_) {
        // The next thing due: an action first, then the timers in the order of their ids.
        std::uint32_t next = std::numeric_limits<std::uint32_t>::max();
        int timer = 0;
        for (const auto& [id, due] : due_) {
            // The strict comparison lets the lowest id win when several timers are due together.
            if (due < next) {
                next = due;
                timer = id;
            }
        }
        bool action = !actions_.empty() && actions_.begin()->first <= next;
        if (action) {
            next = actions_.begin()->first;
        }
        // Events due exactly at ms still run. The clock stays at the last event and is not moved
        // on to ms.
        if (next > ms) {
            break;
        }
        // An overdue event runs at the current time, as the clock is never turned back.
        if (Elapsed() < next) {
            clock_.Advance(next - Elapsed());
        }
        if (action) {
            // The action leaves the queue before it runs, so it may add further actions or call
            // RunUntil without being run twice.
            auto it = actions_.begin();
            std::function<void()> run = std::move(it->second);
            actions_.erase(it);
            run();
            continue;
        }
        Fire(timer);
        // A timer that fell behind fires once, not once for every period it missed.
        const std::uint32_t period = PeriodOf(timer);
        std::uint32_t& due = due_[timer];
        // With a period of 1000, a timer due at 1000 but fired at 3500 is next due at 4000.
        do {
            due += period;
        } while (due <= Elapsed());
    }
}

void DriveSession::Run() {
    RunUntil(route_.DurationMs());
}

}  // namespace ks
