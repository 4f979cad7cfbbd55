// Reading recorded drives (GPX, NMEA) and playing them back.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "geo.h"
#include "gpx.h"
#include "nmea.h"
#include "track.h"

namespace ks::navsim {
namespace {

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(KERBSENTRY_TEST_DATA) + "/navsim/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_TRUE(in.good() || in.eof()) << name;
    return s.str();
}

constexpr double kDecember22At10 = 1797933600.0;  // 2026-12-22T10:00:00Z

TEST(Gpx, ReadsEverySegmentAndSkipsImpossiblePoints) {
    track::GpxTrack track;
    std::string error;
    ASSERT_TRUE(track::ParseGpx(Fixture("drive.gpx"), track, error)) << error;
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
    track::GpxTrack track;
    std::string error;
    ASSERT_TRUE(track::ParseGpx(Fixture("route.gpx"), track, error)) << error;
    ASSERT_EQ(track.points.size(), 3u);
    EXPECT_FALSE(track.timed);
    track::TimeTrackAtSpeed(track.points, 36.0);  // 10 m/s
    EXPECT_DOUBLE_EQ(track.points[0].time, 0.0);
    EXPECT_NEAR(track.points[1].time, track::DistanceMetres({11.0, 48.0}, {11.01, 48.0}) / 10.0,
                1e-9);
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
        track::GpxTrack track;
        std::string error;
        EXPECT_FALSE(track::ParseGpx(c.xml, track, error)) << c.legend;
        EXPECT_FALSE(error.empty()) << c.legend;
    }
}

track::TrackPoint At(double time, double lon, double lat, std::optional<double> kmh = std::nullopt,
                     std::optional<double> heading = std::nullopt) {
    track::TrackPoint p;
    p.time = time;
    p.where = {lon, lat};
    p.speedKmh = kmh;
    p.heading = heading;
    return p;
}

track::TrackPoint NoFix(double time) {
    track::TrackPoint p;
    p.time = time;
    p.fix = false;
    return p;
}

TEST(Replay, InterpolatesBetweenCloseFixesAndTakesTheirOwnSpeedAndHeading) {
    track::TrackReplay replay({At(100, 11.0, 48.0), At(104, 11.0004, 48.0),
                               At(105, 11.0004, 48.0001, 90.0, 350.0),
                               At(106, 11.0004, 48.0002, 30.0, 10.0)});
    EXPECT_DOUBLE_EQ(replay.Duration(), 6.0);
    track::Fix start = replay.At(0);
    EXPECT_TRUE(start.valid);
    EXPECT_DOUBLE_EQ(start.where.lon, 11.0);

    // Fixes without speed and course: both from the motion replayed.
    track::Fix mid = replay.At(2);
    EXPECT_NEAR(mid.where.lon, 11.0002, 1e-9);
    EXPECT_NEAR(mid.speedKmh, track::DistanceMetres({11.0, 48.0}, {11.0004, 48.0}) / 4 * 3.6, 1e-6);
    EXPECT_NEAR(mid.heading, 90.0, 0.01);

    // Fixes that carry them: interpolated, the course across north.
    track::Fix own = replay.At(5.25);
    EXPECT_NEAR(own.speedKmh, 75.0, 1e-6);
    EXPECT_NEAR(own.heading, 355.0, 1e-6);

    track::Fix end = replay.At(1000);
    EXPECT_TRUE(end.valid);
    EXPECT_DOUBLE_EQ(end.where.lat, 48.0002);
    EXPECT_DOUBLE_EQ(end.speedKmh, 0.0);
    EXPECT_DOUBLE_EQ(end.heading, 10.0);

    track::TrackReplay looping(
        std::vector<track::TrackPoint>{At(0, 11.0, 48.0), At(4, 11.0004, 48.0)}, true);
    EXPECT_NEAR(looping.At(4 + 2).where.lon, 11.0002, 1e-9);
}

