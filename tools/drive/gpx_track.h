#pragma once
// GPX tracks as drive routes: the track points (or, without a track, the route points) with
// their times.

#include <string>
#include <string_view>
#include <vector>

#include "detect/drive_route.h"

namespace ks {

// Reads the points of a GPX document. Points without a time come one second after the point
// before them. False, with a reason, when the text is not GPX or holds no point.
bool ParseGpxTrack(std::string_view text, std::vector<TrackPoint>& points, std::string& error);

}  // namespace ks
