#pragma once
// Pure functions on coordinates. Units: micro-degree (int, 1e-6 degree, the navigator's
// positions), overlay unit (int, 1e-5 degree, POIs and search boxes), degree (double).

#include <cstdint>

namespace ks {

struct GeoPoint {
    double x;  // longitude in degrees, east positive
    double y;  // latitude in degrees, north positive
};

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kOne360th = 1.0 / 360.0;
inline constexpr double EarthRadius = 6378137.0;

[[nodiscard]] double DegreesToRadians(double degrees);
[[nodiscard]] double RadiansToDegrees(double radians);
// Haversine distance in metres on a sphere of EarthRadius; never negative, never NaN.
[[nodiscard]] double Distance(const GeoPoint& a, const GeoPoint& b);
// Plane bearing from a to b on raw degree differences, 0 north, clockwise, in [0, 360).
[[nodiscard]] double Bearing(const GeoPoint& a, const GeoPoint& b);
// Degrees between two compass directions, 0..180, whatever turns either includes.
[[nodiscard]] double AngleBetween(double first, double second);
[[nodiscard]] double MetresToLatitudeDegrees(double metres);
[[nodiscard]] double MetresToLongitudeDegrees(double metres, double latitude);

inline double MicroDegreesToDegrees(std::int32_t v) {
    return static_cast<double>(v) * 1e-6;
}
inline double OverlayUnitsToDegrees(std::int32_t v) {
    return static_cast<double>(v) * 1e-5;
}
// Integer division truncates toward zero, as the conversion must.
inline std::int32_t MicroDegreesToOverlayUnits(std::int32_t v) {
    return v / 10;
}
inline std::int32_t DegreesToOverlayUnits(double degrees) {
    return static_cast<std::int32_t>(degrees * 100000.0);
}

}  // namespace ks
