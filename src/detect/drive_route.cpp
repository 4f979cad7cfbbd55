/*
 * Answers where the car is at a given millisecond of a drive, for a computed straight line or a
 * recorded track. The straight route projects its start point along a great circle anew for each
 * query, while the track looks up the leg around the asked time and interpolates on it. Both work
 * from fixed data and keep no position between calls, so times may be asked in any order.
 */
#include "detect/drive_route.h"

#include <algorithm>
#include <cmath>

#include "detect/geodesy.h"

namespace ks {

namespace {
constexpr double kKmhPerMetrePerSecond = 3.6;

// The remainder comes after rounding, so 359.6 rounds to 360 and becomes 0, and -1 becomes 359.
int RoundedHeading(double degrees) {
    int h = static_cast<int>(std::lround(degrees)) % 360;
    return h < 0 ? h + 360 : h;
}
}  // namespace

void MoveAlong(double longitude, double latitude, double heading, double metres,
               double& outLongitude, double& outLatitude) {
    double phi1 = DegreesToRadians(latitude);
    double lambda1 = DegreesToRadians(longitude);
    double theta = DegreesToRadians(heading);
    // Metres become an angle at the sphere's centre: about 111319.5 m is one degree, so heading 0
    // from latitude 50 ends at 51.
    double delta = metres / EarthRadius;
    double phi2 = std::asin(std::sin(phi1) * std::cos(delta) +
                            std::cos(phi1) * std::sin(delta) * std::cos(theta));
    double lambda2 = lambda1 + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1),
                                          std::cos(delta) - std::sin(phi1) * std::sin(phi2));
    outLatitude = RadiansToDegrees(phi2);
    outLongitude = RadiansToDegrees(lambda2);
    // The atan2 term is at most half a turn, so for a start within ±180 one correction is enough:
    // 180.5 becomes -179.5.
    if (outLongitude > 180.0) {
        outLongitude -= 360.0;
    } else if (outLongitude < -180.0) {
        outLongitude += 360.0;
    }
}

double TrueBearing(double lon1, double lat1, double lon2, double lat2) {
    double phi1 = DegreesToRadians(lat1);
    double phi2 = DegreesToRadians(lat2);
    double dl = DegreesToRadians(lon2 - lon1);
    double y = std::sin(dl) * std::cos(phi2);
    double x = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dl);
    double b = RadiansToDegrees(std::atan2(y, x));
    return b < 0.0 ? b + 360.0 : b;
}

StraightRoute::StraightRoute(double longitude, double latitude, double heading, double speedKmh,
                             double seconds)
    : longitude_(longitude),
      latitude_(latitude),
      heading_(heading),
      speedKmh_(speedKmh),
      durationMs_(seconds > 0 ? static_cast<std::uint32_t>(std::min(seconds, 4.0e6) * 1000.0) : 0) {
}

DriveSample StraightRoute::At(std::uint32_t ms) const {
    std::uint32_t t = std::min(ms, durationMs_);
    // The time is clamped first, so the distance stops growing at the end of the route.
    double metres = speedKmh_ / kKmhPerMetrePerSecond * (static_cast<double>(t) / 1000.0);
    DriveSample s{};
    MoveAlong(longitude_, latitude_, heading_, metres, s.longitude, s.latitude);
    s.speed = ms > durationMs_ ? 0 : static_cast<int>(std::lround(speedKmh_));
    s.heading = RoundedHeading(heading_);
    return s;
}

TrackRoute::TrackRoute(std::vector<TrackPoint> points) {
    for (const TrackPoint& p : points) {
        // Times must rise strictly, because At divides by the time between neighbouring points.
        if (points_.empty() || p.seconds > points_.back().seconds) {
            points_.push_back(p);
        }
    }
}

std::uint32_t TrackRoute::DurationMs() const {
    if (points_.size() < 2) {
        return 0;
    }
    double seconds = points_.back().seconds - points_.front().seconds;
    // The cap keeps the product at 4.0e9 or less, which still fits 32 unsigned bits.
    return static_cast<std::uint32_t>(std::min(seconds, 4.0e6) * 1000.0);
}

DriveSample TrackRoute::At(std::uint32_t ms) const {
    DriveSample s{};
    if (points_.empty()) {
        return s;
    }
    if (points_.size() == 1) {
        s.longitude = points_[0].longitude;
        s.latitude = points_[0].latitude;
        return s;
    }
    double t = points_.front().seconds + static_cast<double>(ms) / 1000.0;
    // Finds the first point strictly later than t, so a time exactly on an inner point belongs to
    // the leg that starts there. At the last point's time there is none, and the car already
    // stands.
    auto after = std::upper_bound(points_.begin(), points_.end(), t,
                                  [](double v, const TrackPoint& p) { return v < p.seconds; });
    bool beyond = after == points_.end();
    if (beyond) {
        --after;
    }
    if (after == points_.begin()) {
        ++after;
    }
    const TrackPoint& a = *(after - 1);
    const TrackPoint& b = *after;
    // With points at 10 s and 20 s, ms 4000 gives t = 14 and a share of 0.4.
    double share = beyond ? 1.0 : (t - a.seconds) / (b.seconds - a.seconds);
    s.longitude = a.longitude + (b.longitude - a.longitude) * share;
    s.latitude = a.latitude + (b.latitude - a.latitude) * share;
    double metres = Distance(GeoPoint{a.longitude, a.latitude}, GeoPoint{b.longitude, b.latitude});
    s.speed = beyond ? 0
                     : static_cast<int>(
                           std::lround(metres / (b.seconds - a.seconds) * kKmhPerMetrePerSecond));
    s.heading = RoundedHeading(TrueBearing(a.longitude, a.latitude, b.longitude, b.latitude));
    return s;
}

}  // namespace ks
