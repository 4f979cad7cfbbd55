/*
 * Runs a state machine over one shared record to measure the average speed between two cameras. On
 * a step, SectionTrack takes the nearest section camera from the search results, moves the state
 * from idle through approaching and at-start to active, and integrates distance while active.
 * SectionShow then turns the state into a screen and sounds. It recognises the end of a section by
 * an inactive state while the window is still up or held back, so EndSection leaves both alone.
 */
#include "detect/section_monitor.h"

#include "data/catalogue.h"
#include "data/settings.h"
#include "detect/detection_context.h"
#include "detect/drive_events.h"
#include "detect/warnings.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace ks {

namespace {

// The single record behind the functions here. The end sound and the held-back flag outlast the
// active state, because SectionShow needs them after the section has ended.
struct SectionMonitor {
    SectionStateRecord state{};
    SectionEndRecord end{};
    std::uint32_t lastSpeedingTick = 0;
    char16_t endSound[kSectionSoundChars] = {};
    // The section screen is kept off the screen (a dialog is over it) while a section runs.
    bool screenHeldBack = false;
};

SectionMonitor& Monitor() {
    static SectionMonitor monitor;
    return monitor;
}

// Every change of the section state goes through here so that a trace sees it.
void SetState(int state) {
    SectionStateRecord& s = Monitor().state;
    // FollowStartCamera sets at-start on every step inside the radius; this test keeps such
    // repeats out of the trace.
    if (s.state == state) {
        return;
    }
    s.state = state;
    if (DetectionTrace* trace = CurrentDetectionTrace()) {
        trace->Section(GetTickCount(), state);
    }
}

bool IsSectionCamera(const Poi& poi) {
    const OverlayType* type = DetectionType(poi.typeIndex);
    return type != nullptr && type->SectionCamera != 0;
}

GeoPoint PointOf(const Poi& poi) {
    return GeoPoint{OverlayUnitsToDegrees(poi.longitude), OverlayUnitsToDegrees(poi.latitude)};
}

void TakeAsStart(const SearchResult& hit) {
    SectionStateRecord& s = Monitor().state;
    s.startIndex = hit.poiIndex;
    s.startPoi = hit.poi;
    s.distance = hit.distance;
}

void TakeAsEnd(const SearchResult& hit) {
    SectionEndRecord& e = Monitor().end;
    e.endIndex = hit.poiIndex;
    e.endPoi = hit.poi;
    e.distance = hit.distance;
}

// Only the two states change. The end sound stays, so that SectionShow can still play it for a
// section that has just ended.
void EndSection() {
    SetState(kSectionIdle);
    Monitor().end.state = kSectionEndIdle;
}

}  // namespace

SectionStateRecord& SectionState() {
    return Monitor().state;
}
SectionEndRecord& SectionEnd() {
    return Monitor().end;
}
std::uint32_t& LastSectionSpeedingTick() {
    return Monitor().lastSpeedingTick;
}
char16_t (&SectionEndSound())[kSectionSoundChars] {
    return Monitor().endSound;
}

bool InSection() {
    return Monitor().state.state == kSectionActive;
}

void ResetSection() {
    EndSection();
}

void ClearSectionMonitor() {
    // Lets a trace record the return to idle, which overwriting the record would bypass.
    ResetSection();
    Monitor() = SectionMonitor{};
}

