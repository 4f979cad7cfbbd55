/*
 * Feeds scripted drives to WarningHold and checks, tick by tick, whether a camera that has dropped
 * out of the results is still held. A HoldCase gives the hold time and an ordered list of Tick
 * records, and the one parameterised test plays them into a single WarningHold, so an answer can
 * depend on the ticks before it. Seen ticks only update the hold; the other kinds ask it a
 * question and compare the answer with the tick's held flag. Time comes from the ticks themselves,
 * so no test waits.
 */
#include "detect/warning_hold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "detect_test_support.h"

namespace ks {
namespace {

constexpr double kLon = 8.5;
constexpr double kLat = 47.4;
// The held camera stands 1000 m north of the start.
constexpr double kCameraNorth = 1000;
// Passed to Seen with the camera. While the camera lies due north of the car, a heading of 0 is
// inside this angle and the 40 used in the cases is outside it.
constexpr int kAheadDegrees = 25;

// One tick of a drive north (heading 0 unless given): the camera seen in the results, or
// missing with or without a position, and whether it is held then.
struct Tick {
    // kAnother: whether a POI other than the held one would start an approach of its own.
    enum Kind { kSeen, kMissing, kNoFix, kAnother } kind;
    std::uint32_t ms;
    double north = 0;  // the car's place, metres from the start
    int speed = 100;
    int heading = 0;
    bool held = true;
};

// Builds the car's position with the same helper as the camera, then turns overlay units back into
// degrees, so both rest on one way of laying out metres.
GeoPoint Place(double north) {
    Poi p = test::PoiOffset(kLon, kLat, north, 0);
    return GeoPoint{OverlayUnitsToDegrees(p.longitude), OverlayUnitsToDegrees(p.latitude)};
}

struct HoldCase {
    const char* legend;
    int holdSeconds;
    std::vector<Tick> ticks;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in HoldCase's namespace;
// without it a failing case would be printed as raw bytes.
void PrintTo(const HoldCase& c, std::ostream* out) {
    *out << c.legend;
}

class WarningHoldCase : public ::testing::TestWithParam<HoldCase> {};

TEST_P(WarningHoldCase, HoldsWhileBrieflyMissing) {
    const HoldCase& c = GetParam();
    WarningHold hold(c.holdSeconds);
    const Poi camera = test::PoiOffset(kLon, kLat, kCameraNorth, 0);
    int i = 0;
    for (const Tick& t : c.ticks) {
        switch (t.kind) {
            case Tick::kSeen:
                // The distance is worked out along the meridian: at 400 m north it is 1000 - 400 =
                // 600 m.
                hold.Seen(camera, kCameraNorth - t.north, kAheadDegrees, t.ms);
                break;
            case Tick::kMissing:
                EXPECT_EQ(hold.Holds(Place(t.north), t.speed, t.heading, t.ms), t.held)
                    << "tick " << i;
                break;
            case Tick::kNoFix:
                EXPECT_EQ(hold.HoldsWithoutPosition(t.ms), t.held) << "tick " << i;
                break;
            case Tick::kAnother:
                EXPECT_EQ(hold.HoldsAnotherThan(test::PoiOffset(kLon, kLat, 1500, 0)), t.held)
                    << "tick " << i;
                break;
        }
        ++i;
    }
}

// Fields are positional, so a tick that sets held must also spell out speed and heading. The
// limits are probed from both sides: with a hold of 2 s, a car off the heading is still held at
// 2000 ms and released at 3000; in the turn case the distance grows from 600 m to 650 m, which
// holds, and then to 701 m, which is 101 m more and releases.
const HoldCase kCases[] = {
    {.legend = "one empty tick after a bend is held",
     .holdSeconds = 5,
     .ticks = {{Tick::kSeen, 0, 400}, {Tick::kMissing, 1000, 428}, {Tick::kSeen, 2000, 456}}},
    {.legend = "a hold of 0 holds nothing",
     .holdSeconds = 0,
     .ticks = {{Tick::kSeen, 0, 400}, {Tick::kMissing, 1000, 428, 100, 0, false}}},
    {.legend = "off the heading longer than the hold releases it",
     .holdSeconds = 2,
     .ticks = {{Tick::kSeen, 0, 400},
               {Tick::kMissing, 1000, 428, 100, 40},
               {Tick::kMissing, 2000, 456, 100, 40},
               {Tick::kMissing, 3000, 483, 100, 40, false},
               {Tick::kMissing, 4000, 511, 100, 40, false}}},
    {.legend = "slowing down: straight ahead and closing in, the time does not count",
     .holdSeconds = 2,
     .ticks = {{Tick::kSeen, 0, 400},
               {Tick::kMissing, 1000, 420, 60},
               {Tick::kMissing, 5000, 500, 40},
               {Tick::kMissing, 9000, 560, 30},
               {Tick::kSeen, 10000, 565, 30}}},
    {.legend = "straight ahead but no nearer: the time counts",
     .holdSeconds = 2,
     .ticks = {{Tick::kSeen, 0, 400},
               {Tick::kMissing, 1000, 380, 60},
               {Tick::kMissing, 2000, 370, 60},
               {Tick::kMissing, 3000, 360, 60, 0, false}}},
    {.legend = "seen again, the hold starts over",
     .holdSeconds = 2,
     .ticks = {{Tick::kSeen, 0, 400},
               {Tick::kMissing, 2000, 456, 100, 40},
               {Tick::kSeen, 3000, 483},
               {Tick::kMissing, 5000, 539, 100, 40}}},
    {.legend = "a camera behind the car is passed at once",
     .holdSeconds = 10,
     .ticks = {{Tick::kSeen, 0, 980}, {Tick::kMissing, 1000, 1010, 100, 0, false}}},
    {.legend = "a turn onto another road: 100 m farther than it was is away",
     .holdSeconds = 30,
     .ticks = {{Tick::kSeen, 0, 400},
               {Tick::kMissing, 1000, 350, 100, 0},
               {Tick::kMissing, 2000, 299, 100, 0, false}}},
    {.legend = "a queue: crawling time does not count, however long",
     .holdSeconds = 5,
     .ticks = {{Tick::kSeen, 0, 600},
               {Tick::kMissing, 1000, 605, 10},
               {Tick::kMissing, 60000, 620, 0, 200},
               {Tick::kMissing, 120000, 640, 5, 90},
               {Tick::kSeen, 121000, 645, 40}}},
    {.legend = "a queue: at a crawl a wild heading does not pass the camera",
     .holdSeconds = 5,
     .ticks = {{Tick::kSeen, 0, 600}, {Tick::kMissing, 1000, 605, 3, 180}}},
    {.legend = "ticks without a fix count against the hold",
     .holdSeconds = 2,
     .ticks = {{Tick::kSeen, 0, 400},
               {Tick::kNoFix, 1000},
               {Tick::kNoFix, 2000},
               {Tick::kNoFix, 3000, 0, 100, 0, false}}},
    {.legend = "another POI after a held one that is missing starts its own approach",
     .holdSeconds = 5,
     .ticks = {{Tick::kSeen, 0, 400}, {Tick::kMissing, 1000, 428}, {Tick::kAnother, 1000}}},
    {.legend = "another POI while the held one is still seen shares its approach",
     .holdSeconds = 5,
     .ticks = {{Tick::kSeen, 0, 400}, {Tick::kAnother, 0, 0, 100, 0, false}}},
    {.legend = "nothing seen, nothing held",
     .holdSeconds = 5,
     .ticks = {{Tick::kMissing, 1000, 400, 100, 0, false}, {Tick::kNoFix, 2000, 0, 100, 0, false}}},
};

std::string CaseName(const ::testing::TestParamInfo<HoldCase>& info) {
    // Test names may hold only letters, digits and underscores, so the legend cannot be used as it
    // is; two legends that map to the same name would be rejected.
    return test::LegendAsTestName(info.param.legend);
}

INSTANTIATE_TEST_SUITE_P(Approaches, WarningHoldCase, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace ks
