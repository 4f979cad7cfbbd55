// What navsim --navit makes of Navit's vehicle: which of its answers are served as a fix, and
// the POI map Navit is given.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "navit_fix.h"

namespace ks::navsim {
namespace {

// One of Navit's answers at a moment; a step without an answer is Navit gone.
struct Step {
    double now;
    std::optional<NavitReading> reading;
    // Whether the judge must give a valid fix at this step.
    bool served;
};

// Navit's vehicle at fix time 09:00:SS, northwards from 47.2 N at the given speed; moved is the
// distance in metres north of the start.
NavitReading Vehicle(int second, double moved, double speedKmh, const char* fixType = "2") {
    char coord[64];
    // One degree of latitude is taken as 111195 m, so 10 m north turns 47.2 into 47.200090. Six
    // decimals resolve about 0.1 m, fine enough for the small moves used below.
    std::snprintf(coord, sizeof coord, "%.6f %.6f", 9.5, 47.2 + moved / 111195.0);
    char time[32];
    std::snprintf(time, sizeof time, "2026-06-01T09:%02d:%02dZ", second / 60, second % 60);
    return {coord, std::to_string(speedKmh), "0.000000", time, fixType};
}

TEST(NavitFix, ServedOnlyWhileNavitHasAFreshFixThatMoves) {
    struct Case {
        const char* legend;
        std::vector<Step> steps;
    };
    // Both readings start as a standing vehicle that would be served, so the one spoiled text
    // alone decides the outcome.
    NavitReading noTime = Vehicle(0, 0, 0);
    noTime.fixTime = "(no text[none])";
    NavitReading nowhere = Vehicle(0, 0, 0);
    nowhere.coordGeo = "0.000000 0.000000";
    // A reported speed needs movement to back it: 36 km/h is 10 m in a second, and even 3 m is
    // enough, but 60 km/h without any movement is refused. That is why a driving vehicle's first
    // fix is held back. At 5 km/h after such a stretch the fix is served without movement. Age
    // counts from the step where the fix time last changed.
    const Case cases[] = {
        {"standing still: served at once",
         {{0, Vehicle(0, 0, 0), true}, {1, Vehicle(1, 0, 0), true}}},
        {"driving 36 km/h: served from the second fix on",
         {{0, Vehicle(0, 0, 36), false},
          {1, Vehicle(1, 10, 36), true},
          {2, Vehicle(2, 20, 36), true},
          {3.2, Vehicle(4, 40, 36), true}}},
        {"a receiver lagging behind its speed is still driving",
         {{0, Vehicle(0, 0, 36), false}, {1, Vehicle(1, 3, 36), true}}},
        {"no fix type", {{0, Vehicle(0, 0, 0, "0"), false}, {1, Vehicle(1, 0, 0, "0"), false}}},
        {"at 0 0", {{0, nowhere, false}}},
        {"the fix time stands: served for 3 s, then no more",
         {{0, Vehicle(0, 0, 0), true},
          {2, Vehicle(0, 0, 0), true},
          {3, Vehicle(0, 0, 0), true},
          {3.5, Vehicle(0, 0, 0), false},
          {4.5, Vehicle(5, 0, 0), true}}},
        {"no fix time at all goes stale too", {{0, noTime, true}, {3.5, noTime, false}}},
        {"parked with a speed: never served",
         {{0, Vehicle(0, 0, 60), false},
          {1, Vehicle(1, 0, 60), false},
          {2, Vehicle(2, 0, 60), false},
          {3, Vehicle(3, 0, 0), true}}},
        {"stopping after a parked speed",
         {{0, Vehicle(0, 0, 60), false},
          {1, Vehicle(1, 0, 60), false},
          {2, Vehicle(2, 0, 5), true}}},
        {"Navit gone", {{0, Vehicle(0, 0, 0), true}, {1, std::nullopt, false}}},
    };
    for (const Case& c : cases) {
        // The judge remembers earlier readings, so each case needs its own, and the steps must be
        // taken in order of time.
        NavitFixJudge judge;
        for (const Step& step : c.steps) {
            const track::Fix fix = judge.Take(step.reading, step.now);
            EXPECT_EQ(fix.valid, step.served) << c.legend << " at " << step.now << " s";
            if (fix.valid) {
                // The tolerance matches the six decimals that the coordinates are printed with.
                EXPECT_NEAR(fix.where.lon, 9.5, 1e-6) << c.legend;
                EXPECT_DOUBLE_EQ(fix.speedKmh, std::stod(step.reading->speed)) << c.legend;
            }
        }
    }
}

TEST(NavitFix, NavitsTextsAreReadStrictly) {
    // The result is seconds since the start of 1970 in UTC, with any fraction kept.
    EXPECT_EQ(ParseIsoTime("2026-06-01T09:00:56Z"), 1780304456.0);
    EXPECT_EQ(ParseIsoTime("2026-06-01T09:00:56.5Z"), 1780304456.5);
    // The Z is required and must be the last character, and a month 13 is refused, not carried
    // into the next year.
    for (const char* bad : {"(no text[none])", "", "2026-06-01T09:00:56", "2026-13-01T09:00:56Z",
                            "2026-06-01T09:00:56Zx"}) {
        EXPECT_EQ(ParseIsoTime(bad), std::nullopt) << bad;
    }
    // The longitude comes first in the text.
    const std::optional<track::LonLat> where = ParseCoordGeo("9.559049 47.209756");
    ASSERT_TRUE(where);
    EXPECT_DOUBLE_EQ(where->lon, 9.559049);
    EXPECT_DOUBLE_EQ(where->lat, 47.209756);
    // Exactly two numbers are accepted, the latitude at most 90 degrees either way. The point 0 0
    // counts as no position.
    for (const char* bad : {"0.000000 0.000000", "9.5", "9.5 47.2 1", "x y", "9.5 95", ""}) {
        EXPECT_EQ(ParseCoordGeo(bad), std::nullopt) << bad;
    }
}

TEST(NavitFix, EveryOverlayPoiBecomesALineOfNavitsPoiMap) {
    const std::vector<OverlayPois> overlays = {
        {"Speedcams", {{955904, 4720975}, {-100, 5}}},
        {"My \"own\"", {{1, 2}}},
        {"Empty", {}},
    };
    // Coordinates are in hundred-thousandths of a degree, so 955904 becomes 9.55904. For -100 the
    // whole degrees are 0, and the minus sign must still appear. A quote in a name turns into a
    // space, as it would end the label early, and an overlay without POIs adds no line.
    EXPECT_EQ(NavitPoiMap(overlays),
              "9.55904 47.20975 type=tec_common label=\"Speedcams\"\n"
              "-0.00100 0.00005 type=tec_common label=\"Speedcams\"\n"
              "0.00001 0.00002 type=tec_common label=\"My  own \"\n");
}

}  // namespace
}  // namespace ks::navsim
