#pragma once
// A camera that watches one direction of travel is of no concern to a car driving the other way
// (the other carriageway, a crossing road): POIs whose record gives a direction stay among the
// search results only while the car's heading, or the way from the car to the POI, lies within
// their type's detection angle of it. The way counts because on a bend the heading turns to the
// camera's direction only on the way there.

#include "detect/geodesy.h"
#include "detect/poi_set.h"
#include "platform/item_list.h"

namespace ks {

struct OverlayType;

// Degrees between two compass directions, 0..180.
[[nodiscard]] int DirectionDifference(int a, int b);
// Removes, keeping the order, the results whose POI has a direction too far from both the
// heading and the way from here (degrees) to the POI.
void KeepAlongHeading(ItemList<SearchResult>* results, const GeoPoint& here, int heading,
                      const ItemList<OverlayType>* types);

}  // namespace ks
