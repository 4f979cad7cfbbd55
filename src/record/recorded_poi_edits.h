#pragma once
// What the list of recorded POIs does to the overlays and the POI set when the user takes an
// entry back or moves it: the parts of the list's work that need no screen.

#include <cstdint>
#include <string>
#include <string_view>

#include "data/catalogue.h"
#include "data/recorded_poi_log.h"
#include "platform/item_list.h"

namespace ks {

// Sets each entry's typeIndex to the index of its typeID among types (-1 when none has it).
void ResolveTypeIndices(ItemList<RecordedPoi>* log, const ItemList<OverlayType>* types);

// Removes from the POI set the POI nearest to the entry's position (within the removal radius)
// when it has exactly the entry's position and type index, and marks the candidates stale.
// 1 when one was removed.
int RemoveMatchingPoi(const RecordedPoi& entry);

// Takes the entry's POI out of its overlay (when its type is known and the overlay holds a POI
// at exactly the entry's position) and out of the POI set. The action of the entry plays no
// part: the POI of a "removed" entry is normally gone, and then nothing is deleted.
void UndoRecordedPoi(const RecordedPoi& entry, const ItemList<OverlayType>* types,
                     std::u16string_view mapFolder);

// Whether the edit changes what the entry stands for (type or position).
[[nodiscard]] bool EntryEdited(const RecordedPoi& entry, const RecordedPoi& edited);

// Moves the entry's POI to the edited type and position: out of the old overlay and the POI set,
// into the new overlay and the set. The entry takes the edited type and position and keeps its
// time and action. Nothing happens when the edit changes nothing; a new type that is not in the
// catalogue is added nowhere.
void ApplyRecordedPoiEdit(RecordedPoi& entry, const RecordedPoi& edited,
                          const ItemList<OverlayType>* types, std::u16string_view mapFolder);

// The entry the properties dialog edits, and its copy from when the dialog opened: one of each
// for the whole program, as only one such dialog is open at a time.
RecordedPoi& EditedEntry();
RecordedPoi& EntryBeforeEdit();

// A coordinate of the log (1/100000 degree) in degrees with five decimals ("8.50000").
[[nodiscard]] std::u16string FormatLogCoordinate(std::int32_t value);

}  // namespace ks
