/*
 * Checks the path from a recorded GPS track to what the navigator reports during a simulated
 * drive. GPX text is parsed into timed points, routes turn points into a position, speed and
 * heading at a moment, and a drive session in virtual time passes such fixes to a scripted
 * navigator model. Track points carry absolute seconds, while routes are asked in milliseconds
 * since their first point. The tests share no state.
 */
#include <gtest/gtest.h>

#include "detect/drive_route.h"
#include "detect/geodesy.h"
#include "drive_test_support.h"
#include "drive_track.h"
#include "navlink/scripted_navigator.h"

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
    // Unix seconds of 04:30:00 UTC, the first point's time; the later points are checked as
    // offsets from it.
    constexpr double kDecember22At0430 = 1797913800.0;
    EXPECT_DOUBLE_EQ(points[0].time, kDecember22At0430);
    EXPECT_DOUBLE_EQ(points[1].time, kDecember22At0430 + 10);
    EXPECT_DOUBLE_EQ(points[2].time, kDecember22At0430 + 11);  // a second after the one before
    EXPECT_FALSE(points[2].recorded);
    EXPECT_DOUBLE_EQ(points[1].where.lat, 47.41);

    // Route points count as a track too. The vector still holds three points here, so a size of 1
    // shows that reading replaces them instead of appending.
    ASSERT_TRUE(ReadDriveTrack(R"(<gpx><rte><rtept lat="1" lon="2"/></rte></gpx>)", points, error));
    EXPECT_EQ(points.size(), 1u);

    // In order: no points, a latitude beyond 90, one that is no number, one left out, and an
    // unreadable time.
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
    // Half of the 20 s leg has passed, so the car is 250 m along its 500 m.
    EXPECT_NEAR(Distance({8.5, 47.4}, {s.longitude, s.latitude}), 250, 1);
    EXPECT_EQ(route.At(25000).speed, 0);
    EXPECT_EQ(route.At(35000).heading, 0);
    // 100 m in 10 s is 10 m/s, or 36 km/h.
    EXPECT_EQ(route.At(35000).speed, 36);
    EXPECT_EQ(route.At(99000).speed, 0);  // after the end the car stands at the last point
    EXPECT_NEAR(route.At(99000).latitude, lat2, 1e-9);

    StraightRoute straight(8.5, 47.4, 0, 72, 60);
    DriveSample t = straight.At(30000);
    EXPECT_NEAR(Distance({8.5, 47.4}, {t.longitude, t.latitude}), 600, 0.01);
    EXPECT_EQ(t.speed, 72);
    EXPECT_EQ(straight.At(61000).speed, 0);
}

// Longitude stays at 8.5, so legs between fixes of rising latitude run due north. A speed or
// heading left out makes the route work it out from the leg.
track::TrackPoint Fix(double time, double lat, std::optional<double> kmh = std::nullopt,
                      std::optional<double> heading = std::nullopt) {
    track::TrackPoint p;
    p.time = time;
    p.where = {8.5, lat};
    p.speedKmh = kmh;
    p.heading = heading;
    return p;
}

// The navigator answers what the receiver had, in the whole km/h and degrees it reports: the
// fixes' own speed and course, and no position across a gap instead of a drive along the line.
TEST(TrackDrive, AnswersTheReceiversFixesAndNoPositionInAGap) {
    constexpr double kStart = 1797933600.0;
    const TrackDrive route({Fix(kStart, 47.4, 72.4, 359.6), Fix(kStart + 1, 47.4002, 72.4, 359.6),
                            Fix(kStart + 2, 47.4004, 72.4, 359.6), Fix(kStart + 3, 47.4006),
                            Fix(kStart + 10, 47.4020, 50.0, 10.0)});
    EXPECT_EQ(route.DurationMs(), 10000u);
    const DriveFix own = route.FixAt(500);
    ASSERT_TRUE(own.fix);
    EXPECT_EQ(own.sample.speed, 72);
    // 359.6 rounds to 360, which must wrap to 0.
    EXPECT_EQ(own.sample.heading, 0);
    EXPECT_NEAR(own.sample.latitude, 47.4001, 1e-9);
    // The fix at 3 s has no speed of its own, so the leg decides: 0.0002 degrees of latitude is
    // about 22.2 m in 1 s, or 80 km/h.
    EXPECT_EQ(route.FixAt(2500).sample.speed, 80) << "22 m/s along the leg";
    EXPECT_EQ(route.FixAt(2500).sample.heading, 0);
    // The fix at 3 s is 4.9 s old here and 5.1 s old in the next check, so the holding time must
    // end between the two.
    EXPECT_TRUE(route.FixAt(7900).fix) << "the last fix held";
    EXPECT_FALSE(route.FixAt(8100).fix);

    test::DriveWorld world;
    std::unique_ptr<DriveSession> drive = world.Start(route);
    AnswerFixes(*drive, route);
    ScriptedNavigatorModel& answered = drive->Navigator().Model();
    drive->RunUntil(1000);
    EXPECT_EQ(answered.positionStatus, 0);
    EXPECT_EQ(answered.speed, 72);
    // The model holds latitude in units of 1/100000 degree: 47.4002 becomes 4740020.
    EXPECT_EQ(answered.latitude, 4740020);
    drive->RunUntil(9000);
    EXPECT_LT(answered.positionStatus, 0) << "no fix for 7 s";
    drive->RunUntil(10000);
    EXPECT_EQ(answered.positionStatus, 0);
    EXPECT_EQ(answered.heading, 10);
}

}  // namespace
}  // namespace ks