namespace {

// The nearest section camera of the results (they come nearest first), or nullptr.
const SearchResult* NearestSectionCamera(const ItemList<SearchResult>* results) {
    int count = ItemListCount(results);
    for (int i = 0; i < count; ++i) {
        if (IsSectionCamera(results->storage[i].poi)) {
            return &results->storage[i];
        }
    }
    return nullptr;
}

// A section camera ahead becomes the start camera, or, in a section, its end camera.
void TakeSectionCamera(const SearchResult& camera, const GeoPoint& position) {
    SectionStateRecord& section = Monitor().state;
    SectionEndRecord& sectionEnd = Monitor().end;
    switch (section.state) {
        case kSectionIdle:
            SetState(kSectionApproaching);
            TakeAsStart(camera);
            sectionEnd.state = kSectionEndIdle;
            break;
        case kSectionApproaching:
        case kSectionAtStart:
            // A nearer section camera takes the start camera's place.
            if (camera.distance < section.distance) {
                TakeAsStart(camera);
            }
            break;
        case kSectionActive:
            // The start camera may still be among the results and must not become its own end. An
            // end camera already come near to is locked in, so another one cannot postpone the
            // end.
            if (camera.poiIndex == section.startIndex || sectionEnd.state == kSectionEndNear) {
                break;
            }
            // The tracked end is measured afresh, since its stored distance dates from an earlier
            // step. If it is now 400 m away, a camera at 350 m replaces it and one at 450 m does
            // not.
            if (sectionEnd.state == kSectionEndTracking && camera.poiIndex != sectionEnd.endIndex) {
                // The nearest end camera wins until one has been come near to.
                if (camera.distance < Distance(position, PointOf(sectionEnd.endPoi))) {
                    TakeAsEnd(camera);
                }
            } else {
                sectionEnd.state = kSectionEndTracking;
                TakeAsEnd(camera);
            }
            break;
        default:
            break;
    }
}

// Before the section: near the start camera, then moving away from it, starts the section;
// moving away without having come near gives it up.
void FollowStartCamera(const GeoPoint& position, std::uint32_t now) {
    SectionStateRecord& section = Monitor().state;
    double distance = Distance(position, PointOf(section.startPoi));
    if (distance < kSectionPassRadius) {
        SetState(kSectionAtStart);
    }
    // A growing distance means the camera is being left behind. Steps of 140, 90 and 120 m give
    // approaching, at-start and active; steps of 140, 120 and 130 m never get below 100 and fall
    // back to idle. An unchanged distance changes nothing.
    if (distance > section.distance) {
        if (section.state == kSectionAtStart) {
            SetState(kSectionActive);
            section.startTick = now;
            section.lastTick = now;
            section.averageSpeed = 0.0;
            // From here the field holds metres driven, so it must not keep the distance to the
            // camera.
            distance = 0.0;
        } else {
            SetState(kSectionIdle);
        }
    }
    section.distance = distance;
}

// In the section: the distance driven and the average speed; passing the end camera or the
// type's timeout ends it.
void FollowActiveSection(const GeoPoint& position, std::uint32_t now, int speed) {
    SectionStateRecord& section = Monitor().state;
    SectionEndRecord& sectionEnd = Monitor().end;
    // Milliseconds times km/h divided by 3600 gives metres: 1000 ms at 90 km/h adds 25 m. The
    // current speed stands for the whole interval.
    section.distance +=
        static_cast<double>(now - section.lastTick) * static_cast<double>(speed) * (1.0 / 3600.0);
    section.lastTick = now;
    // Unsigned subtraction survives a wrap of the tick counter. The result is 0 on the step that
    // starts the section, hence the guard below.
    auto elapsed = static_cast<std::int32_t>(now - section.startTick);
    section.averageSpeed =
        elapsed > 0 ? section.distance * 3600.0 / static_cast<double>(elapsed) : 0.0;
    if (sectionEnd.state == kSectionEndTracking || sectionEnd.state == kSectionEndNear) {
        double endDistance = Distance(position, PointOf(sectionEnd.endPoi));
        if (endDistance < kSectionPassRadius) {
            sectionEnd.state = kSectionEndNear;
        }
        // Passing needs nearness and a growing distance: 150, 80, 60 and 75 m end the section at
        // 75. The old distance must be compared before it is overwritten.
        if (endDistance > sectionEnd.distance && sectionEnd.state == kSectionEndNear) {
            EndSection();
        }
        sectionEnd.distance = endDistance;
    }
    const OverlayType* type = DetectionType(section.startPoi.typeIndex);
    // Widened to 64 bits first, since a 32-bit product would overflow above 35791 minutes. The
    // time-out applies with or without an end camera.
    std::int64_t timeout =
        static_cast<std::int64_t>(type != nullptr ? type->SectionTimeout : kDefaultSectionTimeout) *
        kMsPerMinute;
    if (elapsed > timeout) {
        EndSection();
    }
}

}  // namespace

