/*
 * Walks the old catalogue and looks up each entry in the new list by overlay file name. A match
 * receives the old entry's warning settings; without one, a copy of the old entry is reset and
 * appended. The old list is only read.
 */
#include "sync/merge_catalogue.h"

#include <string>

#include "data/catalogue.h"
#include "data/overlay_files.h"
#include "platform/text.h"
#include "sync/service_requests.h"

namespace ks {
namespace {

std::u16string FileNameOf(const OverlayType& type) {
    return OverlayFileName(FieldView(type.Name), type.ID);
}

}  // namespace

void MergeCatalogue(const ItemList<OverlayType>* oldTypes, ItemList<OverlayType>* newTypes,
                    ProgressBar* progress) {
    const int n = ItemListCount(oldTypes);
    for (int j = 0; j < n; ++j) {
        // With four old types the bar shows 70, 77, 85 and 92: the division rounds down, and 100
        // is not reached here.
        if (progress != nullptr)
            progress->SetPosition(kMergeProgressStart + (kMergeProgressSpan * j) / n);
        const OverlayType& old = *ItemListAt(oldTypes, j);
        const std::u16string name = FileNameOf(old);
        OverlayType* match = nullptr;
        // The count is read afresh, so entries appended for earlier old types are searched too.
        for (int i = 0; i < ItemListCount(newTypes) && match == nullptr; ++i) {
            OverlayType* candidate = ItemListAt(newTypes, i);
            if (EqualsNoCase(FileNameOf(*candidate), name))
                match = candidate;
        }
        if (match != nullptr) {
            CopyWarningSettings(old, *match, kCopySpeedingWarning);
            continue;
        }
        // An overlay the service no longer offers stays as a local one.
        OverlayType local = old;
        ResetOverlayType(local, kResetServiceFields);
        ItemListAppend(newTypes, local);
    }
}

}  // namespace ks
