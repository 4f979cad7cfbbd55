// Reading NMEA logs, and real receiver logs played back.

#include <gtest/gtest.h>

#include <cmath>

#include "geo.h"
#include "nmea.h"
#include "support/test_files.h"
#include "track.h"

namespace ks::navsim {
namespace {

// Gives the log's text, not its path: ParseNmea gets the result directly, just as other tests here
// hand it literal log text.
std::string Fixture(const std::string& name) {
    return test::TestDataFile("navsim/" + name);
}

// Hand-made receiver logs, each showing one way a replay used to serve fixes the receiver never
// had.
TEST(Replay, HandMadeLogsAreReplayedAsTheReceiverHadThem) {
    // Parses a log and moves its points into a replay. The check inside is an EXPECT because an
    // ASSERT returns without a value and cannot stand in a lambda that returns one; after a failed
    // parse the replay is built from whatever points there are.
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
    // The steps run to 12 s, past the 11 s the replay lasts. A step without a valid fix is passed
    // over and leaves the last valid one in place for the next comparison.
    for (double t = 0.5; t <= 12; t += 0.5) {
        track::Fix now = boat.At(t);
        if (!now.valid) {
            continue;
        }
        if (before.valid) {
            // Metres per half second, turned into km/h: at 10 km/h the boat covers about 1.39 m a
            // step, and 1.39 / 0.5 * 3.6 is 10. The bound of 11 leaves room for rounding but not
            // for a jump.
            EXPECT_LE(track::DistanceMetres(before.where, now.where) / 0.5 * 3.6, 11.0) << t;
            EXPECT_NEAR(now.heading, 55.0, 1e-6) << t;
        }
        before = now;
    }

    // Three minutes without a fix: no drive is made up in between.
    track::TrackReplay gap = replay("gap.nmea", stats);
    // Times count from the fix at 5 s. It still serves one second later, but no longer when its
    // age reaches kFixLifetimeSeconds, nor in the middle of the gap.
    EXPECT_TRUE(gap.At(5 + 1).valid);
    EXPECT_FALSE(gap.At(5 + track::kFixLifetimeSeconds).valid);
    EXPECT_FALSE(gap.At(120).valid);
    EXPECT_NEAR(gap.At(186).heading, 281.0, 1e-9) << "the fix's own course";
}

// Two results are kept apart: whether the sentence is taken, and whether its checksum was bad. A
// line without a dollar is refused without counting as a bad checksum, and a sentence with no
// checksum at all is taken.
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
        // Set afresh for each case, so that a bad checksum in one row cannot show in the next.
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
        // How many leading digits are degrees, the rest being minutes: 2 for a latitude, 3 for a
        // longitude. "4807.038" with 2 is 48 degrees and 7.038 minutes, or 48.1173.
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
        // Must stop the test on a mismatch, as the next lines read both optionals once one of them
        // is known to be set.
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
    // 86399 is 23:59:59. The point after it is at 86401, one second past midnight plus a whole
    // day, so the times keep rising where the clock starts again at zero.
    EXPECT_DOUBLE_EQ(points[1].time, 86399.0);
    EXPECT_FALSE(points[1].fix);

    // After midnight the times go on: another talker's RMC, knots, no course.
    EXPECT_DOUBLE_EQ(points[2].time, 86400.0 + 1);
    // 12 knots at 1.852 km/h each are 22.224 km/h, used here as no km/h figure replaces them.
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
        // A good fix one second earlier opens each log, because a log without any fix is refused
        // as a whole. The case under test is then the second point.
        std::string log = std::string("$GPRMC,115959.00,A,4730.0000,N,00830.0000,E,5.4,55.0,") +
                          "221226,,,A\n" + c.log;
        std::vector<track::TrackPoint> points;
        NmeaStats stats;
        std::string error;
        ASSERT_TRUE(ParseNmea(log, points, stats, error)) << c.legend << ": " << error;
        // The second must still give a point, marked as having no fix, instead of vanishing. In
        // the last case a good GGA and a void RMC share one second and make one point.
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
    // A log holding nothing but simulated fixes gets its own message, so the user learns why it
    // was refused.
    EXPECT_NE(error.find("simulator"), std::string::npos) << error;
    // The same vector went through all three refused calls, and none of them may leave points in
    // it.
    EXPECT_TRUE(points.empty());
}

}  // namespace
}  // namespace ks::navsim
