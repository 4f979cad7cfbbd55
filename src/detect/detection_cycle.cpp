#include "detect/detection_cycle.h"

#include <cstring>
#include <optional>

#include "data/catalogue.h"
#include "data/settings.h"
#include "detect/detection_context.h"
#include "detect/directional_warnings.h"
#include "detect/drive_events.h"
#include "detect/fix_filter.h"
#include "detect/geodesy.h"
#include "detect/poi_set.h"
#include "detect/section_monitor.h"
#include "detect/warning_hold.h"
#include "detect/warnings.h"
#include "navlink/nav_presence.h"
#include "navlink/nav_requests.h"
#include "platform/clock.h"
#include "platform/dialog_count.h"
#include "platform/text.h"

namespace ks {

namespace {

// Offsets of the warning windows inside the navigator's client area (pixels).
constexpr int kProgressRightInset = 19;
constexpr int kProgressWidth = 16;
constexpr int kProgressBottomInset = 78;
constexpr int kWindowTopInset = 3;
constexpr int kSectionLeft = 3;
constexpr int kSectionWidth = 42;
constexpr int kScreenHeight = 60;
constexpr int kInfoLeft = 48;
constexpr int kInfoRightInset = 70;

constexpr std::int32_t kNoPosition = -1;

struct CycleInternals {
    DetectionCycleState state{};
    // The nearest POI last reported to the trace; none while nothing is ahead.
    std::optional<Poi> tracedNearest;
    // The rules a driver can add to the device's, each used only when its setting is on.
    FixFilter fixFilter;
    WarningHold hold;
    int holdSeconds = 0;  // the setting the hold was made for
};

CycleInternals& Internals() {
    static CycleInternals internals;
    return internals;
}

// Seconds of lead time at speed km/h, in metres.
double LeadDistance(std::int32_t seconds, int speed) {
    // For example, 10 seconds at 90 km/h is 10 * 90 * 1000 / 3600 = 250 metres; at a standstill
    // the result is 0.
    return static_cast<double>(seconds) * static_cast<double>(speed) * 1000.0 / 3600;
}

// The position when the navigator answers with a usable one.
bool QueryPosition(NavPosition& position) {
    // Starting below 0 means that a call which succeeds without setting a status still counts as
    // no position.
    std::int32_t status = kNoPosition;
    position = NavPosition{};
    int result = NavGetCurrentPosition(status, position);
    return result == 0 && status >= 0;
}

bool SettingOn(std::int32_t Settings::*value) {
    const Settings* settings = DetectionSettings();
    return settings != nullptr && settings->*value != 0;
}

// Open dialogs stop detection, unless they all belong to recording and the driver wants the
// warnings behind them.
bool DialogsStopDetection() {
    if (OpenDialogCount() == 0) {
        return false;
    }
    return !(OnlyRecordingDialogsOpen() && SettingOn(&Settings::WarnDuringDialogs));
}

// The hold of the setting now in force; a changed setting starts a new one.
WarningHold& CurrentHold() {
    CycleInternals& in = Internals();
    const Settings* settings = DetectionSettings();
    const int seconds = settings != nullptr ? settings->WarningHold : 0;
    if (seconds != in.holdSeconds) {
        in.holdSeconds = seconds;
        in.hold = WarningHold(seconds);
    }
    return in.hold;
}

// The position answered at now passes the fix filter when that is on.
bool PlausibleFix(const NavPosition& position, std::uint32_t now) {
    if (!SettingOn(&Settings::FixFilter)) {
        return true;
    }
    FixSample fix{position.x, position.y, position.speed, now};
    return Internals().fixFilter.Judge(fix) == FixVerdict::kPlausible;
}

void HideProgressAndInfo() {
    HideWarningWindow(WarningWindow::kProgress);
    HideWarningWindow(WarningWindow::kInfo);
}

void ClearFlags() {
    DetectionCycleState& s = Internals().state;
    s.FirstWarned = false;
    s.SpeedWarned = false;
    s.LastWarned = false;
}

void TraceNearest(const SearchResult& nearest, std::optional<int> percent) {
    CycleInternals& in = Internals();
    // Called on each tick with a nearest POI, but reports only when that POI changes, with the
    // distance and percentage of that moment.
    if (in.tracedNearest && SamePoi(*in.tracedNearest, nearest.poi)) {
        return;
    }
    in.tracedNearest = nearest.poi;
    if (DetectionTrace* trace = CurrentDetectionTrace()) {
        trace->Nearest(GetTickCount(), nearest.poi, nearest.distance, percent);
    }
}

void CreateWarningWindows(const ScreenRect& rect) {
    WarningWindows& windows = CurrentWarningWindows();
    WindowHandle owner = NavigatorWindow();
    windows.Create(WarningWindow::kProgress, owner, ProgressPlace(rect));
    windows.Create(WarningWindow::kSection, owner, SectionPlace(rect));
    windows.Create(WarningWindow::kInfo, owner, InfoPlace(rect));
    windows.SetProgress(0);
}

void DestroyWarningWindows() {
    WarningWindows& windows = CurrentWarningWindows();
    windows.Destroy(WarningWindow::kProgress);
    windows.Destroy(WarningWindow::kInfo);
    windows.Destroy(WarningWindow::kSection);
}

ScreenRect NavigatorClientRect() {
    return CurrentWindowSystem().ClientRect(NavigatorWindow()).value_or(ScreenRect{});
}

// The three warnings for the nearest POI ahead, distance metres away.
void GiveWarnings(const OverlayType& type, double distance, int speed) {
    DetectionCycleState& state = Internals().state;
    const double lastDistance = type.GiveWarning[kLastWarningSlot] != 0
                                    ? LeadDistance(type.TimeWarning[kLastWarningSlot], speed)
                                    : 0.0;
    const double speedingDistance =
        type.SpeedLimit > 0 ? LeadDistance(type.TimeWarning[kSpeedingWarningSlot], speed)
                            : lastDistance;
    // Slowing down shrinks the distances: the check or warning may come again.
    if (state.SpeedWarned && distance > speedingDistance) {
        state.SpeedWarned = false;
    }
    if (state.LastWarned && distance > lastDistance) {
        state.LastWarned = false;
    }
    if (distance > speedingDistance && type.GiveWarning[kFirstWarningSlot] != 0 &&
        !state.FirstWarned) {
        PlayWarningSound(FieldView(type.SoundWarning[kFirstWarningSlot]));
        state.FirstWarned = true;
    }
    if (distance < speedingDistance && distance > lastDistance && !state.SpeedWarned) {
        int speedInUnit = speed;
        if (DetectionSpeedUnit() == kSpeedUnitMph) {
            speedInUnit = static_cast<int>(static_cast<double>(speed) * kKmhToMph);
        }
        if (type.SpeedLimit > 0 && speedInUnit >= type.SpeedLimit) {
            PlayWarningSound(FieldView(type.SoundWarning[kSpeedingWarningSlot]));
        }
        // Checked once per approach, too fast or not.
        state.SpeedWarned = true;
    }
    if (distance < lastDistance && type.GiveWarning[kLastWarningSlot] != 0 && !state.LastWarned) {
        PlayWarningSound(FieldView(type.SoundWarning[kLastWarningSlot]));
        state.LastWarned = true;
    }
}

// The progress bar's percentage: how much of the first-warning distance is behind.
int ProgressPercent(const OverlayType& type, double d, int speed) {
    // With a first-warning distance of 500 metres, 125 metres left is a share of 25 and gives 75
    // percent; at 600 metres the share of 120 is cut to 100 and gives 0.
    double first = LeadDistance(type.TimeWarning[kFirstWarningSlot], speed);
    // At a standstill the distance is 0, and returning here avoids dividing by it.
    if (!(first > 0.0)) {
        return 0;
    }
    double share = (d * 100.0) / first;
    if (!(share >= 0.0)) {
        share = 0.0;
    }
    if (share > kProgressScale) {
        share = kProgressScale;
    }
    return kProgressScale - static_cast<int>(static_cast<unsigned>(share));
}

}  // namespace

// For a client area of 240 by 320 at 0,0 the bar gets left 221, top 3, width 16 and height 242,
// which leaves 3 pixels free at its right.
WindowPlace ProgressPlace(const ScreenRect& r) {
    return WindowPlace{r.left + r.Width() - kProgressRightInset, r.top + kWindowTopInset,
                       kProgressWidth, r.Height() - kProgressBottomInset};
}

WindowPlace SectionPlace(const ScreenRect& r) {
    return WindowPlace{r.left + kSectionLeft, r.top + kWindowTopInset, kSectionWidth,
                       kScreenHeight};
}

// In the same area this gives left 48 and width 170: 3 pixels after the section screen, which ends
// at 45, and ending at 218, 3 pixels before the bar.
WindowPlace InfoPlace(const ScreenRect& r) {
    return WindowPlace{r.left + kInfoLeft, r.top + kWindowTopInset, r.Width() - kInfoRightInset,
                       kScreenHeight};
}

DetectionCycleState& DetectionCycle() {
    return Internals().state;
}

void ResetDetectionCycle() {
    Internals() = CycleInternals{};
}

int CheckNavigator() {
    DetectionCycleState& s = Internals().state;
    WarningWindows& windows = CurrentWarningWindows();
    int present = IsNavigatorPresent();
    if (present != 0 && !windows.Exists(WarningWindow::kProgress)) {
        s.SavedNavigatorRect = NavigatorClientRect();
        CreateWarningWindows(s.SavedNavigatorRect);
    } else if (present == 0) {
        // NavigatorSeen must still hold the previous call's answer here: it tells a navigator that
        // has gone, which ends the program, from one that has not appeared yet, which only returns
        // 0.
        if (s.NavigatorSeen) {
            DestroyWarningWindows();
            s.NavigatorSeen = false;
            EndProgram();
            return 0;
        }
    } else {
        ScreenRect rect = NavigatorClientRect();
        if (!(rect == s.SavedNavigatorRect)) {
            // The section screen's place does not depend on the size: it moves only when the
            // navigator's client area itself moved on the screen.
            bool sectionMoved = !(SectionPlace(rect) == SectionPlace(s.SavedNavigatorRect));
            s.SavedNavigatorRect = rect;
            windows.Move(WarningWindow::kProgress, ProgressPlace(rect));
            windows.Move(WarningWindow::kInfo, InfoPlace(rect));
            if (sectionMoved) {
                windows.Move(WarningWindow::kSection, SectionPlace(rect));
            }
        }
    }
    s.NavigatorSeen = present != 0;
    return present;
}

void StandDown() {
    if (WarningWindowVisible(WarningWindow::kProgress)) {
        HideProgressAndInfo();
        ClearFlags();
    }
    Internals().hold.Release();
    StandDownSection();
    Internals().tracedNearest.reset();
}

void RefreshCandidates() {
    if (DialogsStopDetection() || CheckNavigator() == 0) {
        return;
    }
    NavPosition position;
    if (!QueryPosition(position)) {
        return;
    }
    CandidatesValid() = true;
    RebuildCandidates(position.x, position.y);
}

void MapCheckTick() {
    if (OpenDialogCount() != 0 || CheckNavigator() == 0) {
        return;
    }
    DetectionCycleState& s = Internals().state;
    // The version is asked for until an answer comes and is then kept; its first character gives
    // the major version, so "2.1" becomes 2.
    if (s.NavigatorMajorVersion == 0) {
        NavVersion version{};
        if (NavGetApplicationVersion(version) != 0 || version.text[0] == '\0') {
            return;  // asked again next time
        }
        s.NavigatorMajorVersion = version.text[0] - '0';
    }
    // Older navigators cannot tell the map in use.
    if (s.NavigatorMajorVersion < 2) {
        return;
    }
    NavDataSet dataSet{};
    if (NavGetDataSetInfo(dataSet) != 0 || dataSet.name[0] == 0) {
        return;
    }
    Settings* settings = DetectionSettings();
    if (settings == nullptr) {
        return;
    }
    if (FieldView(dataSet.name) != FieldView(settings->MapName)) {
        // The catalogue is loaded first, so that the rebuild of the POI set runs with the new one
        // in place.
        LoadCatalogue(*settings, kAskNavigatorForMap);
        RebuildPoiSet();
    }
}

namespace {

// No POI of a known type ahead: the progress and info windows go and the approach starts over.
void ClearApproach() {
    if (WarningWindowVisible(WarningWindow::kProgress)) {
        HideProgressAndInfo();
    }
    ClearFlags();
    Internals().tracedNearest.reset();
    Internals().hold.Release();
}

bool ApproachWarned() {
    const DetectionCycleState& s = Internals().state;
    return s.FirstWarned || s.SpeedWarned || s.LastWarned;
}

void ShowNearestInfo(const SearchResult& nearest, const OverlayType& type) {
    InfoScreenData info;
    info.distance = nearest.distance;
    info.relativeBearing = nearest.relativeBearing;
    info.typeIndex = nearest.poi.typeIndex;
    info.typeName = std::u16string(FieldView(type.Name));
    info.imagePath = TypeImagePath(nearest.poi.typeIndex);
    WarningWindows& windows = CurrentWarningWindows();
    windows.SetInfo(info);
    windows.Invalidate(WarningWindow::kInfo);
}

// The nearest POI ahead: progress, trace, warnings and info screen.
void ApproachNearest(const SearchResult& nearest, const OverlayType& type, int speed,
                     bool showInfo) {
    WarningWindows& windows = CurrentWarningWindows();
    // The bar's visibility marks an approach already on display, so both windows are shown once,
    // with the bar set to 0 beforehand.
    if (!WarningWindowVisible(WarningWindow::kProgress) && showInfo) {
        windows.SetProgress(0);
        ShowWarningWindow(WarningWindow::kProgress);
        ShowWarningWindow(WarningWindow::kInfo);
    }
    Internals().state.NearestWarning = nearest;
    double d = nearest.distance;
    std::optional<int> percent;
    if (showInfo) {
        percent = ProgressPercent(type, d, speed);
        windows.SetProgress(*percent);
    }
    TraceNearest(nearest, percent);
    // Inside a section its own warnings replace these for section cameras.
    if (!(InSection() && type.SectionCamera != 0)) {
        GiveWarnings(type, d, speed);
    }
    if (showInfo) {
        ShowNearestInfo(nearest, type);
    }
}

}  // namespace

void DetectionTick() {
    if (DialogsStopDetection() || CheckNavigator() == 0) {
        StandDown();
        return;
    }
    NavPosition position;
    const bool answered = QueryPosition(position);
    const std::uint32_t now = GetTickCount();
    if (!answered || !PlausibleFix(position, now)) {
        // A fix missing for a moment changes nothing while the hold keeps the approach.
        if (!CurrentHold().HoldsWithoutPosition(now)) {
            StandDown();
        }
        return;
    }
    GeoPoint here{MicroDegreesToDegrees(position.x), MicroDegreesToDegrees(position.y)};
    if (!CandidatesValid()) {
        RefreshCandidates();
    }
    Settings* settings = DetectionSettings();
    const ItemList<OverlayType>* types = settings != nullptr ? settings->Types : nullptr;
    // Past the check above, an open dialog is a recording one: the warnings sound but no window
    // covers it.
    const bool behindDialog = OpenDialogCount() != 0;
    if (behindDialog && WarningWindowVisible(WarningWindow::kProgress)) {
        HideProgressAndInfo();
    }
    bool showInfo = settings != nullptr && settings->ShowWarningInfo != 0 && !behindDialog;
    int speed = position.speed;
    ItemList<SearchResult>* results =
        SearchAhead(position.x, position.y, speed, position.heading, types);
    if (SettingOn(&Settings::DirectionalWarnings)) {
        KeepAlongHeading(results, here, position.heading, types);
    }
    SectionTrack(results, here, now, speed);

    const SearchResult* nearest = ItemListAt(results, 0);
    const OverlayType* type = nearest != nullptr ? DetectionType(nearest->poi.typeIndex) : nullptr;
    WarningHold& hold = CurrentHold();
    if (type == nullptr) {
        if (!hold.Holds(here, speed, position.heading, now)) {
            ClearApproach();
        }
    } else {
        if (hold.HoldsAnotherThan(nearest->poi)) {
            // The held POI went; this is the approach to another, with warnings of its own.
            ClearFlags();
            hold.Release();
        }
        ApproachNearest(*nearest, *type, speed, showInfo);
        if (ApproachWarned()) {
            hold.Seen(nearest->poi, nearest->distance, type->DetectionAngle, now);
        }
    }
    SectionShow(now, !behindDialog);
}

}  // namespace ks