void SectionTrack(const ItemList<SearchResult>* results, const GeoPoint& position,
                  std::uint32_t now, int speed) {
    if (const SearchResult* camera = NearestSectionCamera(results)) {
        TakeSectionCamera(*camera, position);
    }
    const int state = Monitor().state.state;
    if (state == kSectionApproaching || state == kSectionAtStart) {
        FollowStartCamera(position, now);
    }
    // Read again because FollowStartCamera may have just activated the section; that first step
    // adds no distance, as lastTick equals now.
    if (Monitor().state.state == kSectionActive) {
        FollowActiveSection(position, now, speed);
    }
}

void StandDownSection() {
    SectionMonitor& m = Monitor();
    if (WarningWindowVisible(WarningWindow::kSection) || m.screenHeldBack) {
        HideWarningWindow(WarningWindow::kSection);
        ResetSection();
        m.lastSpeedingTick = 0;
        m.screenHeldBack = false;
    }
}

void SectionShow(std::uint32_t now, bool screenAllowed) {
    SectionMonitor& m = Monitor();
    if (m.state.state == kSectionActive) {
        // Remembers a section running without its window, so that its end is still noticed and its
        // end sound played.
        m.screenHeldBack = !screenAllowed;
        if (!screenAllowed && WarningWindowVisible(WarningWindow::kSection)) {
            HideWarningWindow(WarningWindow::kSection);
        } else if (screenAllowed && !WarningWindowVisible(WarningWindow::kSection)) {
            ShowWarningWindow(WarningWindow::kSection);
        }
        const OverlayType* type = DetectionType(m.state.startPoi.typeIndex);
        double average = m.state.averageSpeed;
        int unit = DetectionSpeedUnit();
        // The limit is compared in the displayed unit: 100 km/h counts as about 62.1 in mph. The
        // screen data below stays in km/h.
        if (unit == kSpeedUnitMph) {
            average *= kKmhToMph;
        }
        if (type != nullptr) {
            if (type->SpeedLimit > 0 && average >= type->SpeedLimit) {
                auto sinceLast = static_cast<std::int32_t>(now - m.lastSpeedingTick);
                std::int64_t repeat =
                    static_cast<std::int64_t>(type->TimeWarning[kSectionWarningSlot]) *
                    kMsPerSecond;
                // A zero tick makes the first sound immediate. Afterwards the gap must exceed the
                // interval: with a value of 10, 10000 ms is too short and 10001 ms is enough.
                if (sinceLast > repeat || m.lastSpeedingTick == 0) {
                    PlayWarningSound(FieldView(type->SoundWarning[kSpeedingWarningSlot]));
                    m.lastSpeedingTick = now;
                }
            }
            CopyCut(m.endSound, FieldView(type->SoundWarning[kSectionWarningSlot]));
        }
        SectionScreenData data;
        data.typeIndex = m.state.startPoi.typeIndex;
        data.imagePath = TypeImagePath(m.state.startPoi.typeIndex);
        data.averageSpeed = m.state.averageSpeed;
        data.speedUnit = unit;
        WarningWindows& windows = CurrentWarningWindows();
        windows.SetSection(data);
        windows.Invalidate(WarningWindow::kSection);
        return;
    }
    if (WarningWindowVisible(WarningWindow::kSection) || m.screenHeldBack) {
        HideWarningWindow(WarningWindow::kSection);
        PlayWarningSound(FieldView(m.endSound));
    }
    m.screenHeldBack = false;
    m.lastSpeedingTick = 0;
}

}  // namespace ks
