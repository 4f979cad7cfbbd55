#include "detect/geodesy.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ks {
namespace {

TEST(Geodesy, DistancesAndBearings) {
    const double cos52 = std::cos(52.0 * kPi / 180.0);
    struct Case {
        const char* legend;
        GeoPoint a, b;
        double distance;   // metres; negative: not checked
        double tolerance;  // for the distance
        double bearing;    // degrees; negative: not checked
    };
    const Case cases[] = {
        {"point to itself", {7.5, 47.3}, {7.5, 47.3}, 0.0, 0.0, 0.0},
        {"one degree along the equator", {0, 0}, {1, 0}, 111319.49, 0.005, 90.0},
        {"across the 180th meridian", {179.5, 0}, {-179.5, 0}, 111319.49, 0.005, -1},
        {"antipodes on the equator", {0, 0}, {180, 0}, EarthRadius * kPi, 1e-6, 90.0},
        {"nearly antipodal", {0, 0.0000001}, {180, -0.0000001}, EarthRadius * kPi, 1.0, -1},
        {"north", {0, 0}, {0, 1}, -1, 0, 0.0},
        {"south", {0, 0}, {0, -1}, -1, 0, 180.0},
        {"west", {0, 0}, {-1, 0}, -1, 0, 270.0},
        {"north-west", {0, 0}, {-1, 1}, -1, 0, 315.0},
        {"south-east", {0, 0}, {1, -1}, -1, 0, 135.0},
        {"plane bearing at 52 north", {5, 52}, {5 + 1 / cos52, 53}, -1, 0, 58.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        double d = Distance(c.a, c.b);
        EXPECT_FALSE(std::isnan(d));
        EXPECT_GE(d, 0.0);
        if (c.distance >= 0) {
            EXPECT_NEAR(d, c.distance, c.tolerance);
        }
        if (c.bearing >= 0) {
            double b = Bearing(c.a, c.b);
            // The 52-degree case is given to one decimal; the others are exact.
            EXPECT_NEAR(b, c.bearing, c.bearing == 58.4 ? 0.05 : 1e-12);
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
        EXPECT_EQ(DegreesToRadians(d), d * (1.0 / 360.0) * 6.283185307179586) << d;
        EXPECT_EQ(RadiansToDegrees(d), d * 360.0 / 6.283185307179586) << d;
    }
    EXPECT_NEAR(MetresToLatitudeDegrees(2500.0), 0.0224579, 1e-7);
    EXPECT_EQ(DegreesToOverlayUnits(MetresToLatitudeDegrees(2500.0)), 2245);
    EXPECT_EQ(MetresToLatitudeDegrees(-100.0), MetresToLatitudeDegrees(100.0));
    EXPECT_NEAR(MetresToLongitudeDegrees(2500.0, 60.0), 2 * MetresToLatitudeDegrees(2500.0), 1e-12);
    EXPECT_EQ(MetresToLongitudeDegrees(2500.0, 0.0), MetresToLatitudeDegrees(2500.0));
    EXPECT_GE(MetresToLongitudeDegrees(-2500.0, 45.0), 0.0);

    struct Unit {
        std::int32_t micro;
        std::int32_t overlay;
    };
    for (Unit u : {Unit{-45, -4}, Unit{45, 4}, Unit{-123456789, -12345678}, Unit{9, 0}}) {
        EXPECT_EQ(MicroDegreesToOverlayUnits(u.micro), u.overlay) << u.micro;
    }
    EXPECT_EQ(DegreesToOverlayUnits(-0.000019), -1) << "truncates toward zero";
    EXPECT_DOUBLE_EQ(OverlayUnitsToDegrees(-12345678), -123.45678);
    EXPECT_DOUBLE_EQ(MicroDegreesToDegrees(47123456), 47.123456);
}

}  // namespace
}  // namespace ks
