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

bool IsListedServiceType(const OverlayType& type) {
    return type.ID > 0 && type.CategoryID >= 0;
}

}  // namespace

void MergeCatalogue(const ItemList<OverlayType>* oldTypes, ItemList<OverlayType>* newTypes,
                    ProgressBar* progress) {
    const int n = ItemListCount(oldTypes);
    for (int j = 0; j < n; ++j) {
        if (progress != nullptr)
            progress->SetPosition(kMergeProgressStart + (kMergeProgressSpan * j) / n);
        const OverlayType& old = *ItemListAt(oldTypes, j);
        const std::u16string name = FileNameOf(old);
        // The service never takes over an own or local overlay's file (its types of that name
        // are refused when they come).
        OverlayType* match = nullptr;
        for (int i = 0; i < ItemListCount(newTypes) && match == nullptr && old.ID > 0; ++i) {
            OverlayType* candidate = ItemListAt(newTypes, i);
            if (EqualsNoCase(FileNameOf(*candidate), name))
                match = candidate;
        }
        if (match != nullptr) {
            CopyWarningSettings(old, *match, kCopySpeedingWarning);
            continue;
        }
        // The user's own and local overlays are the user's through and through (a speed limit
        // set for them included); an overlay the service no longer offers stays as a local one
        // without what the service had said of it.
        OverlayType local = old;
        if (IsListedServiceType(old))
            ResetOverlayType(local, kResetServiceFields);
        ItemListAppend(newTypes, local);
    }
}

}  // namespace ks
