#pragma once
// Just enough spherical geometry to move a car and derive its speed and heading.

namespace ks::track {

struct LonLat {
    double lon = 0;  // degrees, east positive
    double lat = 0;  // degrees, north positive
};

inline constexpr double kEarthRadiusMetres = 6378137.0;

// Great-circle distance in metres.
double DistanceMetres(LonLat a, LonLat b);
// True initial course from a to b, degrees clockwise from north in [0, 360).
double CourseDegrees(LonLat a, LonLat b);
// The point reached from start after metres along the great circle leaving on course.
LonLat Destination(LonLat start, double courseDegrees, double metres);

}  // namespace ks::track
