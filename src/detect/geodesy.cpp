#include "detect/geodesy.h"

#include <cmath>

namespace ks {

// The products are formed in the order given here on purpose: the warnings' distances and
// angles are compared against thresholds, and a different rounding would move them.

double DegreesToRadians(double degrees) {
    return degrees * kOne360th * kTwoPi;
}

double RadiansToDegrees(double radians) {
    return radians * 360.0 / kTwoPi;
}

double Distance(const GeoPoint& a, const GeoPoint& b) {
    double dlon = std::fabs(DegreesToRadians(a.x) - DegreesToRadians(b.x));
    if (dlon > kPi) {
        dlon = kTwoPi - dlon;  // the shorter way, across the 180th meridian
    }
    double dlat = DegreesToRadians(a.y) - DegreesToRadians(b.y);
    double sinLat = std::sin(std::fabs(dlat) * 0.5);
    double sinLon = std::sin(dlon * 0.5);
    double h = sinLat * sinLat +
               sinLon * sinLon * std::cos(DegreesToRadians(b.y)) * std::cos(DegreesToRadians(a.y));
    double q = std::sqrt(h);
    if (q > 1.0) {
        q = 1.0;  // rounding must not push asin out of its domain
    }
    return std::asin(q) * EarthRadius * 2.0;
}

double Bearing(const GeoPoint& a, const GeoPoint& b) {
    if (b.x == a.x) {
        return b.y >= a.y ? 0.0 : 180.0;
    }
    double h = RadiansToDegrees(std::atan((b.y - a.y) / (b.x - a.x)));
    return b.x > a.x ? std::fabs(h - 90.0) : std::fabs(h - 90.0) + 180.0;
}

double AngleBetween(double first, double second) {
    const double off = std::fmod(std::fabs(first - second), 360.0);
    return off > 180.0 ? 360.0 - off : off;
}

double MetresToLatitudeDegrees(double metres) {
    double degrees = metres * 360.0 / (EarthRadius * kTwoPi);
    return degrees >= 0 ? degrees : -degrees;
}

double MetresToLongitudeDegrees(double metres, double latitude) {
    double c = std::cos(DegreesToRadians(latitude));
    double degrees = metres * 360.0 / (c * EarthRadius * kTwoPi);
    return degrees >= 0 ? degrees : -degrees;
}

}  // namespace ks
