// Tracks played back: GPX read into track points, a recorded track replayed as the receiver had
// it, live reports made fixes, and a straight drive.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "geo.h"
#include "gpx.h"
#include "support/test_files.h"
#include "track.h"

namespace ks::track {
namespace {

std::string Fixture(const std::string& name) {
    return test::TestDataFile("navsim/" + name);
}

constexpr double kDecember22At10 = 1797933600.0;  // 2026-12-22T10:00:00Z

TEST(Gpx, ReadsEverySegmentAndSkipsImpossiblePoints) {
    GpxTrack track;
    std::string error;
    ASSERT_TRUE(ParseGpx(Fixture("drive.gpx"), track, error)) << error;
    ASSERT_EQ(track.points.size(), 4u);  // the point at latitude 95 is refused
    EXPECT_TRUE(track.timed);
    EXPECT_DOUBLE_EQ(track.points[0].time, kDecember22At10);
    EXPECT_DOUBLE_EQ(track.points[2].time, kDecember22At10 + 70);  // given as +02:00
    EXPECT_DOUBLE_EQ(track.points[3].time, kDecember22At10 + 110.5);
    EXPECT_DOUBLE_EQ(track.points[1].where.lon, 11.01);
    EXPECT_FALSE(track.points[0].speedKmh.has_value());
    ASSERT_TRUE(track.points[2].speedKmh.has_value());
    EXPECT_DOUBLE_EQ(*track.points[2].speedKmh, 72.0);  // 20 m/s
    EXPECT_DOUBLE_EQ(*track.points[3].heading, 350.0);
}

TEST(Gpx, FallsBackToRoutePointsWithoutTimes) {
    GpxTrack track;
    std::string error;
    ASSERT_TRUE(ParseGpx(Fixture("route.gpx"), track, error)) << error;
    ASSERT_EQ(track.points.size(), 3u);
    EXPECT_FALSE(track.timed);
    TimeTrackAtSpeed(track.points, 36.0);  // 10 m/s
    EXPECT_DOUBLE_EQ(track.points[0].time, 0.0);
    EXPECT_NEAR(track.points[1].time, DistanceMetres({11.0, 48.0}, {11.01, 48.0}) / 10.0, 1e-9);
}

TEST(Gpx, RefusesWhatIsNotAUsableTrack) {
    struct Case {
        const char* legend;
        const char* xml;
    } cases[] = {
        {"no points", "<gpx version='1.1'><trk><trkseg/></trk></gpx>"},
        {"only bad points", "<gpx><trk><trkseg><trkpt lat='x' lon='1'/></trkseg></trk></gpx>"},
    };
    for (const Case& c : cases) {
        GpxTrack track;
        std::string error;
        EXPECT_FALSE(ParseGpx(c.xml, track, error)) << c.legend;
        EXPECT_FALSE(error.empty()) << c.legend;
    }
}

TrackPoint At(double time, double lon, double lat, std::optional<double> kmh = std::nullopt,
              std::optional<double> heading = std::nullopt) {
    TrackPoint p;
    p.time = time;
    p.where = {lon, lat};
    p.speedKmh = kmh;
    p.heading = heading;
    return p;
}

TrackPoint NoFix(double time) {
    TrackPoint p;
    p.time = time;
    p.fix = false;
    return p;
}

TEST(Replay, InterpolatesBetweenCloseFixesAndTakesTheirOwnSpeedAndHeading) {
    TrackReplay replay({At(100, 11.0, 48.0), At(104, 11.0004, 48.0),
                        At(105, 11.0004, 48.0001, 90.0, 350.0),
                        At(106, 11.0004, 48.0002, 30.0, 10.0)});
    EXPECT_DOUBLE_EQ(replay.Duration(), 6.0);
    Fix start = replay.At(0);
    EXPECT_TRUE(start.valid);
    EXPECT_DOUBLE_EQ(start.where.lon, 11.0);

    // Fixes without speed and course: both from the motion replayed.
    Fix mid = replay.At(2);
    EXPECT_NEAR(mid.where.lon, 11.0002, 1e-9);
    EXPECT_NEAR(mid.speedKmh, DistanceMetres({11.0, 48.0}, {11.0004, 48.0}) / 4 * 3.6, 1e-6);
    EXPECT_NEAR(mid.heading, 90.0, 0.01);

    // Fixes that carry them: interpolated, the course across north.
    Fix own = replay.At(5.25);
    EXPECT_NEAR(own.speedKmh, 75.0, 1e-6);
    EXPECT_NEAR(own.heading, 355.0, 1e-6);

    Fix end = replay.At(1000);
    EXPECT_TRUE(end.valid);
    EXPECT_DOUBLE_EQ(end.where.lat, 48.0002);
    EXPECT_DOUBLE_EQ(end.speedKmh, 0.0);
    EXPECT_DOUBLE_EQ(end.heading, 10.0);

    TrackReplay looping(std::vector<TrackPoint>{At(0, 11.0, 48.0), At(4, 11.0004, 48.0)}, true);
    EXPECT_NEAR(looping.At(4 + 2).where.lon, 11.0002, 1e-9);
}

// A receiver without a fix for minutes was not driving along the straight line between its last
// fix and the next: nothing is made up across the gap.
TEST(Replay, AcrossAGapTheLastFixHoldsBrieflyThenThereIsNone) {
    TrackReplay replay({At(0, 11.0, 48.0, 36.0, 194.0), At(1, 11.0001, 48.0, 36.0, 194.0),
                        At(181, 11.02, 48.01, 36.0, 281.0), At(182, 11.0201, 48.01, 36.0, 281.0)});
    Fix held = replay.At(1 + kFixLifetimeSeconds - 1);
    ASSERT_TRUE(held.valid);
    EXPECT_DOUBLE_EQ(held.where.lon, 11.0001) << "not moved towards the next fix";
    EXPECT_DOUBLE_EQ(held.heading, 194.0);
    EXPECT_DOUBLE_EQ(held.speedKmh, 36.0);
    for (double t : {1 + kFixLifetimeSeconds, 90.0, 180.9}) {
        EXPECT_FALSE(replay.At(t).valid) << t;
    }
    Fix after = replay.At(181);
    ASSERT_TRUE(after.valid);
    EXPECT_DOUBLE_EQ(after.where.lon, 11.02);
    EXPECT_DOUBLE_EQ(after.heading, 281.0);

    // A planned route timed at a speed has no gaps: it is driven all along.
    std::vector<TrackPoint> planned{At(0, 11.0, 48.0), At(0, 11.1, 48.0)};
    TimeTrackAtSpeed(planned, 36.0);
    TrackReplay drive(planned);
    Fix along = drive.At(drive.Duration() / 2);
    ASSERT_TRUE(along.valid);
    EXPECT_NEAR(along.where.lon, 11.05, 1e-9);
    EXPECT_NEAR(along.speedKmh, 36.0, 1e-6);
}

TEST(Replay, ATimeWithoutAFixIsNoPosition) {
    TrackReplay replay({At(0, 11.0, 48.0), NoFix(1), NoFix(2), At(3, 11.0003, 48.0), NoFix(4)});
    EXPECT_TRUE(replay.At(0.2).valid) << "the fix held until it is lost";
    EXPECT_DOUBLE_EQ(replay.At(0.5).where.lon, 11.0) << "never moved towards a lost fix";
    EXPECT_FALSE(replay.At(1.5).valid);
    EXPECT_FALSE(replay.At(2.9).valid);
    EXPECT_TRUE(replay.At(3.5).valid);
    EXPECT_FALSE(replay.At(100).valid) << "the log ends without a fix";
}

TEST(LiveFixes, TakeTheReportsOwnMotionElseTheMoveAndIgnoreTimesThatGoBack) {
    auto report = [](bool fix, double time, double lon, std::optional<double> kmh = {},
                     std::optional<double> heading = {}) {
        LiveReport r;
        r.fix = fix;
        r.time = time;
        r.where = {lon, 48.0};
        r.speedKmh = kmh;
        r.heading = heading;
        return r;
    };
    LiveFixes fixes;
    ASSERT_TRUE(fixes.Take(report(true, 100, 11.0, 20.0, 270.0)));
    EXPECT_DOUBLE_EQ(fixes.Current().heading, 270.0) << "the report's own";
    ASSERT_TRUE(fixes.Take(report(true, 101, 11.0001)));
    const double kmh = DistanceMetres({11.0, 48.0}, {11.0001, 48.0}) * 3.6;
    EXPECT_NEAR(fixes.Current().speedKmh, kmh, 1e-6) << "from the move";
    EXPECT_NEAR(fixes.Current().heading, 90.0, 0.01);

    EXPECT_FALSE(fixes.Take(report(true, 99, 10.9))) << "a time that goes back";
    EXPECT_DOUBLE_EQ(fixes.Current().where.lon, 11.0001);

    ASSERT_TRUE(fixes.Take(report(true, 400, 11.1)));
    EXPECT_DOUBLE_EQ(fixes.Current().speedKmh, 0.0) << "no speed made up across a gap";

    ASSERT_TRUE(fixes.Take(report(false, 401, 11.2)));
    EXPECT_FALSE(fixes.Current().valid);
}

TEST(StraightDrive, MovesAlongItsHeadingAtItsSpeed) {
    StraightDrive drive({11.0, 48.0}, 90.0, 72.0);
    Fix f = drive.At(100);  // 2000 m east
    EXPECT_NEAR(DistanceMetres({11.0, 48.0}, f.where), 2000.0, 1e-6);
    EXPECT_NEAR(CourseDegrees({11.0, 48.0}, f.where), 90.0, 0.01);
    EXPECT_DOUBLE_EQ(f.speedKmh, 72.0);
    EXPECT_DOUBLE_EQ(f.heading, 90.0);
}

}  // namespace
}  // namespace ks::track
