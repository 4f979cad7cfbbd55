#include <gtest/gtest.h>

#include "detect/drive_route.h"
#include "detect/geodesy.h"
#include "drive_track.h"

namespace ks {
namespace {

TEST(ReadDriveTrack, ReadsTrackPointsAndRejectsWhatIsNotATrack) {
    std::vector<track::TrackPoint> points;
    std::string error;
    ASSERT_TRUE(ReadDriveTrack(R"(<gpx><trk><trkseg>
        <trkpt lat="47.4" lon="8.5"><time>2026-12-22T04:30:00Z</time></trkpt>
        <trkpt lat="47.41" lon="8.5"><time>2026-12-22T04:30:10Z</time></trkpt>
        <trkpt lat="47.42" lon="8.5"/>
      </trkseg></trk></gpx>)",
                               points, error))
        << error;
    ASSERT_EQ(points.size(), 3u);
    constexpr double kDecember22At0430 = 1797913800.0;
    EXPECT_DOUBLE_EQ(points[0].time, kDecember22At0430);
    EXPECT_DOUBLE_EQ(points[1].time, kDecember22At0430 + 10);
    EXPECT_DOUBLE_EQ(points[2].time, kDecember22At0430 + 11);  // a second after the one before
    EXPECT_FALSE(points[2].recorded);
    EXPECT_DOUBLE_EQ(points[1].where.lat, 47.41);

    ASSERT_TRUE(ReadDriveTrack(R"(<gpx><rte><rtept lat="1" lon="2"/></rte></gpx>)", points, error));
    EXPECT_EQ(points.size(), 1u);

    const char* bad[] = {
        "<gpx></gpx>",
        R"(<gpx><trk><trkseg><trkpt lat="95" lon="8"/></trkseg></trk></gpx>)",
        R"(<gpx><trk><trkseg><trkpt lat="x" lon="8"/></trkseg></trk></gpx>)",
        R"(<gpx><trk><trkseg><trkpt lon="8"/></trkseg></trk></gpx>)",
        R"(<gpx><trk><trkseg><trkpt lat="1" lon="8"><time>yesterday</time></trkpt></trkseg></trk></gpx>)",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ReadDriveTrack(text, points, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(TrackRoute, InterpolatesAndTakesSpeedAndHeadingFromTheLeg) {
    // 500 m east in 20 s (90 km/h), then 10 s standing, then north.
    double lon1, lat1, lat2, lon2;
    MoveAlong(8.5, 47.4, 90, 500, lon1, lat1);
    MoveAlong(lon1, lat1, 0, 100, lon2, lat2);
    TrackRoute route({{8.5, 47.4, 0}, {lon1, lat1, 20}, {lon1, lat1, 30}, {lon2, lat2, 40}});
    EXPECT_EQ(route.DurationMs(), 40000u);
    DriveSample s = route.At(10000);
    EXPECT_EQ(s.speed, 90);
    EXPECT_EQ(s.heading, 90);
    EXPECT_NEAR(Distance({8.5, 47.4}, {s.longitude, s.latitude}), 250, 1);
    EXPECT_EQ(route.At(25000).speed, 0);
    EXPECT_EQ(route.At(35000).heading, 0);
    EXPECT_EQ(route.At(35000).speed, 36);
    EXPECT_EQ(route.At(99000).speed, 0);  // after the end the car stands at the last point
    EXPECT_NEAR(route.At(99000).latitude, lat2, 1e-9);

    StraightRoute straight(8.5, 47.4, 0, 72, 60);
    DriveSample t = straight.At(30000);
    EXPECT_NEAR(Distance({8.5, 47.4}, {t.longitude, t.latitude}), 600, 0.01);
    EXPECT_EQ(t.speed, 72);
    EXPECT_EQ(straight.At(61000).speed, 0);
}

}  // namespace
}  // namespace ks
