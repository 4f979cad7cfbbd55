#include "detect/directional_warnings.h"

#include <cstdlib>

#include "data/catalogue.h"

namespace ks {

namespace {
constexpr long long kFullCircle = 360;
constexpr int kHalfCircle = 180;
}  // namespace

int DirectionDifference(int a, int b) {
    const auto difference =
        static_cast<int>(std::llabs(static_cast<long long>(a) - b) % kFullCircle);
    return difference > kHalfCircle ? kFullCircle - difference : difference;
}

void KeepAlongHeading(ItemList<SearchResult>* results, int heading,
                      const ItemList<OverlayType>* types) {
    int i = 0;
    while (i < ItemListCount(results)) {
        const SearchResult& result = *ItemListAt(results, i);
        const int direction = PoiDirection(result.poi);
        const OverlayType* type = ItemListAt(types, result.poi.typeIndex);
        const bool along = direction == kNoDirection || type == nullptr ||
                           DirectionDifference(heading, direction) <= type->DetectionAngle;
        if (along) {
            ++i;
        } else {
            ItemListRemoveAt(results, i);
        }
    }
}

}  // namespace ks
