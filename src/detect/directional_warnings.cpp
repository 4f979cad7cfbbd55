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

int DirectionDifference(int first, int second) {
    const auto difference =
        static_cast<int>(std::llabs(static_cast<long long>(first) - second) % kFullCircle);
    return difference > kHalfCircle ? static_cast<int>(kFullCircle) - difference : difference;
}

namespace {

// The car drives parallel to the camera's direction but well to the side of the line through
// it: on a road beside the camera's. On a bend, or where the road swerves, the heading strays
// from the camera's direction; only where it does not is the distance from the line telling.
bool BesideItsLine(double distance, int headingOff, double wayOff) {
    const double crossTrack = distance * std::sin(DegreesToRadians(wayOff));
    return headingOff <= kParallelDegrees && crossTrack > kBesideLineMetres;
}

bool Along(const SearchResult& result, const GeoPoint& here, int heading,
           const ItemList<OverlayType>* types) {
    const int direction = PoiDirection(result.poi);
    const OverlayType* type = ItemListAt(types, result.poi.typeIndex);
    if (direction == kNoDirection || type == nullptr) {
        return true;
    }
    const double way = TrueBearing(here.x, here.y, OverlayUnitsToDegrees(result.poi.longitude),
                                   OverlayUnitsToDegrees(result.poi.latitude));
    const int headingOff = DirectionDifference(heading, direction);
    const double wayOff = AngleBetween(way, static_cast<double>(direction));
    const int tolerance = type->DetectionAngle + kBendAllowanceDegrees;
    if (headingOff > tolerance && wayOff > tolerance) {
        return false;
    }
    return !BesideItsLine(result.distance, headingOff, wayOff);
}

}  // namespace

void KeepAlongHeading(ItemList<SearchResult>* results, const GeoPoint& here, int heading,
                      const ItemList<OverlayType>* types) {
    int index = 0;
    while (index < ItemListCount(results)) {
        if (Along(*ItemListAt(results, index), here, heading, types)) {
            ++index;
        } else {
            ItemListRemoveAt(results, index);
        }
    }
}

}  // namespace ks
