#pragma once
// Reading a GPX file into track points: the track points of every track and segment in order,
// else the route points. GPX 1.0's <speed> (m/s) and <course> are taken when present.

#include <string>
#include <string_view>
#include <vector>

#include "track.h"

namespace ks::navsim {

struct GpxTrack {
    std::vector<TrackPoint> points;
    bool timed = false;  // every point carried a valid <time>
};

// False with a message in error when the text is not GPX or holds no usable point.
bool ParseGpx(std::string_view xml, GpxTrack& track, std::string& error);

}  // namespace ks::navsim
