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

TEST(Replay, InterpolatesInTimeAndDerivesSpeedAndHeading) {
    GpxTrack track;
    std::string error;
    ASSERT_TRUE(ParseGpx(Fixture("drive.gpx"), track, error));
    TrackReplay replay(track.points);
    EXPECT_DOUBLE_EQ(replay.Duration(), 110.5);

    Fix start = replay.At(0);
    EXPECT_TRUE(start.valid);
    EXPECT_DOUBLE_EQ(start.where.lon, 11.0);

    // Halfway along the first, untimed-speed segment: speed from distance over time.
    Fix mid = replay.At(15);
    EXPECT_NEAR(mid.where.lon, 11.005, 1e-9);
    EXPECT_NEAR(mid.where.lat, 48.0, 1e-9);
    const double kmh = DistanceMetres({11.0, 48.0}, {11.01, 48.0}) / 30.0 * 3.6;
    EXPECT_NEAR(mid.speedKmh, kmh, 1e-6);
    EXPECT_NEAR(mid.heading, 90.0, 0.01);

    // Between points that carry speed and course: both interpolated, the course across north.
    Fix recorded = replay.At(70 + 20.25);
    EXPECT_NEAR(recorded.speedKmh, 90.0, 1e-6);
    EXPECT_NEAR(recorded.heading, 0.0, 1e-6);

    // The gap between the segments is driven too: north at the derived speed.
    Fix gap = replay.At(50);
    EXPECT_NEAR(gap.heading, 0.0, 0.01);
    EXPECT_NEAR(gap.where.lat, 48.005, 1e-9);

    Fix end = replay.At(1000);
    EXPECT_TRUE(end.valid);
    EXPECT_DOUBLE_EQ(end.where.lat, 48.02);
    EXPECT_DOUBLE_EQ(end.speedKmh, 0.0);

    TrackReplay looping(track.points, true);
    EXPECT_NEAR(looping.At(110.5 + 15).where.lon, 11.005, 1e-9);
}

TEST(StraightDrive, MovesAlongItsHeadingAtItsSpeed) {
    StraightDrive drive({11.0, 48.0}, 90.0, 72.0);
    Fix f = drive.At(100);  // 2000 m east
    EXPECT_NEAR(DistanceMetres({11.0, 48.0}, f.where), 2000.0, 1e-6);
    EXPECT_NEAR(CourseDegrees({11.0, 48.0}, f.where), 90.0, 0.01);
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

TEST(Nmea, LogBecomesOnePointPerValidFixAcrossMidnight) {
    std::vector<TrackPoint> points;
    NmeaStats stats;
    std::string error;
    ASSERT_TRUE(ParseNmea(Fixture("drive.nmea"), points, stats, error)) << error;
    EXPECT_EQ(stats.sentences, 9u);
    EXPECT_EQ(stats.badChecksum, 1u);
    EXPECT_EQ(stats.unusable, 2u);  // the RMC flagged V and the GGA without a fix
    EXPECT_EQ(stats.ignored, 1u);   // GSV
    ASSERT_EQ(points.size(), 3u);

    // RMC, GGA and VTG of one second make one point; VTG's km/h wins over RMC's knots.
    EXPECT_DOUBLE_EQ(points[0].time, 86398.0);
    EXPECT_NEAR(points[0].where.lat, 48.0 + 7.0 / 60, 1e-12);
    EXPECT_NEAR(points[0].where.lon, 11.0 + 31.0 / 60, 1e-12);
    EXPECT_DOUBLE_EQ(*points[0].speedKmh, 18.5);
    EXPECT_DOUBLE_EQ(*points[0].heading, 90.0);

    // After midnight the times go on: another talker's RMC, knots, no course.
    EXPECT_DOUBLE_EQ(points[1].time, 86400.0 + 1);
    EXPECT_NEAR(*points[1].speedKmh, 12 * 1.852, 1e-12);
    EXPECT_FALSE(points[1].heading.has_value());
    EXPECT_DOUBLE_EQ(points[2].time, 86400.0 + 2);
    EXPECT_FALSE(points[2].speedKmh.has_value());
}

TEST(Nmea, LogWithoutAFixIsRefused) {
    std::vector<TrackPoint> points;
    NmeaStats stats;
    std::string error;
    EXPECT_FALSE(ParseNmea("$GPGGA,000003.00,4807.0000,N,01131.2000,E,0,00,,,M,,M,,\n", points,
                           stats, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ParseNmea("", points, stats, error));
}

}  // namespace
}  // namespace ks::navsim
