#pragma once
// A camera that watches one direction of travel is of no concern to a car driving the other way
// (the other carriageway, a crossing road) nor to one on a road beside it: POIs whose record
// gives a direction stay among the search results only while the car's heading, or the way from
// the car to the POI, lies within their type's detection angle of it, widened by a bend
// allowance, and while the car does not drive parallel to it well to the side of its line. On a
// winding road the heading turns to the camera's direction only on the way there; the way to the
// camera lies between.

#include "detect/geodesy.h"
#include "detect/poi_set.h"
#include "platform/item_list.h"

namespace ks {

struct OverlayType;

// Measured on recorded drives: 15 more than the usual 25 keeps every camera past a bend, and
// a camera facing the car is still 140 degrees or more away.
inline constexpr int kBendAllowanceDegrees = 15;
// A car whose heading is this near the camera's direction and whose way passes the camera
// farther than kBesideLineMetres to the side drives on a road beside the camera's. Measured on
// recorded drives: a wider angle or a nearer line costs real cameras their lead on roads that
// swerve before the camera, with no way to tell them from a road beside it.
inline constexpr int kParallelDegrees = 2;
inline constexpr double kBesideLineMetres = 30.0;

// Degrees between two compass directions, 0..180.
[[nodiscard]] int DirectionDifference(int a, int b);
// Removes, keeping the order, the results whose POI has a direction too far from both the
// heading and the way from here (degrees) to the POI.
void KeepAlongHeading(ItemList<SearchResult>* results, const GeoPoint& here, int heading,
                      const ItemList<OverlayType>* types);

}  // namespace ks
