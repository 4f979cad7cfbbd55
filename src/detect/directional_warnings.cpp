#include "detect/directional_warnings.h"

#include <cmath>
#include <cstdlib>

#include "data/catalogue.h"
#include "detect/drive_route.h"

namespace ks {

namespace {
constexpr long long kFullCircle = 360;
constexpr int kHalfCircle = 180;

}  // namespace

int DirectionDifference(int a, int b) {
    const auto difference =
        static_cast<int>(std::llabs(static_cast<long long>(a) - b) % kFullCircle);
    return difference > kHalfCircle ? static_cast<int>(kFullCircle) - difference : difference;
}

namespace {

bool Along(const SearchResult& result, const GeoPoint& here, int heading,
           const ItemList<OverlayType>* types) {
    const int direction = PoiDirection(result.poi);
    const OverlayType* type = ItemListAt(types, result.poi.typeIndex);
    if (direction == kNoDirection || type == nullptr) {
        return true;
    }
    const int tolerance = type->DetectionAngle + kBendAllowanceDegrees;
    if (DirectionDifference(heading, direction) <= tolerance) {
        return true;
    }
    const double way = TrueBearing(here.x, here.y, OverlayUnitsToDegrees(result.poi.longitude),
                                   OverlayUnitsToDegrees(result.poi.latitude));
    return DirectionDifference(static_cast<int>(std::lround(way)), direction) <= tolerance;
}

}  // namespace

void KeepAlongHeading(ItemList<SearchResult>* results, const GeoPoint& here, int heading,
                      const ItemList<OverlayType>* types) {
    int i = 0;
    while (i < ItemListCount(results)) {
        const bool along = Along(*ItemListAt(results, i), here, heading, types);
        if (along) {
            ++i;
        } else {
            ItemListRemoveAt(results, i);
        }
    }
}

}  // namespace ks