// A receiver without a fix for minutes was not driving along the straight line between its last
// fix and the next: nothing is made up across the gap.
TEST(Replay, AcrossAGapTheLastFixHoldsBrieflyThenThereIsNone) {
    track::TrackReplay replay({At(0, 11.0, 48.0, 36.0, 194.0), At(1, 11.0001, 48.0, 36.0, 194.0),
                               At(181, 11.02, 48.01, 36.0, 281.0),
                               At(182, 11.0201, 48.01, 36.0, 281.0)});
    track::Fix held = replay.At(1 + track::kFixLifetimeSeconds - 1);
    ASSERT_TRUE(held.valid);
    EXPECT_DOUBLE_EQ(held.where.lon, 11.0001) << "not moved towards the next fix";
    EXPECT_DOUBLE_EQ(held.heading, 194.0);
    EXPECT_DOUBLE_EQ(held.speedKmh, 36.0);
    for (double t : {1 + track::kFixLifetimeSeconds, 90.0, 180.9}) {
        EXPECT_FALSE(replay.At(t).valid) << t;
    }
    track::Fix after = replay.At(181);
    ASSERT_TRUE(after.valid);
    EXPECT_DOUBLE_EQ(after.where.lon, 11.02);
    EXPECT_DOUBLE_EQ(after.heading, 281.0);

    // A planned route timed at a speed has no gaps: it is driven all along.
    std::vector<track::TrackPoint> planned{At(0, 11.0, 48.0), At(0, 11.1, 48.0)};
    track::TimeTrackAtSpeed(planned, 36.0);
    track::TrackReplay drive(planned);
    track::Fix along = drive.At(drive.Duration() / 2);
    ASSERT_TRUE(along.valid);
    EXPECT_NEAR(along.where.lon, 11.05, 1e-9);
    EXPECT_NEAR(along.speedKmh, 36.0, 1e-6);
}

TEST(Replay, ATimeWithoutAFixIsNoPosition) {
    track::TrackReplay replay(
        {At(0, 11.0, 48.0), NoFix(1), NoFix(2), At(3, 11.0003, 48.0), NoFix(4)});
    EXPECT_TRUE(replay.At(0.2).valid) << "the fix held until it is lost";
    EXPECT_DOUBLE_EQ(replay.At(0.5).where.lon, 11.0) << "never moved towards a lost fix";
    EXPECT_FALSE(replay.At(1.5).valid);
    EXPECT_FALSE(replay.At(2.9).valid);
    EXPECT_TRUE(replay.At(3.5).valid);
    EXPECT_FALSE(replay.At(100).valid) << "the log ends without a fix";
}

// Real receiver logs, each showing one way a replay used to serve fixes the receiver never had.
TEST(Replay, RealLogsAreReplayedAsTheReceiverHadThem) {
    auto replay = [](const char* name, NmeaStats& stats) {
        std::vector<track::TrackPoint> points;
        std::string error;
        EXPECT_TRUE(ParseNmea(Fixture(name), points, stats, error)) << name << ": " << error;
        return track::TrackReplay(std::move(points));
    };
    // A boat at 10 km/h along 055 whose clock runs back 20 s for two seconds: those two
    // seconds are dropped; the boat never jumps back and forth.
    NmeaStats stats;
    track::TrackReplay boat = replay("backwards.nmea", stats);
    EXPECT_EQ(stats.unusable, 2u);
    EXPECT_NEAR(boat.Duration(), 11.0, 1e-9);
    track::Fix before = boat.At(0);
    for (double t = 0.5; t <= 12; t += 0.5) {
        track::Fix now = boat.At(t);
        if (!now.valid) {
            continue;
        }
        if (before.valid) {
            EXPECT_LE(track::DistanceMetres(before.where, now.where) / 0.5 * 3.6, 11.0) << t;
            EXPECT_NEAR(now.heading, 55.0, 1e-6) << t;
        }
        before = now;
    }

    // Three minutes without a fix: no drive is made up in between.
    track::TrackReplay gap = replay("gap.nmea", stats);
    EXPECT_TRUE(gap.At(5 + 1).valid);
    EXPECT_FALSE(gap.At(5 + track::kFixLifetimeSeconds).valid);
    EXPECT_FALSE(gap.At(120).valid);
    EXPECT_NEAR(gap.At(186).heading, 281.0, 1e-9) << "the fix's own course";
}

