/*
 * Feeds timed sequences of position fixes to a FixFilter and checks the verdict on each one. A
 * FilterCase holds the steps of one drive; At turns a step's metres into the coordinates of a
 * FixSample, and JudgesEachFix hands these to a single filter in order. The filter remembers
 * earlier fixes, so a verdict depends on the steps before it, and moving or dropping a step
 * changes what the later ones test.
 */
#include "detect/fix_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "detect_test_support.h"

namespace ks {
namespace {

constexpr double kLon = 8.5;
constexpr double kLat = 47.4;

// A fix metres north of the start at ms, reporting speed km/h.
struct Step {
    // Counted from the start, not from the step before: after a rejected 1028, the step at 83 is
    // 55 m on from the accepted 28.
    double north;
    int speed;
    std::uint32_t ms;
    FixVerdict verdict;
};

FixSample At(const Step& step) {
    // The circumference EarthRadius * kTwoPi spans 360 degrees, so this turns metres into degrees:
    // at about 111 km a degree, 1028 m is roughly 0.0092. Only the latitude varies, so the
    // distance between two steps is the difference of their north values.
    const double lat = kLat + step.north * 360.0 / (EarthRadius * kTwoPi);
    return FixSample{test::Micro(kLon), test::Micro(lat), step.speed, step.ms};
}

constexpr FixVerdict kOk = FixVerdict::kPlausible;
constexpr FixVerdict kJump = FixVerdict::kJump;
constexpr FixVerdict kMismatch = FixVerdict::kSpeedMismatch;
constexpr FixVerdict kFrozen = FixVerdict::kFrozen;
constexpr FixVerdict kImpossible = FixVerdict::kImpossibleSpeed;

struct FilterCase {
    const char* legend;
    std::vector<Step> steps;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in FilterCase's namespace;
// without it a failure prints the raw bytes of the struct.
void PrintTo(const FilterCase& c, std::ostream* out) {
    *out << c.legend;
}

class FixFilterCase : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FixFilterCase, JudgesEachFix) {
    // One filter for the whole sequence: a new one per step would have no earlier fix to compare
    // with.
    FixFilter filter;
    int i = 0;
    for (const Step& step : GetParam().steps) {
        EXPECT_EQ(filter.Judge(At(step)), step.verdict) << "fix " << i;
        ++i;
    }
}

// 100 km/h is 27.8 m a second.
const FilterCase kCases[] = {
    {.legend = "a steady drive at 100 km/h passes",
     .steps = {{0, 100, 0, kOk}, {28, 100, 1000, kOk}, {56, 100, 2000, kOk}, {83, 100, 3000, kOk}}},
    {.legend = "a jump of 1 km between two fixes is no fix, and the way on from before it is",
     .steps = {{0, 100, 0, kOk},
               {28, 100, 1000, kOk},
               {1028, 100, 2000, kJump},
               {83, 100, 3000, kOk},
               {111, 100, 4000, kOk}}},
    {.legend = "a jump of 120 m at 50 km/h: 432 km/h is beyond any car",
     .steps = {{0, 50, 0, kOk}, {14, 50, 1000, kOk}, {134, 50, 2000, kJump}}},
    {.legend = "a jump of 60 m at 50 km/h is within a car's reach but not the reported speed",
     .steps = {{0, 50, 0, kOk}, {14, 50, 1000, kOk}, {88, 50, 2000, kMismatch}}},
    {.legend = "a reported speed of 2418 km/h is no fix",
     .steps = {{0, 100, 0, kOk}, {28, 2418, 1000, kImpossible}, {56, 100, 2000, kOk}}},
    {.legend = "a reported 21 km/h while the fixes move at 100 km/h",
     .steps = {{0, 100, 0, kOk}, {28, 21, 1000, kMismatch}}},
    {.legend = "one repeated fix at speed is a receiver's pace, not a fault",
     .steps = {{0, 100, 0, kOk}, {28, 100, 1000, kOk}, {28, 100, 2000, kOk}, {83, 100, 3000, kOk}}},
    {.legend = "a fix held for more than 2.5 s while moving is frozen until a new one comes",
     .steps = {{0, 100, 0, kOk},
               {28, 100, 1000, kOk},
               {28, 100, 2000, kOk},
               {28, 100, 3000, kOk},
               {28, 100, 4000, kFrozen},
               {28, 100, 14000, kFrozen},
               {306, 100, 15000, kOk}}},
    {.legend = "standing still, the same fix is no fault",
     .steps = {{0, 0, 0, kOk}, {0, 0, 5000, kOk}, {0, 5, 10000, kOk}}},
    {.legend = "after a gap of more than 10 s any place can be reached",
     .steps = {{0, 100, 0, kOk}, {5000, 100, 11000, kOk}, {5028, 100, 12000, kOk}}},
    {.legend = "a wrong first fix: after five rejections the filter starts over",
     .steps = {{5000, 100, 0, kOk},
               {28, 100, 1000, kJump},
               {56, 100, 2000, kJump},
               {83, 100, 3000, kJump},
               {111, 100, 4000, kJump},
               {139, 100, 5000, kJump},
               {167, 100, 6000, kOk},
               {194, 100, 7000, kOk}}},
};

// GoogleTest wants unique names, so no two cases may share a legend.
std::string CaseName(const ::testing::TestParamInfo<FilterCase>& info) {
    return test::LegendAsTestName(info.param.legend);
}

INSTANTIATE_TEST_SUITE_P(Fixes, FixFilterCase, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace ks
