/*
 * Turns seconds of drive time into a position, speed and heading, either along a straight line at
 * constant speed or by interpolating a recorded track. The replay needs its points sorted by time
 * with no two times equal; its constructor sees to that once, and later calls only read them. A
 * track without times must get them from TimeTrackAtSpeed before the replay is built, as points
 * that share a time are dropped there.
 */
#include "track.h"

#include <algorithm>
#include <cmath>

namespace ks::navsim {
namespace {

constexpr double kSecondsPerHour = 3600.0;
constexpr double kMetresPerKm = 1000.0;
// Length of the line drawn ahead for a straight drive.
constexpr double kStraightRouteMetres = 50000.0;

double Lerp(double a, double b, double f) {
    return a + (b - a) * f;
}

// Turns the short way round: from 350 to 10 at f = 0.5, d is 20 and the result 0, not 180. Adding
// 540 keeps the argument of fmod from going negative for headings between 0 and 360.
double LerpAngle(double a, double b, double f) {
    double d = std::fmod(b - a + 540.0, 360.0) - 180.0;
    double r = std::fmod(a + d * f + 360.0, 360.0);
    return r >= 360.0 ? 0.0 : r;
}

}  // namespace

StraightDrive::StraightDrive(LonLat start, double heading, double speedKmh)
    : start_(start), heading_(heading), speedKmh_(speedKmh) {}

Fix StraightDrive::At(double elapsed) {
    const double metres = speedKmh_ * kMetresPerKm / kSecondsPerHour * std::max(0.0, elapsed);
    return {true, Destination(start_, heading_, metres), speedKmh_, heading_};
}

std::vector<LonLat> StraightDrive::Route() const {
    return {start_, Destination(start_, heading_, kStraightRouteMetres)};
}

TrackReplay::TrackReplay(std::vector<TrackPoint> points, bool loop)
    : points_(std::move(points)), loop_(loop) {
    NormaliseTrack(points_);
}

double TrackReplay::Duration() const {
    return points_.size() < 2 ? 0.0 : points_.back().time - points_.front().time;
}

Fix TrackReplay::At(double elapsed) {
    if (points_.empty()) {
        return {};
    }
    const double duration = Duration();
    double t = std::max(0.0, elapsed);
    if (loop_ && duration > 0) {
        // An elapsed time of exactly one duration gives 0, so a looping replay is back at its
        // first point and never reaches the branch for the end.
        t = std::fmod(t, duration);
    }
    t += points_.front().time;
    if (points_.size() == 1 || t >= points_.back().time) {
        const TrackPoint& last = points_.back();
        double heading = last.heading.value_or(0.0);
        if (!last.heading && points_.size() >= 2) {
            heading = CourseDegrees(points_[points_.size() - 2].where, last.where);
        }
        // The recording has ended: the car stands at its last point.
        return {true, last.where, 0.0, heading};
    }
    // Here t is at least the first time and below the last, so the first later point is neither
    // begin() nor end(), and next - 1 is valid.
    auto next = std::upper_bound(points_.begin(), points_.end(), t,
                                 [](double v, const TrackPoint& p) { return v < p.time; });
    const TrackPoint& b = *next;
    const TrackPoint& a = *(next - 1);
    const double span = b.time - a.time;
    const double f = span > 0 ? (t - a.time) / span : 0.0;
    Fix fix;
    fix.valid = true;
    fix.where = {Lerp(a.where.lon, b.where.lon, f), Lerp(a.where.lat, b.where.lat, f)};
    const double metres = DistanceMetres(a.where, b.where);
    if (a.speedKmh && b.speedKmh) {
        fix.speedKmh = Lerp(*a.speedKmh, *b.speedKmh, f);
    } else {
        // 50 m covered in 2 s gives 90 km/h.
        fix.speedKmh = span > 0 ? metres / span * kSecondsPerHour / kMetresPerKm : 0.0;
    }
    if (a.heading && b.heading) {
        fix.heading = LerpAngle(*a.heading, *b.heading, f);
    } else if (metres > 0) {
        fix.heading = CourseDegrees(a.where, b.where);
    } else {
        fix.heading = a.heading.value_or(0.0);
    }
    return fix;
}

std::vector<LonLat> TrackReplay::Route() const {
    std::vector<LonLat> route;
    route.reserve(points_.size());
    for (const TrackPoint& p : points_) {
        route.push_back(p.where);
    }
    return route;
}

void NormaliseTrack(std::vector<TrackPoint>& points) {
    std::stable_sort(points.begin(), points.end(),
                     [](const TrackPoint& a, const TrackPoint& b) { return a.time < b.time; });
    // unique keeps the first of each run, which after the stable sort is the one that came first
    // in the input.
    points.erase(
        std::unique(points.begin(), points.end(),
                    [](const TrackPoint& a, const TrackPoint& b) { return a.time == b.time; }),
        points.end());
}

// At 36 km/h (10 m/s), points 100 m apart get the times 0, 10 and 20. A speed of zero or less
// leaves every time at 0.
void TimeTrackAtSpeed(std::vector<TrackPoint>& points, double speedKmh) {
    const double metresPerSecond = speedKmh * kMetresPerKm / kSecondsPerHour;
    double t = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0 && metresPerSecond > 0) {
            t += DistanceMetres(points[i - 1].where, points[i].where) / metresPerSecond;
        }
        points[i].time = t;
    }
}

}  // namespace ks::navsim
