// Recorded GPX tracks played back as the receiver had them: where its own speed and course are
// taken, which points are dropped, and where there is no fix.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "geo.h"
#include "gpx.h"
#include "support/legend_name.h"
#include "support/test_files.h"
#include "track.h"

namespace ks::track {
namespace {

constexpr double kKmhPerMetrePerSecond = 3.6;

std::string Fixture(const std::string& name) {
    return test::TestDataFile("tracks/" + name);
}

// km/h of a one-second leg east from lon to lon + 0.0002 at latitude 48, as the fixtures have.
double LegKmh(double fromLon, double toLon, double seconds = 1.0) {
    return DistanceMetres({fromLon, 48.0}, {toLon, 48.0}) / seconds * kKmhPerMetrePerSecond;
}

TEST(Gpx, ASpeedBeyondKilometresPerHourIsNoReading) {
    GpxTrack track;
    std::string error;
    ASSERT_TRUE(ParseGpx(R"(<gpx><trk><trkseg>
        <trkpt lat="48" lon="11"><time>2026-12-22T10:00:00Z</time><speed>1e308</speed></trkpt>
        <trkpt lat="48" lon="11.0002"><time>2026-12-22T10:00:01Z</time><speed>1e308</speed></trkpt>
      </trkseg></trk></gpx>)",
                         track, error))
        << error;
    ASSERT_EQ(track.points.size(), 2u);
    EXPECT_FALSE(track.points[0].speedKmh.has_value());
    const Fix fix = TrackReplay(std::move(track.points)).At(0.5);
    EXPECT_NEAR(fix.speedKmh, LegKmh(11.0, 11.0002), 1e-6) << "the leg's";
}

struct ReplayCase {
    const char* legend;
    const char* file;
    double at;  // seconds since the first fix
    bool fix = true;
    std::optional<double> lon = std::nullopt;
    std::optional<double> speedKmh = std::nullopt;
    std::optional<double> heading = std::nullopt;
};

void PrintTo(const ReplayCase& c, std::ostream* out) {
    *out << c.legend;
}

class GpxReplay : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(GpxReplay, ServesTheFixTheReceiverHad) {
    const ReplayCase& c = GetParam();
    GpxTrack track;
    std::string error;
    ASSERT_TRUE(ParseGpx(Fixture(c.file), track, error)) << error;
    TrackReplay replay(std::move(track.points));
    const Fix fix = replay.At(c.at);
    ASSERT_EQ(fix.valid, c.fix);
    if (c.lon) {
        EXPECT_NEAR(fix.where.lon, *c.lon, 1e-9);
    }
    if (c.speedKmh) {
        EXPECT_NEAR(fix.speedKmh, *c.speedKmh, 1e-6);
    }
    if (c.heading) {
        EXPECT_NEAR(fix.heading, *c.heading, 0.01);
    }
}

const ReplayCase kReplayCases[] = {
    {.legend = "between fixes with speed and course: theirs, not the leg's",
     .file = "own_motion.gpx",
     .at = 0.5,
     .lon = 11.0001,
     .speedKmh = 21.0 * kKmhPerMetrePerSecond,
     .heading = 82.0},
    {.legend = "towards a fix without them: the leg's",
     .file = "own_motion.gpx",
     .at = 1.5,
     .lon = 11.0003,
     .speedKmh = LegKmh(11.0002, 11.0004),
     .heading = 90.0},
    {.legend = "between fixes without them: the leg's",
     .file = "own_motion.gpx",
     .at = 2.5,
     .speedKmh = DistanceMetres({11.0004, 48.0}, {11.0004, 48.0002}) * kKmhPerMetrePerSecond,
     .heading = 0.0},
    {.legend = "a fix at a time already had and one that goes back are dropped",
     .file = "clock_stalls.gpx",
     .at = 1.5,
     .lon = 11.0003,
     .speedKmh = LegKmh(11.0002, 11.0004)},
    {.legend = "fixes exactly 5 s apart are driven through",
     .file = "gaps.gpx",
     .at = 2.5,
     .lon = 11.0005,
     .speedKmh = 36.0},
    {.legend = "fixes 6 s apart: the last one holds, not moved towards the next",
     .file = "gaps.gpx",
     .at = 5 + kFixLifetimeSeconds - 0.1,
     .lon = 11.0010,
     .speedKmh = 36.0,
     .heading = 90.0},
    {.legend = "fixes 6 s apart: no fix once the last one is 5 s old",
     .file = "gaps.gpx",
     .at = 5 + kFixLifetimeSeconds + 0.5,
     .fix = false},
    {.legend = "fixes 6 s apart: the next fix where it was recorded",
     .file = "gaps.gpx",
     .at = 11,
     .lon = 11.0022},
};

std::string LegendName(const ::testing::TestParamInfo<ReplayCase>& info) {
    return test::LegendAsTestName(info.param.legend);
}

INSTANTIATE_TEST_SUITE_P(Tracks, GpxReplay, ::testing::ValuesIn(kReplayCases), LegendName);

}  // namespace
}  // namespace ks::track
