#pragma once
// A camera that watches one direction of travel is of no concern to a car driving the other way
// (the other carriageway, a crossing road): POIs whose record gives a direction stay among the
// search results only while the car's heading lies within their type's detection angle of it.

#include "detect/poi_set.h"
#include "platform/item_list.h"

namespace ks {

struct OverlayType;

// Degrees between two compass directions, 0..180.
[[nodiscard]] int DirectionDifference(int a, int b);
// Removes, keeping the order, the results whose POI has a direction too far from the heading.
void KeepAlongHeading(ItemList<SearchResult>* results, int heading,
                      const ItemList<OverlayType>* types);

}  // namespace ks
