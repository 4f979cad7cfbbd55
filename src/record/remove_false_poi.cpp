#include "record/remove_false_poi.h"

#include "data/language_module.h"
#include "data/overlay_files.h"
#include "data/recorded_poi_log.h"
#include "detect/poi_set.h"
#include "platform/text.h"
#include "record/overlay_changes.h"
#include "record/poi_type_choice.h"

namespace ks {
namespace {

int ShowNotice(RecordingDialogs& dialogs) {
    ConfirmParams params;
    params.flags = kConfirmNotice;
    params.caption = LoadShortText(kTextPoiDelete);
    CopyCut(params.text, LoadText(kTextNoPoiNear));
    return dialogs.Confirm(params);
}

int AskToDelete(RecordingDialogs& dialogs, const OverlayType& type) {
    ConfirmParams params;
    params.flags = kConfirmQuestion;
    params.caption = LoadShortText(kTextPoiDelete);
    params.image = JoinPath(OwnFilesFolder(), OverlayImageName(FieldView(type.Name), type.ID));
    const std::u16string format(LoadText(kTextDeleteFromOverlay));
    CopyCut(params.text, FormatText(format, {FieldView(type.Name)}));
    return dialogs.Confirm(params);
}

bool SameEntry(const RecordedPoi& e, const OverlayType& type, const Poi& poi) {
    return e.action == kRecordedPoiAdded && e.typeID == type.ID && e.longitude == poi.longitude &&
           e.latitude == poi.latitude;
}

// A POI of one of the user's own overlays never reached the service: forgetting
// its "added" entry leaves nothing to upload.
void ForgetAddedEntry(std::u16string_view mapFolder, const OverlayType& type, const Poi& poi) {
    // A log that cannot be read holds nothing to forget, and writing the empty list back
    // would lose whatever a damaged log still keeps. A rewrite that fails leaves the old log
    // whole, the entry with it.
    const RecordedPoiChange forget = [&](ItemList<RecordedPoi>* log, int read) {
        if (read < 0) {
            return false;
        }
        for (int i = 0; i < ItemListCount(log); ++i) {
            if (SameEntry(*ItemListAt(log, i), type, poi)) {
                ItemListRemoveAt(log, i);
                return true;
            }
        }
        return false;
    };
    static_cast<void>(ChangeRecordedPois(mapFolder, kRecordedPoiLogName, forget));
}

void LogRemoval(std::u16string_view mapFolder, const OverlayType& type, const Poi& poi) {
    if (type.CategoryID > 0) {
        // A removal the log cannot take is not told to the service; the POI is gone from the
        // overlay all the same.
        static_cast<void>(AppendRecordedPoi(
            mapFolder, kRecordedPoiLogName,
            MakeRecordedPoi(kRecordedPoiRemoved, type.ID, poi.longitude, poi.latitude)));
    } else {
        ForgetAddedEntry(mapFolder, type, poi);
    }
}

}  // namespace

RecordingResult RemoveFalsePoi(RecordingDialogs& dialogs, Settings& settings,
                               std::int32_t longitude, std::int32_t latitude) {
    RecordingResult result;
    result.choice = kChoiceRemove;
    result.longitude = longitude;
    result.latitude = latitude;
    Poi poi{};
    const int index = FindNearestPoi(longitude * 10, latitude * 10, RemovalRadius, poi);
    const OverlayType* found =
        index >= 0
            ? ItemListAt(static_cast<const ItemList<OverlayType>*>(settings.Types), poi.typeIndex)
            : nullptr;
    if (found == nullptr) {
        // A POI whose type has left the catalogue cannot be named, so it is treated
        // as absent.
        ShowNotice(dialogs);
        result.outcome = RecordingOutcome::kNothingNear;
        return result;
    }
    const OverlayType type = *found;
    result.typeIndex = poi.typeIndex;
    result.longitude = poi.longitude;
    result.latitude = poi.latitude;
    if (AskToDelete(dialogs, type) != kConfirmYes) {
        result.outcome = RecordingOutcome::kKept;
        return result;
    }
    const std::u16string_view mapFolder = FieldView(settings.MapFolder);
    RemovePoiFromOverlay(type, poi.longitude, poi.latitude, mapFolder);
    LogRemoval(mapFolder, type, poi);
    RemovePoi(index);
    // Later POIs moved down: the candidates are taken again by the next tick.
    CandidatesValid() = false;
    result.outcome = RecordingOutcome::kRemoved;
    return result;
}

}  // namespace ks
