#include "record/recorded_poi_edits.h"

#include <cstdio>
#include <cstdlib>

#include "data/poi.h"
#include "detect/poi_set.h"
#include "platform/text.h"
#include "record/overlay_changes.h"

namespace ks {
namespace {

// Overlay units beyond a full circle cannot be turned into micro-degrees without overflow;
// such a position names no POI of the set.
constexpr std::int32_t kMaxOverlayCoordinate = 36000000;

// Widened to 64 bits because the absolute value of the lowest 32-bit number does not fit in 32
// bits.
bool SearchablePosition(const RecordedPoi& entry) {
    return std::abs(static_cast<std::int64_t>(entry.longitude)) <= kMaxOverlayCoordinate &&
           std::abs(static_cast<std::int64_t>(entry.latitude)) <= kMaxOverlayCoordinate;
}

}  // namespace

void ResolveTypeIndices(ItemList<RecordedPoi>* log, const ItemList<OverlayType>* types) {
    for (int i = 0; i < ItemListCount(log); ++i) {
        RecordedPoi* entry = ItemListAt(log, i);
        entry->typeIndex = FindTypeIndexById(types, entry->typeID);
    }
}

int RemoveMatchingPoi(const RecordedPoi& entry) {
    if (!SearchablePosition(entry)) {
        return 0;
    }
    Poi nearest{};
    const int index =
        FindNearestPoi(entry.longitude * 10, entry.latitude * 10, RemovalRadius, nearest);
    if (index < 0 || nearest.longitude != entry.longitude || nearest.latitude != entry.latitude ||
        nearest.typeIndex != entry.typeIndex) {
        return 0;
    }
    const int removed = RemovePoi(index);
    // Later POIs moved down: the candidates are taken again by the next tick.
    CandidatesValid() = false;
    return removed;
}

void UndoRecordedPoi(const RecordedPoi& entry, const ItemList<OverlayType>* types,
                     std::u16string_view mapFolder) {
    if (const OverlayType* type = ItemListAt(types, entry.typeIndex)) {
        // The entry's POI may be gone already (a "removed" entry, or one moved or deleted
        // since): only a POI at its very position is taken out.
        RemovePoiAtFromOverlay(*type, entry.longitude, entry.latitude, mapFolder);
    }
    RemoveMatchingPoi(entry);
}

bool EntryEdited(const RecordedPoi& entry, const RecordedPoi& edited) {
    return entry.typeID != edited.typeID || entry.longitude != edited.longitude ||
           entry.latitude != edited.latitude;
}

void ApplyRecordedPoiEdit(RecordedPoi& entry, const RecordedPoi& edited,
                          const ItemList<OverlayType>* types, std::u16string_view mapFolder) {
    if (!EntryEdited(entry, edited)) {
        return;
    }
    UndoRecordedPoi(entry, types, mapFolder);
    entry.typeID = edited.typeID;
    entry.typeIndex = edited.typeIndex;
    entry.longitude = edited.longitude;
    entry.latitude = edited.latitude;
    if (const OverlayType* type = ItemListAt(types, entry.typeIndex)) {
        AddPoiToOverlay(*type, entry.longitude, entry.latitude, mapFolder);
        AddPoi(Poi{entry.longitude, entry.latitude, entry.typeIndex, type->Detect});
        // The set was sorted again, and the next tick is to see the POI where it is now.
        CandidatesValid() = false;
    }
}

RecordedPoi& EditedEntry() {
    static RecordedPoi entry{};
    return entry;
}

RecordedPoi& EntryBeforeEdit() {
    static RecordedPoi entry{};
    return entry;
}

std::u16string FormatLogCoordinate(std::int32_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%02.5f", static_cast<double>(value) / 100000.0);
    return Utf8ToUtf16(text);
}

}  // namespace ks
