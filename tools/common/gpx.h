#pragma once
// Reading a GPX file into track points: the track points of every track and segment in order,
// else the route points. GPX 1.0's <speed> (m/s) and <course> are taken when present (gpsbabel
// writes them there; its GPX 1.1 leaves them out).

#include <string>
#include <string_view>
#include <vector>

#include "track.h"

namespace ks::track {

struct GpxTrack {
    // A point without a <time> has time 0 and is marked planned (not recorded).
    std::vector<TrackPoint> points;
    bool timed = false;  // every point carried a valid <time>
};

enum class BadGpxPoints {
    kSkip,    // a replay of a recording with a glitch still plays
    kRefuse,  // a drive is only as good as its worst point: the whole file fails
};

// False with a message in error when the text is not GPX or holds no usable point, or, with
// kRefuse, when a point lacks a position or has one (or a time) that is not valid.
bool ParseGpx(std::string_view xml, GpxTrack& track, std::string& error,
              BadGpxPoints bad = BadGpxPoints::kSkip);

}  // namespace ks::track
