#include "gpx_track.h"

#include "gpx_points.h"

namespace ks {

bool ParseGpxTrack(std::string_view text, std::vector<TrackPoint>& points, std::string& error) {
    points.clear();
    GpxPoints read;
    if (!ReadGpxPoints(text, read, error)) {
        return false;
    }
    // A drive is only as good as its worst point: a broken one fails the whole file rather than
    // leaving a jump in the route.
    const std::vector<GpxPoint>& nodes = read.track.empty() ? read.route : read.track;
    double first = 0.0;
    for (const GpxPoint& pt : nodes) {
        if (!pt.hasLatLon) {
            error = "a point without lat or lon";
            return false;
        }
        if (!pt.HasPosition()) {
            error = "a point with a bad position: " + pt.latText + "," + pt.lonText;
            return false;
        }
        if (!pt.timeText.empty() && !pt.time) {
            error = "a bad time: " + pt.timeText;
            return false;
        }
        double t = pt.time ? *pt.time : points.empty() ? 0.0 : points.back().seconds + first + 1.0;
        if (points.empty()) {
            first = t;
        }
        points.push_back(TrackPoint{*pt.longitude, *pt.latitude, t - first});
    }
    if (points.empty()) {
        error = "no track or route points";
        return false;
    }
    return true;
}

}  // namespace ks
