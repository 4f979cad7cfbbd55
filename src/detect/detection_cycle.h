#pragma once
// The detection cycle: three timer procedures of the main window that turn the navigator's
// positions into warnings. Every procedure first passes CheckNavigator, which also keeps the
// warning windows attached to the navigator's window.
//
//   kCandidateTimerId, every kCandidateRefreshPeriodMs:  RefreshCandidates
//   kMapCheckTimerId, every kMapCheckPeriodMs:           MapCheckTick
//   kDetectionTimerId, every DetectionInterval:          DetectionTick
//   kRepaintTimerId, every kRepaintPeriodMs:             the main window repaints the warnings
//
// Four settings add rules to the tick, each only when it is not 0: FixFilter (fix_filter.h)
// takes an implausible fix as none, DirectionalWarnings (directional_warnings.h) drops POIs
// watching other traffic from the search results, WarningHold (warning_hold.h) keeps a warned
// POI's approach while it is briefly missing, and WarnDuringDialogs (dialog_count.h) lets the
// tick run behind the recording dialogs, with sounds and without windows.

#include <cstdint>

#include "detect/poi_set.h"
#include "detect/warning_windows.h"
#include "platform/window_system.h"

namespace ks {

// The main window's timers, by id and period; a drive without a window runs the first three.
inline constexpr int kCandidateTimerId = 1;
inline constexpr int kMapCheckTimerId = 2;
inline constexpr int kDetectionTimerId = 3;
inline constexpr int kRepaintTimerId = 99;
inline constexpr std::uint32_t kCandidateRefreshPeriodMs = 30000;
inline constexpr std::uint32_t kMapCheckPeriodMs = 5000;
inline constexpr std::uint32_t kRepaintPeriodMs = 250;
// The platform's shortest timer period: a detection interval of 0 does not spin.
inline constexpr std::int32_t kShortestTimerMs = 10;

inline constexpr int kProgressScale = 100;

// State kept between ticks. The three flags describe the approach to whatever POI is nearest
// now, not any one POI.
struct DetectionCycleState {
    bool FirstWarned;
    bool SpeedWarned;
    bool LastWarned;
    SearchResult NearestWarning;  // the nearest hit of the latest tick, read by the info screen
    int NavigatorMajorVersion;    // 0 while not known
    bool NavigatorSeen;           // present at the previous CheckNavigator
    ScreenRect SavedNavigatorRect;
};

DetectionCycleState& DetectionCycle();
// Everything back to the start of the program (the windows are forgotten, not destroyed).
void ResetDetectionCycle();

// kDetectionTimerId: one detection step.
void DetectionTick();
// kCandidateTimerId, and the detection tick when the candidates are not valid.
void RefreshCandidates();
// kMapCheckTimerId: reloads the catalogue and the POI set when the navigator uses another map.
void MapCheckTick();
// Nonzero when the navigator is present. Creates the warning windows over it on the first
// success, follows its size and place, and ends the program when a navigator that was present has
// gone.
int CheckNavigator();
// Hides the warning windows and abandons an active section (no end-of-section sound).
void StandDown();

// The warning windows' places for a navigator client rectangle of the given size, offset by
// its origin.
[[nodiscard]] WindowPlace ProgressPlace(const ScreenRect& navigator);
[[nodiscard]] WindowPlace SectionPlace(const ScreenRect& navigator);
[[nodiscard]] WindowPlace InfoPlace(const ScreenRect& navigator);

}  // namespace ks