TEST(LiveFixes, TakeTheReportsOwnMotionElseTheMoveAndIgnoreTimesThatGoBack) {
    auto report = [](bool fix, double time, double lon, std::optional<double> kmh = {},
                     std::optional<double> heading = {}) {
        track::LiveReport r;
        r.fix = fix;
        r.time = time;
        r.where = {lon, 48.0};
        r.speedKmh = kmh;
        r.heading = heading;
        return r;
    };
    track::LiveFixes fixes;
    ASSERT_TRUE(fixes.Take(report(true, 100, 11.0, 20.0, 270.0)));
    EXPECT_DOUBLE_EQ(fixes.Current().heading, 270.0) << "the report's own";
    ASSERT_TRUE(fixes.Take(report(true, 101, 11.0001)));
    const double kmh = track::DistanceMetres({11.0, 48.0}, {11.0001, 48.0}) * 3.6;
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
    track::StraightDrive drive({11.0, 48.0}, 90.0, 72.0);
    track::Fix f = drive.At(100);  // 2000 m east
    EXPECT_NEAR(track::DistanceMetres({11.0, 48.0}, f.where), 2000.0, 1e-6);
    EXPECT_NEAR(track::CourseDegrees({11.0, 48.0}, f.where), 90.0, 0.01);
    EXPECT_DOUBLE_EQ(f.speedKmh, 72.0);
    EXPECT_DOUBLE_EQ(f.heading, 90.0);
}

TEST(Nmea, ChecksumDecidesWhetherASentenceCounts) {
    struct Case {
        const char* legend;
        const char* line;
        bool taken;
        bool bad;
    } cases[] = {
        {"right checksum", "$GPGSV,1,1,01,05,40,083,46*40\r\n", true, false},
        {"lower-case hex", "$GPRMC,235958.00,A,4807.0000,N,01131.0000,E,10.0,090.0,311226,,,A*6a",
         true, false},
        {"wrong checksum", "$GPGSV,1,1,01,05,40,083,46*41", false, true},
        {"one hex digit", "$GPGSV,1,1,01,05,40,083,46*4", false, true},
        {"no checksum", "$GPGSV,1,1,01,05,40,083,46", true, false},
        {"no dollar", "GPGSV,1,1", false, false},
    };
    for (const Case& c : cases) {
        bool bad = false;
        EXPECT_EQ(NmeaSentenceBody(c.line, bad).has_value(), c.taken) << c.legend;
        EXPECT_EQ(bad, c.bad) << c.legend;
    }
}

TEST(Nmea, AnglesAreDegreesAndMinutes) {
    struct Case {
        const char* legend;
        const char* value;
        const char* hemisphere;
        int digits;
        std::optional<double> degrees;
    } cases[] = {
        {"north", "4807.038", "N", 2, 48.0 + 7.038 / 60},
        {"south", "3351.500", "S", 2, -(33.0 + 51.5 / 60)},
        {"east", "01131.000", "E", 3, 11.0 + 31.0 / 60},
        {"west", "07400.600", "W", 3, -(74.0 + 0.6 / 60)},
        {"minutes 60", "4860.000", "N", 2, std::nullopt},
        {"beyond the pole", "9100.000", "N", 2, std::nullopt},
        {"no hemisphere", "4807.038", "", 2, std::nullopt},
        {"empty", "", "N", 2, std::nullopt},
        {"letters", "48x7.038", "N", 2, std::nullopt},
    };
    for (const Case& c : cases) {
        auto v = ParseNmeaAngle(c.value, c.hemisphere, c.digits);
        ASSERT_EQ(v.has_value(), c.degrees.has_value()) << c.legend;
        if (v) {
            EXPECT_NEAR(*v, *c.degrees, 1e-12) << c.legend;
        }
    }
}

