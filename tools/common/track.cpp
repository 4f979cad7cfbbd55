#include "track.h"

#include <algorithm>
#include <cmath>

namespace ks::track {
namespace {

constexpr double kSecondsPerHour = 3600.0;
constexpr double kMetresPerKm = 1000.0;
// Length of the line drawn ahead for a straight drive.
constexpr double kStraightRouteMetres = 50000.0;

double Lerp(double a, double b, double f) {
    return a + (b - a) * f;
}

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
    standingHeading_.resize(points_.size(), 0.0);
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const TrackPoint& p = points_[i];
        if (p.heading) {
            standingHeading_[i] = *p.heading;
        } else if (i > 0 && points_[i - 1].fix && p.fix) {
            const TrackPoint& before = points_[i - 1];
            const bool moved = Interpolates(i - 1) && DistanceMetres(before.where, p.where) > 0;
            standingHeading_[i] =
                moved ? CourseDegrees(before.where, p.where) : standingHeading_[i - 1];
        }
    }
}

double TrackReplay::Duration() const {
    return points_.size() < 2 ? 0.0 : points_.back().time - points_.front().time;
}

// Whether the replay moves smoothly from point a to the next one.
bool TrackReplay::Interpolates(std::size_t a) const {
    const TrackPoint& from = points_[a];
    const TrackPoint& to = points_[a + 1];
    if (!from.fix || !to.fix) {
        return false;
    }
    return !from.recorded || !to.recorded || to.time - from.time <= kMaxInterpolatedGapSeconds;
}

Fix TrackReplay::Between(std::size_t index, double t) const {
    const TrackPoint& a = points_[index];
    const TrackPoint& b = points_[index + 1];
    const double span = b.time - a.time;
    const double f = span > 0 ? (t - a.time) / span : 0.0;
    Fix fix;
    fix.valid = true;
    fix.where = {Lerp(a.where.lon, b.where.lon, f), Lerp(a.where.lat, b.where.lat, f)};
    const double metres = DistanceMetres(a.where, b.where);
    if (a.speedKmh && b.speedKmh) {
        fix.speedKmh = Lerp(*a.speedKmh, *b.speedKmh, f);
    } else {
        fix.speedKmh = span > 0 ? metres / span * kSecondsPerHour / kMetresPerKm : 0.0;
    }
    if (a.heading && b.heading) {
        fix.heading = LerpAngle(*a.heading, *b.heading, f);
    } else if (metres > 0) {
        fix.heading = CourseDegrees(a.where, b.where);
    } else {
        fix.heading = standingHeading_[index];
    }
    return fix;
}

Fix TrackReplay::Standing(std::size_t index, double speedKmh) const {
    return {true, points_[index].where, speedKmh, standingHeading_[index]};
}

Fix TrackReplay::At(double elapsed) {
    if (points_.empty()) {
        return {};
    }
    const double duration = Duration();
    double t = std::max(0.0, elapsed);
    if (loop_ && duration > 0) {
        t = std::fmod(t, duration);
    }
    t += points_.front().time;
    auto next = std::upper_bound(points_.begin(), points_.end(), t,
                                 [](double v, const TrackPoint& p) { return v < p.time; });
    const auto index = static_cast<std::size_t>(next - points_.begin()) - 1;
    const TrackPoint& a = points_[index];
    if (!a.fix) {
        return {};
    }
    if (next == points_.end()) {
        // The recording has ended: the car stands at its last point.
        return Standing(index, 0.0);
    }
    if (Interpolates(index)) {
        return Between(index, t);
    }
    // A gap, or the fix is lost next: the last fix holds as long as a live one would.
    if (t - a.time >= kFixLifetimeSeconds) {
        return {};
    }
    return Standing(index, a.speedKmh.value_or(0.0));
}

std::vector<LonLat> TrackReplay::Route() const {
    std::vector<LonLat> route;
    route.reserve(points_.size());
    for (const TrackPoint& p : points_) {
        route.push_back(p.where);
    }
    return route;
}

bool LiveFixes::Take(const LiveReport& report) {
    if (!report.fix) {
        fix_.valid = false;
        return true;
    }
    if (report.time && lastTime_ && *report.time <= *lastTime_) {
        return false;
    }
    std::optional<double> seconds;
    if (fix_.valid && report.time && lastTime_ &&
        *report.time - *lastTime_ <= kMaxInterpolatedGapSeconds) {
        seconds = *report.time - *lastTime_;
    }
    const double metres = fix_.valid ? DistanceMetres(fix_.where, report.where) : 0.0;
    if (report.speedKmh) {
        fix_.speedKmh = *report.speedKmh;
    } else {
        fix_.speedKmh = seconds ? metres / *seconds * kSecondsPerHour / kMetresPerKm : 0.0;
    }
    if (report.heading) {
        fix_.heading = *report.heading;
    } else if (seconds && metres > 0) {
        fix_.heading = CourseDegrees(fix_.where, report.where);
    }
    fix_.where = report.where;
    fix_.valid = true;
    if (report.time) {
        lastTime_ = report.time;
    }
    return true;
}

std::size_t NormaliseTrack(std::vector<TrackPoint>& points) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (kept == 0 || points[i].time > points[kept - 1].time) {
            points[kept++] = points[i];
        }
    }
    const std::size_t dropped = points.size() - kept;
    points.resize(kept);
    return dropped;
}

void TimeTrackAtSpeed(std::vector<TrackPoint>& points, double speedKmh) {
    const double metresPerSecond = speedKmh * kMetresPerKm / kSecondsPerHour;
    double t = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0 && metresPerSecond > 0) {
            t += DistanceMetres(points[i - 1].where, points[i].where) / metresPerSecond;
        }
        points[i].time = t;
        points[i].recorded = false;
    }
}

}  // namespace ks::track
