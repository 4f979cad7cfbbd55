#include "sync/merge_catalogue.h"

#include <string>

#include "data/overlay_files.h"
#include "platform/text.h"
#include "sync/service_requests.h"

namespace ks {
namespace {

std::u16string FileNameOf(const OverlayType& type) {
    return OverlayFileName(FieldView(type.Name), type.ID);
}

void TakeUserSettings(const OverlayType& from, OverlayType& to) {
    to.Synchronize = from.Synchronize;
    to.Detect = from.Detect;
    to.DetectionAngle = from.DetectionAngle;
    for (int slot = 0; slot < kWarningSlotCount; ++slot) {
        to.GiveWarning[slot] = from.GiveWarning[slot];
        to.TimeWarning[slot] = from.TimeWarning[slot];
        CopyCut(to.SoundWarning[slot], FieldView(from.SoundWarning[slot]));
    }
    to.SectionTimeout = from.SectionTimeout;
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
        OverlayType* match = nullptr;
        for (int i = 0; i < ItemListCount(newTypes) && match == nullptr; ++i) {
            OverlayType* candidate = ItemListAt(newTypes, i);
            if (EqualsNoCase(FileNameOf(*candidate), name))
                match = candidate;
        }
        if (match != nullptr) {
            TakeUserSettings(old, *match);
            continue;
        }
        OverlayType local = old;
        local.CategoryID = kLocalCategoryID;
        local.RedLightCamera = 0;
        local.SpeedCamera = 0;
        local.SectionCamera = 0;
        local.SpeedLimit = 0;
        local.Described = 0;
        ItemListAppend(newTypes, local);
    }
}

}  // namespace ks
