#include "geo.h"

#include <cmath>
#include <numbers>

namespace ks::track {
namespace {

constexpr double kRadPerDeg = std::numbers::pi / 180.0;

double Normalise360(double degrees) {
    double d = std::fmod(degrees, 360.0);
    if (d < 0) {
        d += 360.0;
    }
    return d >= 360.0 ? 0.0 : d;
}

}  // namespace

double DistanceMetres(LonLat a, LonLat b) {
    const double lat1 = a.lat * kRadPerDeg;
    const double lat2 = b.lat * kRadPerDeg;
    const double dLat = lat2 - lat1;
    const double dLon = (b.lon - a.lon) * kRadPerDeg;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * kEarthRadiusMetres * std::asin(std::sqrt(std::fmin(1.0, h)));
}

double CourseDegrees(LonLat a, LonLat b) {
    const double lat1 = a.lat * kRadPerDeg;
    const double lat2 = b.lat * kRadPerDeg;
    const double dLon = (b.lon - a.lon) * kRadPerDeg;
    const double y = std::sin(dLon) * std::cos(lat2);
    const double x =
        std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dLon);
    return Normalise360(std::atan2(y, x) / kRadPerDeg);
}

LonLat Destination(LonLat start, double courseDegrees, double metres) {
    const double delta = metres / kEarthRadiusMetres;
    const double theta = courseDegrees * kRadPerDeg;
    const double lat1 = start.lat * kRadPerDeg;
    const double lon1 = start.lon * kRadPerDeg;
    const double lat2 = std::asin(std::sin(lat1) * std::cos(delta) +
                                  std::cos(lat1) * std::sin(delta) * std::cos(theta));
    const double lon2 = lon1 + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(lat1),
                                          std::cos(delta) - std::sin(lat1) * std::sin(lat2));
    double lon = lon2 / kRadPerDeg;
    lon = std::fmod(lon + 540.0, 360.0) - 180.0;
    return {lon, lat2 / kRadPerDeg};
}

}  // namespace ks::track
