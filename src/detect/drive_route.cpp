/*
 * Computes positions on a spherical earth and uses them to play a straight drive. At derives each
 * sample from the start point and the elapsed time alone, so times may be asked for in any order
 * and no error builds up.
 */
#include "detect/drive_route.h"

#include <algorithm>
#include <cmath>

#include "detect/geodesy.h"

namespace ks {

namespace {
constexpr double kKmhPerMetrePerSecond = 3.6;

int RoundedHeading(double degrees) {
    // The remainder follows rounding so that 359.6 becomes 0, not 360; -90 leaves -90 and becomes
    // 270 below.
    int h = static_cast<int>(std::lround(degrees)) % 360;
    return h < 0 ? h + 360 : h;
}
}  // namespace

void MoveAlong(double longitude, double latitude, double heading, double metres,
               double& outLongitude, double& outLatitude) {
    double phi1 = DegreesToRadians(latitude);
    double lambda1 = DegreesToRadians(longitude);
    double theta = DegreesToRadians(heading);
    double delta = metres / EarthRadius;
    double phi2 = std::asin(std::sin(phi1) * std::cos(delta) +
                            std::cos(phi1) * std::sin(delta) * std::cos(theta));
    double lambda2 = lambda1 + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1),
                                          std::cos(delta) - std::sin(phi1) * std::sin(phi2));
    outLatitude = RadiansToDegrees(phi2);
    outLongitude = RadiansToDegrees(lambda2);
    // Brings a step over the date line back into range: 179.9 plus 0.2 gives 180.1, then -179.9.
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
    // atan2 answers -180 to 180, so due west, -90, becomes 270.
    return b < 0.0 ? b + 360.0 : b;
}

// The cap of 4.0e6 seconds gives 4.0e9 ms, which still fits 32 unsigned bits; zero or negative
// seconds give a duration of 0.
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
    // At 90 km/h, 2000 ms gives 25 * 2 = 50 metres.
    double metres = speedKmh_ / kKmhPerMetrePerSecond * (static_cast<double>(t) / 1000.0);
    DriveSample s{};
    MoveAlong(longitude_, latitude_, heading_, metres, s.longitude, s.latitude);
    // The car still has its speed at exactly durationMs_ and stands at the end point afterwards.
    s.speed = ms > durationMs_ ? 0 : static_cast<int>(std::lround(speedKmh_));
    s.heading = RoundedHeading(heading_);
    return s;
}

}  // namespace ks
