#include "gpx.h"

#include <cmath>

#include "gpx_points.h"

namespace ks::track {
namespace {

constexpr double kKmhPerMetrePerSecond = 3.6;

// Why a point is unusable for a drive that refuses such points; empty when it is usable.
std::string Fault(const GpxPoint& p) {
    if (!p.hasLatLon) {
        return "a point without lat or lon";
    }
    if (!p.HasPosition()) {
        return "a point with a bad position: " + p.latText + "," + p.lonText;
    }
    if (!p.timeText.empty() && !p.time) {
        return "a bad time: " + p.timeText;
    }
    return {};
}

// The points with a usable position; false with the fault of the first other one when they are
// refused, else those are counted in rejected.
bool TakePoints(const std::vector<GpxPoint>& read, BadGpxPoints bad, GpxTrack& track, bool& timed,
                std::size_t& rejected, std::string& error) {
    track.points.reserve(track.points.size() + read.size());
    for (const GpxPoint& p : read) {
        if (bad == BadGpxPoints::kRefuse) {
            if (std::string fault = Fault(p); !fault.empty()) {
                error = std::move(fault);
                return false;
            }
        }
        if (!p.HasPosition()) {
            ++rejected;
            continue;
        }
        TrackPoint point;
        point.where = {*p.longitude, *p.latitude};
        if (p.time) {
            point.time = *p.time;
        } else {
            timed = false;
            point.recorded = false;
        }
        // A speed that overflows in km/h is no reading: the motion replayed stands in for it.
        if (p.speed && std::isfinite(*p.speed * kKmhPerMetrePerSecond)) {
            point.speedKmh = *p.speed * kKmhPerMetrePerSecond;
        }
        point.heading = p.course;
        track.points.push_back(point);
    }
    return true;
}

}  // namespace

bool ParseGpx(std::string_view xml, GpxTrack& track, std::string& error, BadGpxPoints bad) {
    track = {};
    GpxPoints read;
    if (!ReadGpxPoints(xml, read, error)) {
        return false;
    }
    bool timed = true;
    std::size_t rejected = 0;
    if (!TakePoints(read.track, bad, track, timed, rejected, error) ||
        (track.points.empty() && !TakePoints(read.route, bad, track, timed, rejected, error))) {
        track = {};
        return false;
    }
    if (track.points.empty()) {
        error = rejected > 0 ? "no point with a valid position" : "no track or route points";
        return false;
    }
    track.timed = timed;
    return true;
}

}  // namespace ks::track
