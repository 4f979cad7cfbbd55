/*
 * Turns GPX text into track points for replay. ParseGpx first has the XML read into raw points,
 * then TakePoints converts the track points, and the route points as well if no track point was
 * usable. Both passes add to one rejected count and can clear one timed flag.
 */
#include "gpx.h"

#include "gpx_points.h"

namespace ks::navsim {
namespace {

constexpr double kKmhPerMetrePerSecond = 3.6;

// Points without a usable position are skipped: a recording with a glitch still plays.
std::size_t TakePoints(const std::vector<GpxPoint>& read, GpxTrack& track, bool& timed) {
    std::size_t rejected = 0;
    for (const GpxPoint& p : read) {
        if (!p.HasPosition()) {
            ++rejected;
            continue;
        }
        TrackPoint point;
        point.where = {*p.longitude, *p.latitude};
        if (p.time) {
            point.time = *p.time;
        } else {
            // One kept point without a time makes the whole track untimed; a skipped point has no
            // say.
            timed = false;
        }
        if (p.speed) {
            // GPX speed is in m/s: 10 becomes 36 km/h.
            point.speedKmh = *p.speed * kKmhPerMetrePerSecond;
        }
        point.heading = p.course;
        track.points.push_back(point);
    }
    return rejected;
}

}  // namespace

bool ParseGpx(std::string_view xml, GpxTrack& track, std::string& error) {
    track = {};
    GpxPoints read;
    if (!ReadGpxPoints(xml, read, error)) {
        return false;
    }
    bool timed = true;
    std::size_t rejected = TakePoints(read.track, track, timed);
    if (track.points.empty()) {
        rejected += TakePoints(read.route, track, timed);
    }
    if (track.points.empty()) {
        error = rejected > 0 ? "no point with a valid position" : "no track or route points";
        return false;
    }
    track.timed = timed;
    return true;
}

}  // namespace ks::navsim
