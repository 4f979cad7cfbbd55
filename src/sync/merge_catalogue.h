#pragma once
// Joins a freshly received list of overlay types with the old catalogue, so that the user's
// warning settings survive a refresh and overlays the service no longer lists stay as local ones.

#include "data/catalogue.h"
#include "platform/item_list.h"

namespace ks {

class ProgressBar;

inline constexpr int kMergeProgressStart = 70;
inline constexpr int kMergeProgressSpan = 30;

// For each old type, in order: the first new type with the same overlay file name (without
// regard to case) takes its warning settings; an old type that has none is appended to newTypes,
// a local or own overlay unchanged, a service overlay as a local one. The progress bar (may be
// null) runs from 70 towards 100.
void MergeCatalogue(const ItemList<OverlayType>* oldTypes, ItemList<OverlayType>* newTypes,
                    ProgressBar* progress);

}  // namespace ks
