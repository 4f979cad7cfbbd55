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
    ResetSection();
    Monitor() = SectionMonitor{};
}

void SectionTrack(const ItemList<SearchResult>* results, const GeoPoint& position,
                  std::uint32_t now, int speed) {
    SectionStateRecord& s = Monitor().state;
    SectionEndRecord& end = Monitor().end;

    const SearchResult* hit = nullptr;
    int n = ItemListCount(results);
    for (int i = 0; i < n; ++i) {
        if (IsSectionCamera(results->storage[i].poi)) {
            hit = &results->storage[i];
            break;
        }
    }
    if (hit != nullptr) {
        switch (s.state) {
            case kSectionIdle:
                SetState(kSectionApproaching);
                TakeAsStart(*hit);
                end.state = kSectionEndIdle;
                break;
            case kSectionApproaching:
            case kSectionAtStart:
                // A nearer section camera takes the start camera's place.
                if (hit->distance < s.distance) {
                    TakeAsStart(*hit);
                }
                break;
            case kSectionActive:
                if (hit->poiIndex == s.startIndex || end.state == kSectionEndNear) {
                    break;
                }
                if (end.state == kSectionEndTracking && hit->poiIndex != end.endIndex) {
                    // The nearest end camera wins until one has been come near to.
                    if (hit->distance < Distance(position, PointOf(end.endPoi))) {
                        TakeAsEnd(*hit);
                    }
                } else {
                    end.state = kSectionEndTracking;
                    TakeAsEnd(*hit);
                }
                break;
            default:
                break;
        }
    }

    if (s.state == kSectionApproaching || s.state == kSectionAtStart) {
        double d = Distance(position, PointOf(s.startPoi));
        if (d < kSectionPassRadius) {
            SetState(kSectionAtStart);
        }
        if (d > s.distance) {
            // Moving away from the start camera: passed it, near enough or not.
            if (s.state == kSectionAtStart) {
                SetState(kSectionActive);
                s.startTick = now;
                s.lastTick = now;
                s.averageSpeed = 0.0;
                d = 0.0;
            } else {
                SetState(kSectionIdle);
            }
        }
        s.distance = d;
    }

    if (s.state == kSectionActive) {
        s.distance +=
            static_cast<double>(now - s.lastTick) * static_cast<double>(speed) * (1.0 / 3600.0);
        s.lastTick = now;
        auto elapsed = static_cast<std::int32_t>(now - s.startTick);
        s.averageSpeed = elapsed > 0 ? s.distance * 3600.0 / static_cast<double>(elapsed) : 0.0;
        if (end.state == kSectionEndTracking || end.state == kSectionEndNear) {
            double e = Distance(position, PointOf(end.endPoi));
            if (e < kSectionPassRadius) {
                end.state = kSectionEndNear;
            }
            if (e > end.distance && end.state == kSectionEndNear) {
                EndSection();
            }
            end.distance = e;
        }
        const OverlayType* type = DetectionType(s.startPoi.typeIndex);
        std::int64_t timeout = static_cast<std::int64_t>(type != nullptr ? type->SectionTimeout
                                                                         : kDefaultSectionTimeout) *
                               kMsPerMinute;
        if (elapsed > timeout) {
            EndSection();
        }
    }
}

bool& SectionScreenHeldBack() {
    return Monitor().screenHeldBack;
}

void SectionShow(std::uint32_t now, bool screenAllowed) {
    SectionMonitor& m = Monitor();
    if (m.state.state == kSectionActive) {
        m.screenHeldBack = !screenAllowed;
        if (!screenAllowed && WarningWindowVisible(WarningWindow::kSection)) {
            HideWarningWindow(WarningWindow::kSection);
        } else if (screenAllowed && !WarningWindowVisible(WarningWindow::kSection)) {
            ShowWarningWindow(WarningWindow::kSection);
        }
        const OverlayType* type = DetectionType(m.state.startPoi.typeIndex);
        double average = m.state.averageSpeed;
        int unit = DetectionSpeedUnit();
        if (unit == kSpeedUnitMph) {
            average *= kKmhToMph;
        }
        if (type != nullptr) {
            if (type->SpeedLimit > 0 && average >= type->SpeedLimit) {
                auto sinceLast = static_cast<std::int32_t>(now - m.lastSpeedingTick);
                std::int64_t repeat =
                    static_cast<std::int64_t>(type->TimeWarning[kSectionWarningSlot]) *
                    kMsPerSecond;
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
