/*
 * Pins down the arithmetic that detection rests on: distance and bearing between points in
 * degrees, and the conversions between metres, degrees, radians, micro-degrees and overlay units.
 * Distances are compared within a tolerance, while some conversions must match to the last bit or
 * truncate in one direction, since a unit more or less can move a POI across a limit.
 */
#include "detect/geodesy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace ks {
namespace {

TEST(Geodesy, DistancesAndBearings) {
    // A degree of longitude is not shortened for latitude in a bearing: 1 / cos52 is 1.624 degrees
    // east against 1 degree north, and atan(1.624) is 58.4 degrees, where the true direction is
    // nearly 45.
    const double cos52 = std::cos(52.0 * kPi / 180.0);
    struct Case {
        const char* legend;
        GeoPoint a, b;
        // An empty distance or bearing is not checked, so a case states only what it is about.
        std::optional<double> distance = std::nullopt;  // metres
        double tolerance = 0;                           // for the distance
        std::optional<double> bearing = std::nullopt;   // degrees
        double bearingTolerance = 1e-12;
    };
    const Case cases[] = {
        {.legend = "point to itself",
         .a = {7.5, 47.3},
         .b = {7.5, 47.3},
         .distance = 0.0,
         .bearing = 0.0},
        {.legend = "one degree along the equator",
         .a = {0, 0},
         .b = {1, 0},
         .distance = 111319.49,
         .tolerance = 0.005,
         .bearing = 90.0},
        {.legend = "across the 180th meridian",
         .a = {179.5, 0},
         .b = {-179.5, 0},
         .distance = 111319.49,
         .tolerance = 0.005},
        {.legend = "antipodes on the equator",
         .a = {0, 0},
         .b = {180, 0},
         .distance = EarthRadius * kPi,
         .tolerance = 1e-6,
         .bearing = 90.0},
        {.legend = "nearly antipodal",
         .a = {0, 0.0000001},
         .b = {180, -0.0000001},
         .distance = EarthRadius * kPi,
         .tolerance = 1.0},
        {.legend = "north", .a = {0, 0}, .b = {0, 1}, .bearing = 0.0},
        {.legend = "south", .a = {0, 0}, .b = {0, -1}, .bearing = 180.0},
        {.legend = "west", .a = {0, 0}, .b = {-1, 0}, .bearing = 270.0},
        {.legend = "north-west", .a = {0, 0}, .b = {-1, 1}, .bearing = 315.0},
        {.legend = "south-east", .a = {0, 0}, .b = {1, -1}, .bearing = 135.0},
        // Given to one decimal.
        {.legend = "plane bearing at 52 north",
         .a = {5, 52},
         .b = {5 + 1 / cos52, 53},
         .bearing = 58.4,
         .bearingTolerance = 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        double d = Distance(c.a, c.b);
        // Rounding can push the argument of an inverse sine or cosine just past 1, which gives
        // NaN; equal and antipodal points come closest to that.
        EXPECT_FALSE(std::isnan(d));
        EXPECT_GE(d, 0.0);
        if (c.distance) {
            EXPECT_NEAR(d, *c.distance, c.tolerance);
        }
        if (c.bearing) {
            double b = Bearing(c.a, c.b);
            EXPECT_NEAR(b, *c.bearing, c.bearingTolerance);
            EXPECT_GE(b, 0.0);
            EXPECT_LT(b, 360.0);
        }
    }
    // Symmetric in its two points.
    GeoPoint p{8.1, 47.2}, q{-3.9, 40.4};
    EXPECT_DOUBLE_EQ(Distance(p, q), Distance(q, p));
}

TEST(Geodesy, ConversionsKeepTheirOrderOfOperations) {
    // d / 360 * 2pi rounds differently from d * pi / 180 for some inputs; the products must be
    // formed in the documented order.
    for (double d : {1.0, 13.37, 47.123456, -122.5, 359.99}) {
        // EXPECT_EQ compares doubles exactly, so even a regrouping that is equal on paper fails
        // here.
        EXPECT_EQ(DegreesToRadians(d), d * (1.0 / 360.0) * 6.283185307179586) << d;
        EXPECT_EQ(RadiansToDegrees(d), d * 360.0 / 6.283185307179586) << d;
    }
    EXPECT_NEAR(MetresToLatitudeDegrees(2500.0), 0.0224579, 1e-7);
    // 0.0224579 degrees are 2245.79 units, and the fraction is cut off, not rounded.
    EXPECT_EQ(DegreesToOverlayUnits(MetresToLatitudeDegrees(2500.0)), 2245);
    EXPECT_EQ(MetresToLatitudeDegrees(-100.0), MetresToLatitudeDegrees(100.0));
    // The cosine of 60 degrees is one half, so the same metres span twice as many degrees of
    // longitude.
    EXPECT_NEAR(MetresToLongitudeDegrees(2500.0, 60.0), 2 * MetresToLatitudeDegrees(2500.0), 1e-12);
    EXPECT_EQ(MetresToLongitudeDegrees(2500.0, 0.0), MetresToLatitudeDegrees(2500.0));
    EXPECT_GE(MetresToLongitudeDegrees(-2500.0, 45.0), 0.0);

    struct Unit {
        std::int32_t micro;
        std::int32_t overlay;
    };
    // The division by ten truncates toward zero on both sides: -45 gives -4, not -5, and 9 gives
    // 0.
    for (Unit u : {Unit{-45, -4}, Unit{45, 4}, Unit{-123456789, -12345678}, Unit{9, 0}}) {
        EXPECT_EQ(MicroDegreesToOverlayUnits(u.micro), u.overlay) << u.micro;
    }
    EXPECT_EQ(DegreesToOverlayUnits(-0.000019), -1) << "truncates toward zero";
    EXPECT_DOUBLE_EQ(OverlayUnitsToDegrees(-12345678), -123.45678);
    EXPECT_DOUBLE_EQ(MicroDegreesToDegrees(47123456), 47.123456);
}

}  // namespace
}  // namespace ks
