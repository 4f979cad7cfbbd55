#include "record/record_poi.h"

#include "data/recorded_poi_log.h"
#include "detect/poi_set.h"
#include "navlink/nav_presence.h"
#include "navlink/nav_requests.h"
#include "platform/dialog_count.h"
#include "platform/text.h"
#include "record/overlay_changes.h"
#include "record/pending_poi.h"
#include "record/poi_type_choice.h"
#include "record/remove_false_poi.h"

namespace ks {
namespace {

// The navigator's position at the press; false when the press is to be ignored.
bool TakePosition(NavPosition& position) {
    if (OpenDialogCount() != 0 || IsNavigatorPresent() == 0) {
        return false;
    }
    std::int32_t status = -1;
    return NavGetCurrentPosition(status, position) == 0 && status >= 0;
}

// The driver's answer, with the speed limit or the browsed type kept in the
// pending POI.
int AskDriver(RecordingDialogs& dialogs) {
    int choice = dialogs.ChoosePoiType();
    if ((choice & kChoiceSpeedCamera) != 0) {
        PendingSpeedLimit() = dialogs.ChooseSpeedLimit();
    } else if ((choice & kChoiceOtherOverlay) != 0) {
        choice = dialogs.BrowseOverlays();
    }
    return choice;
}

int ChosenType(int& choice, const ItemList<OverlayType>* types) {
    if ((choice & (kChoiceRedLight | kChoiceSpeedCamera)) != 0) {
        const int index = FindCameraType(types, choice, PendingSpeedLimit());
        if (index >= 0) {
            return index;
        }
        choice = kChoiceNone;
    }
    if (choice == kChoiceOtherOverlay && PendingPoi().typeIndex >= 0 &&
        PendingPoi().typeIndex < ItemListCount(types)) {
        return PendingPoi().typeIndex;
    }
    return FindOwnOverlayType(types);
}

}  // namespace

RecordingResult RecordPoi(RecordingDialogs& dialogs, Settings& settings) {
    RecordingResult result;
    NavPosition position{};
    if (!TakePosition(position)) {
        return result;
    }
    dialogs.Beep();
    BeginPendingPoi(position.x, position.y);
    Poi& pending = PendingPoi();
    result.longitude = pending.longitude;
    result.latitude = pending.latitude;

    int choice = AskDriver(dialogs);
    result.choice = choice;
    if (choice == kChoiceRemove) {
        return RemoveFalsePoi(dialogs, settings, pending.longitude, pending.latitude);
    }
    const int index = ChosenType(choice, settings.Types);
    if (index < 0) {
        // A catalogue without the own overlay has nowhere to put the POI.
        return result;
    }
    OverlayType& type = *ItemListAt(settings.Types, index);
    type.InUse = 1;
    pending.typeIndex = index;
    pending.detect = type.Detect;

    AddPoiToOverlay(type, pending.longitude, pending.latitude, FieldView(settings.MapFolder));
    AddPoi(pending);
    // The set was sorted again: candidate indices taken before now point elsewhere, and the
    // next tick is to see the new POI at once.
    CandidatesValid() = false;
    // A log that cannot be written loses this entry alone: the POI is in its overlay already.
    static_cast<void>(AppendRecordedPoi(
        FieldView(settings.MapFolder), kRecordedPoiLogName,
        MakeRecordedPoi(kRecordedPoiAdded, type.ID, pending.longitude, pending.latitude)));

    result.outcome = RecordingOutcome::kRecorded;
    result.typeIndex = index;
    return result;
}

}  // namespace ks