TEST(Nmea, LogBecomesOnePointPerSecondAcrossMidnight) {
    std::vector<track::TrackPoint> points;
    NmeaStats stats;
    std::string error;
    ASSERT_TRUE(ParseNmea(Fixture("drive.nmea"), points, stats, error)) << error;
    EXPECT_EQ(stats.sentences, 9u);
    EXPECT_EQ(stats.badChecksum, 1u);
    EXPECT_EQ(stats.unusable, 0u);
    EXPECT_EQ(stats.voidFixes, 2u);  // the RMC flagged V and the GGA without a fix
    EXPECT_EQ(stats.ignored, 1u);    // GSV
    ASSERT_EQ(points.size(), 5u);

    // RMC, GGA and VTG of one second make one point; VTG's km/h wins over RMC's knots.
    EXPECT_DOUBLE_EQ(points[0].time, 86398.0);
    EXPECT_TRUE(points[0].fix);
    EXPECT_NEAR(points[0].where.lat, 48.0 + 7.0 / 60, 1e-12);
    EXPECT_NEAR(points[0].where.lon, 11.0 + 31.0 / 60, 1e-12);
    EXPECT_DOUBLE_EQ(*points[0].speedKmh, 18.5);
    EXPECT_DOUBLE_EQ(*points[0].heading, 90.0);
    EXPECT_DOUBLE_EQ(points[1].time, 86399.0);
    EXPECT_FALSE(points[1].fix);

    // After midnight the times go on: another talker's RMC, knots, no course.
    EXPECT_DOUBLE_EQ(points[2].time, 86400.0 + 1);
    EXPECT_NEAR(*points[2].speedKmh, 12 * 1.852, 1e-12);
    EXPECT_FALSE(points[2].heading.has_value());
    EXPECT_DOUBLE_EQ(points[3].time, 86400.0 + 2);
    EXPECT_FALSE(points[3].speedKmh.has_value());
    EXPECT_FALSE(points[4].fix);
}

TEST(Nmea, AVoidOrSimulatedFixIsNoFix) {
    struct Case {
        const char* legend;
        const char* log;
    } cases[] = {
        {"RMC void", "$GPRMC,120000.00,V,4730.0000,N,00830.0000,E,5.4,55.0,221226,,,A\n"},
        {"RMC simulator mode", "$GPRMC,120000.00,A,4730.0000,N,00830.0000,E,5.4,55.0,221226,,,S\n"},
        {"RMC no-fix mode", "$GPRMC,120000.00,A,4730.0000,N,00830.0000,E,5.4,55.0,221226,,,N\n"},
        {"GGA quality 0", "$GPGGA,120000.00,4730.0000,N,00830.0000,E,0,00,,,M,,M,,\n"},
        {"GGA simulated", "$GPGGA,120000.00,4730.0000,N,00830.0000,E,8,08,0.9,410.0,M,48.0,M,,\n"},
        {"GGA manual", "$GPGGA,120000.00,4730.0000,N,00830.0000,E,7,08,0.9,410.0,M,48.0,M,,\n"},
        {"a void sentence voids its second",
         "$GPGGA,120000.00,4730.0000,N,00830.0000,E,1,08,0.9,410.0,M,48.0,M,,\n"
         "$GPRMC,120000.00,V,4730.0000,N,00830.0000,E,5.4,55.0,221226,,,N\n"},
    };
    for (const Case& c : cases) {
        std::string log = std::string("$GPRMC,115959.00,A,4730.0000,N,00830.0000,E,5.4,55.0,") +
                          "221226,,,A\n" + c.log;
        std::vector<track::TrackPoint> points;
        NmeaStats stats;
        std::string error;
        ASSERT_TRUE(ParseNmea(log, points, stats, error)) << c.legend << ": " << error;
        ASSERT_EQ(points.size(), 2u) << c.legend;
        EXPECT_FALSE(points[1].fix) << c.legend;
        EXPECT_EQ(stats.voidFixes, 1u) << c.legend;
    }
}

TEST(Nmea, LogWithoutAFixIsRefused) {
    std::vector<track::TrackPoint> points;
    NmeaStats stats;
    std::string error;
    EXPECT_FALSE(ParseNmea("$GPGGA,000003.00,4807.0000,N,01131.2000,E,0,00,,,M,,M,,\n", points,
                           stats, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ParseNmea("", points, stats, error));
    EXPECT_FALSE(ParseNmea(Fixture("simulator.nmea"), points, stats, error));
    EXPECT_NE(error.find("simulator"), std::string::npos) << error;
    EXPECT_TRUE(points.empty());
}

}  // namespace
}  // namespace ks::navsim
