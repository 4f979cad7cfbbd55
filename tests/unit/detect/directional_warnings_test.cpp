/*
 * Checks how the angle between two directions is taken and which search results stay once the
 * car's heading is considered. The filter tests go through the real loading path: records are
 * written as an overlay file, the POI set and then the candidates are rebuilt from it, and a
 * search fills the list that the filter shortens in place. Each case loads its own POIs, and
 * results are compared by rounded distance, which serves as the POI's identity.
 */
#include "detect/directional_warnings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "detect/poi_set.h"
#include "detect_test_support.h"
#include "support/temp_device_root.h"

namespace ks {
namespace {

TEST(DirectionDifference, IsTheSmallerAngleBetween) {
    struct Case {
        const char* legend;
        int a, b, expected;
    };
    // The last case works out by remainders of 360: INT_MIN is equivalent to 232 and INT_MAX to
    // 127, so they lie 105 apart, while a plain int subtraction of the two would overflow.
    const Case cases[] = {
        {"equal", 90, 90, 0},
        {"across north", 350, 10, 20},
        {"opposite", 0, 180, 180},
        {"the other way round", 10, 300, 70},
        {"a heading beyond 360", 370, 0, 10},
        {"a negative heading", -10, 350, 0},
        {"extreme values do not overflow", INT_MIN, INT_MAX, 105},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DirectionDifference(c.a, c.b), c.expected) << c.legend;
    }
}

// POIs with and without a direction, loaded from an overlay file as the program loads them,
// searched straight north at 100 km/h, then kept along the heading.
class KeepAlongHeadingTest : public ::testing::Test {
  protected:
    static constexpr double kLon = 8.5;
    static constexpr double kLat = 47.4;

    // Can be called repeatedly within one test: settings, file, POI set and candidates are all
    // replaced. The candidates come last because they are chosen from the POI set around the
    // start.
    void Load(const std::vector<std::string>& records, int angle = 25) {
        settings_ = std::make_unique<test::TestSettings>();
        test::TestSettings* s = settings_.get();
        OverlayType type = test::MakeType(u"Cam");
        type.DetectionAngle = angle;
        s->Add(type);
        std::string bytes;
        for (const std::string& r : records) {
            bytes += r;
        }
        root_.Put(u"\\Maps\\Test\\Cam.ov2", bytes);
        RebuildPoiSet(u"\\Maps\\Test\\", s->settings.Types);
        RebuildCandidates(test::Micro(kLon), test::Micro(kLat));
    }
    // An extended record metres north of the start, with the direction text (empty: none).
    static std::string Record(double north, const std::string& direction, double east = 0) {
        Poi p = test::PoiOffset(kLon, kLat, north, east);
        // "0" is a real direction, north, so only an empty string leaves the direction out of the
        // record.
        return test::ExtendedRecordBytes(p.longitude, p.latitude,
                                         direction.empty() ? "" : "direction=" + direction);
    }
    // The distances (to 100 m) of the results kept at the heading.
    std::vector<int> KeptAt(int heading) {
        ItemList<SearchResult>* results = SearchAhead(test::Micro(kLon), test::Micro(kLat), 100,
                                                      heading, settings_->settings.Types);
        // The search takes millionths of a degree, the filter plain degrees; both must describe
        // the same point.
        KeepAlongHeading(results, GeoPoint{kLon, kLat}, heading, settings_->settings.Types);
        std::vector<int> kept;
        for (int i = 0; i < ItemListCount(results); ++i) {
            kept.push_back(100 *
                           static_cast<int>(std::lround(ItemListAt(results, i)->distance / 100)));
        }
        return kept;
    }
    // The POI set lives outside the fixture, so it would otherwise outlast the test.
    void TearDown() override { FreePoiSet(); }

    test::TempDeviceRoot root_;
    std::unique_ptr<test::TestSettings> settings_;
};

TEST_F(KeepAlongHeadingTest, DropsOnlyPoisWatchingAnotherDirection) {
    struct Case {
        const char* legend;
        std::string direction;  // of the POI 300 m ahead; a POI 500 m ahead has none
        int heading;
        int angle;
        std::vector<int> kept;
    };
    // With angle 25 the limit lies at 40 degrees. For direction 330 at heading 20 the heading is
    // 50 off, but the way to the camera, due north, only 30, so it stays; 315 is 65 and 45 off and
    // goes.
    const Case cases[] = {
        {"watching the car's direction", "0", 0, 25, {300, 500}},
        {"watching the other carriageway", "180", 0, 25, {500}},
        {"just inside the angle and the bend allowance", "40", 0, 25, {300, 500}},
        {"just outside them", "41", 0, 25, {500}},
        {"inside them across north", "325", 5, 25, {300, 500}},
        {"on a bend: the heading is off, the way to the camera is not", "330", 20, 25, {300, 500}},
        {"on a bend: the way to the camera is off too", "315", 20, 25, {500}},
        {"a narrower type narrows the allowance too", "30", 0, 10, {500}},
        {"no direction is kept whatever the heading", "", 0, 25, {300, 500}},
        {"a type that watches all round keeps every direction", "180", 0, 180, {300, 500}},
    };
    for (const Case& c : cases) {
        Load({Record(300, c.direction), Record(500, "")}, c.angle);
        EXPECT_EQ(KeptAt(c.heading), c.kept) << c.legend;
    }
}

TEST_F(KeepAlongHeadingTest, DropsPoisOnARoadBesideTheCar) {
    struct Case {
        const char* legend;
        double east;  // of the POI 300 m ahead, watching north
        int heading;
        std::vector<int> kept;  // a POI 500 m straight ahead has no direction
    };
    // At heading 2 the camera is still about 30 m off the car's line.
    const Case cases[] = {
        {"40 m aside, driving parallel: a road beside", 40, 0, {500}},
        {"40 m aside, the heading 2 degrees off: still parallel", 40, 2, {500}},
        {"40 m aside, the heading 3 degrees off: a swerving road, kept", 40, 357, {300, 500}},
        {"20 m aside is the car's own road", 20, 0, {300, 500}},
        {"on the car's line", 0, 0, {300, 500}},
    };
    for (const Case& c : cases) {
        Load({Record(300, "0", c.east), Record(500, "")});
        EXPECT_EQ(KeptAt(c.heading), c.kept) << c.legend;
    }
}

}  // namespace
}  // namespace ks
