/*
 * Checks how POIs are loaded, sorted, added, removed and searched around a position. The functions
 * under test share state that outlives a test: the set, the candidate list, the settings pointer
 * and the count of allocations to fail, so each test has to put back what it changes. Data flows
 * one way: a rebuild or AddPoi fills the set in order of longitude, RebuildCandidates notes the
 * indices of POIs near a position, and SearchAhead picks from those by distance and angle. Because
 * candidates are indices, a change to the set leaves them stale until they are rebuilt.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <tuple>
#include <vector>

#include "detect/detection_context.h"
#include "detect/poi_set.h"
#include "detect/section_monitor.h"
#include "detect_test_support.h"
#include "support/recording_message_boxes.h"
#include "support/temp_device_root.h"

namespace ks {
namespace {

using test::Micro;
using test::PoiOffset;

constexpr double kLon = 8.5;
constexpr double kLat = 47.4;

// Gives each test an empty set and one registered overlay type, whose index camera_ goes into the
// POIs it places. The detection code keeps a pointer to settings_, so the fixture has to outlive
// every call made through it.
class PoiSetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        camera_ = settings_.Add(test::MakeType(u"Cameras"));
        SetDetectionSettings(&settings_.settings);
        RebuildPoiSet(u"", nullptr);  // an empty set with its lists
    }
    // Runs before settings_ is destroyed, so the pointer handed over in SetUp is cleared while it
    // still points to a live object.
    void TearDown() override {
        FreePoiSet();
        SetDetectionSettings(nullptr);
    }
    // Each AddPoi leaves the set sorted by longitude, so a POI's index need not match its place in
    // the argument. Tests that need a chosen order append to PoiSet() directly.
    void Add(std::vector<Poi> pois) {
        for (const Poi& p : pois) {
            AddPoi(p);
        }
    }
    // Looks up each candidate's index in the set and copies the POI. Use it straight after
    // RebuildCandidates: once the set changes, an index may name another POI or lie past the end.
    std::vector<Poi> Candidates() {
        std::vector<Poi> out;
        for (int i = 0; i < ItemListCount(CandidateList()); ++i) {
            out.push_back(*ItemListAt(PoiSet(), *ItemListAt(CandidateList(), i)));
        }
        return out;
    }
    // SearchAhead looks only at the candidates, so they are rebuilt for the same position first;
    // otherwise a search would work on those of an earlier position or case.
    ItemList<SearchResult>* Search(int speed, int heading, double lon = kLon, double lat = kLat) {
        RebuildCandidates(Micro(lon), Micro(lat));
        return SearchAhead(Micro(lon), Micro(lat), speed, heading, settings_.settings.Types);
    }

    test::TestSettings settings_;
    int camera_ = 0;
};

TEST_F(PoiSetTest, EmptySetFindsNothing) {
    RebuildCandidates(Micro(kLon), Micro(kLat));
    EXPECT_EQ(ItemListCount(CandidateList()), 0);
    EXPECT_EQ(
        ItemListCount(SearchAhead(Micro(kLon), Micro(kLat), 100, 0, settings_.settings.Types)), 0);
    // Filled with a value no lookup would produce, to show that a miss leaves the caller's record
    // as it was.
    Poi out{7, 7, 7, 7};
    EXPECT_EQ(FindNearestPoi(Micro(kLon), Micro(kLat), RemovalRadius, out), -1);
    EXPECT_EQ(out.longitude, 7);
}

TEST_F(PoiSetTest, CandidateBoxIsSquareAndTakesOnlyDetectedPois) {
    struct Case {
        const char* legend;
        double north = 0, east = 0;
        int detect = 1;
        bool candidate;
    };
    // The rows bracket a half side between 2400 m and 2600 m. 2400 m south and 2400 m west is
    // about 3394 m away in a straight line and still a candidate, while 3000 m due east is not,
    // which a circle could not satisfy.
    const Case cases[] = {
        {.legend = "2000 m north", .north = 2000, .candidate = true},
        {.legend = "2000 m north-east, a corner of the square",
         .north = 1414,
         .east = 1414,
         .candidate = true},
        {.legend = "2400 m south-west", .north = -2400, .east = -2400, .candidate = true},
        {.legend = "3000 m east", .east = 3000, .candidate = false},
        {.legend = "2600 m south", .north = -2600, .candidate = false},
        {.legend = "2000 m north without detect flag",
         .north = 2000,
         .detect = 0,
         .candidate = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // Empties the set, so the count below can only come from this case's POI.
        RebuildPoiSet(u"", nullptr);
        Add({PoiOffset(kLon, kLat, c.north, c.east, camera_, c.detect)});
        RebuildCandidates(Micro(kLon), Micro(kLat));
        EXPECT_EQ(ItemListCount(CandidateList()), c.candidate ? 1 : 0);
    }
}

TEST_F(PoiSetTest, CandidateSearchScansOnlyTheBoxOfALargeSet) {
    // POIs every 1000 m along the parallel; the box keeps those within 2500 m east and west.
    for (int k = -20; k <= 20; ++k) {
        AddPoi(PoiOffset(kLon, kLat, 0, 1000.0 * k, camera_));
    }
    RebuildCandidates(Micro(kLon), Micro(kLat));
    std::vector<Poi> found = Candidates();
    // Of the 41 POIs placed, those with k from -2 to 2 lie within 2000 m; k = 3 and k = -3 are
    // 3000 m away and fall outside. That leaves five.
    ASSERT_EQ(found.size(), 5u);
    for (std::size_t i = 1; i < found.size(); ++i) {
        // Candidates follow the set's order of longitude; a strict rise also rules out the same
        // POI listed twice.
        EXPECT_LT(found[i - 1].longitude, found[i].longitude);
    }
}

TEST_F(PoiSetTest, LimitIsTheFirstWarningDistanceAtTheSpeed) {
    // 100 km/h and 30 s give 833.33 m.
    struct Case {
        const char* legend;
        double north;
        int speed;
        bool found;
    };
    const Case cases[] = {
        {.legend = "800 m ahead at 100 km/h", .north = 800, .speed = 100, .found = true},
        {.legend = "850 m ahead at 100 km/h", .north = 850, .speed = 100, .found = false},
        {.legend = "10 m ahead standing still", .north = 10, .speed = 0, .found = false},
        {.legend = "10 m ahead with a negative speed", .north = 10, .speed = -5, .found = false},
    };
    // The same sum gives 0 m at 0 km/h and about -41.7 m at -5 km/h, so without forward speed even
    // a POI 10 m ahead is out of reach.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        RebuildPoiSet(u"", nullptr);
        Add({PoiOffset(kLon, kLat, c.north, 0, camera_)});
        EXPECT_EQ(ItemListCount(Search(c.speed, 0)), c.found ? 1 : 0);
    }
}

TEST_F(PoiSetTest, DetectionAngleWrapsAroundNorth) {
    // At the equator the plane bearing of a point is the angle used to place it.
    struct Case {
        const char* legend;
        int heading;
        double bearing;
        std::optional<double> rel =
            std::nullopt;  // the relative bearing when accepted; none: rejected
    };
    // Relative bearing is the POI's bearing less the heading, brought into the half turn either
    // side: 10 - 350 = -340 becomes 20, and 350 - 10 = 340 becomes -20. Without that step both
    // would be rejected. The limit lies between 24.9, accepted, and 26, rejected on either side.
    const Case cases[] = {
        {.legend = "heading 350, POI at 10", .heading = 350, .bearing = 10, .rel = 20},
        {.legend = "heading 10, POI at 350", .heading = 10, .bearing = 350, .rel = -20},
        {.legend = "heading 90, POI at 114.9", .heading = 90, .bearing = 114.9, .rel = 24.9},
        {.legend = "heading 90, POI at 116", .heading = 90, .bearing = 116},
        {.legend = "heading 90, POI at 64", .heading = 90, .bearing = 64},
        {.legend = "heading 0, POI straight behind", .heading = 0, .bearing = 180},
        {.legend = "heading 355, POI at 335", .heading = 355, .bearing = 335, .rel = -20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        RebuildPoiSet(u"", nullptr);
        // Every row uses the same offset from the position and the same speed, so distance cannot
        // decide between them, only the angle.
        Add({test::PoiAtPlaneBearing(10.0, 0.0, c.bearing, 0.005, camera_)});
        ItemList<SearchResult>* results = Search(100, c.heading, 10.0, 0.0);
        // Has to be an ASSERT: with an empty list the read of element 0 below would have no result
        // to look at.
        ASSERT_EQ(ItemListCount(results), c.rel ? 1 : 0);
        if (c.rel) {
            EXPECT_NEAR(ItemListAt(results, 0)->relativeBearing, *c.rel, 0.05);
        }
    }
}

TEST_F(PoiSetTest, WideAngleAcceptsEveryDirection) {
    // Setting this after SetUp is enough, because Search passes the types again on each call. The
    // POI due south then has a relative bearing of 180 at heading 0, the furthest a direction can
    // be from straight ahead.
    settings_.Type(camera_).DetectionAngle = 180;
    Add({PoiOffset(kLon, kLat, -300, 0, camera_)});
    EXPECT_EQ(ItemListCount(Search(100, 0)), 1);
}

TEST_F(PoiSetTest, ResultsComeNearestFirstWithACopyOfThePoi) {
    // The small east offsets make the order in the set, west to east, 600, 400, 300 m: the reverse
    // of the expected result. A search that merely kept the set's order would fail.
    Add({PoiOffset(kLon, kLat, 400, 0, camera_), PoiOffset(kLon, kLat, 300, 1, camera_),
         PoiOffset(kLon, kLat, 600, -1, camera_)});
    ItemList<SearchResult>* results = Search(100, 0);
    ASSERT_EQ(ItemListCount(results), 3);
    EXPECT_NEAR(ItemListAt(results, 0)->distance, 300, 1);
    EXPECT_NEAR(ItemListAt(results, 1)->distance, 400, 1);
    EXPECT_NEAR(ItemListAt(results, 2)->distance, 600, 1);
    for (int i = 0; i < 3; ++i) {
        const SearchResult* r = ItemListAt(results, i);
        // The three latitudes differ, so equal latitudes show that poiIndex and the copied POI
        // name the same record.
        EXPECT_EQ(ItemListAt(PoiSet(), r->poiIndex)->latitude, r->poi.latitude);
    }
}

TEST_F(PoiSetTest, SortOrdersAnySetIncludingManyEqualLongitudes) {
    // A fixed seed gives the same records on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<Poi> pois;
    for (int i = 0; i < 5000; ++i) {
        // Few distinct longitudes: the set must still sort (and quickly).
        pois.push_back(Poi{static_cast<std::int32_t>(random() % 7) - 3, i, 0, 1});
    }
    // A long run of one key is the hard case for a partitioning sort: if equal keys all fall on
    // one side, the work grows with the square of the run.
    for (int i = 0; i < 20000; ++i) {
        pois.push_back(Poi{42, i, 0, 1});
    }
    ItemList<Poi>* set = PoiSet();
    // Appended directly, since AddPoi would sort after each record and SortPois would never see a
    // list in disorder.
    for (const Poi& p : pois) {
        ItemListAppend(set, p);
    }
    SortPois(set);
    ASSERT_EQ(ItemListCount(set), static_cast<int>(pois.size()));
    std::vector<std::int32_t> latitudes;
    for (int i = 0; i < set->count; ++i) {
        if (i > 0) {
            EXPECT_LE(set->storage[i - 1].longitude, set->storage[i].longitude);
        }
        latitudes.push_back(set->storage[i].latitude);
    }
    // The two loops reuse latitudes 0 to 4999, so the latitudes are compared as sorted lists,
    // duplicates included, and not as a set of distinct values.
    std::vector<std::int32_t> expected;
    for (const Poi& p : pois) {
        expected.push_back(p.latitude);
    }
    std::sort(latitudes.begin(), latitudes.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(latitudes, expected);  // every record kept whole
}

// Sets large enough to be split in place before the buckets are finished in the scratch list,
// spans that need one to four digits, and the sort without memory for the scratch list.
TEST_F(PoiSetTest, SortOrdersLargeSetsOfEverySpan) {
    struct Case {
        const char* legend;
        int count;
        std::int32_t lowest;
        std::uint32_t span;  // longitudes from lowest to lowest + span - 1, at random
        bool scratch = true;
    };
    const Case cases[] = {
        {.legend = "the whole signed range", .count = 300000, .lowest = INT32_MIN, .span = 0},
        {.legend = "a country east of Greenwich",
         .count = 200000,
         .lowest = 500000,
         .span = 1000000},
        {.legend = "either side of the meridian",
         .count = 150000,
         .lowest = -300000,
         .span = 600000},
        {.legend = "few longitudes", .count = 100000, .lowest = -3, .span = 7},
        {.legend = "one longitude", .count = 70000, .lowest = 42, .span = 1},
        {.legend = "no memory for the scratch list",
         .count = 200000,
         .lowest = -18000000,
         .span = 36000000,
         .scratch = false},
        {.legend = "no memory for the scratch list, a dense country",
         .count = 200000,
         .lowest = 500000,
         .span = 100000,
         .scratch = false},
        {.legend = "a small set", .count = 20, .lowest = -10, .span = 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        std::mt19937 random(11);
        std::vector<Poi> pois;
        for (int i = 0; i < c.count; ++i) {
            const auto draw = static_cast<std::uint32_t>(random());
            // A span of 0 stands for all 2^32 longitudes, a count that does not fit in 32 bits; it
            // also has to be kept away from the modulo, which would divide by zero.
            const std::uint32_t offset = c.span == 0 ? draw : draw % c.span;
            // The sum is unsigned because it may pass the signed range: INT32_MIN plus an offset
            // of 0xFFFFFFFF wraps to INT32_MAX, where signed arithmetic would overflow. The
            // latitude i is unique and type and detect flag follow from it, so latitude 7 must
            // still have type 2 and flag 1 after sorting.
            pois.push_back(
                Poi{static_cast<std::int32_t>(static_cast<std::uint32_t>(c.lowest) + offset), i,
                    i % 5, i % 2});
        }
        // Random draws are unlikely to hit either end of the range, so the whole-range case gets
        // both by hand.
        if (c.lowest == INT32_MIN) {
            pois[7].longitude = INT32_MIN;
            pois[8].longitude = INT32_MAX;
        }
        ItemList<Poi>* set = PoiSet();
        ItemListClear(set);
        for (const Poi& p : pois) {
            ItemListAppend(set, p);
        }
        // Set only after the appends, which need memory themselves, so that the failure meets
        // SortPois.
        ItemListFailingAllocations() = c.scratch ? 0 : 1;
        SortPois(set);
        // Cleared before the first ASSERT: if the sort made no allocation the failure would still
        // be pending, and an early return would carry it into later tests.
        ItemListFailingAllocations() = 0;
        ASSERT_EQ(ItemListCount(set), c.count);
        std::vector<Poi> sorted(set->storage, set->storage + set->count);
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [](const Poi& a, const Poi& b) {
            return a.longitude < b.longitude;
        }));
        // Every record kept whole: the same records, whatever the order of equal longitudes.
        auto whole = [](const Poi& a, const Poi& b) {
            return std::tie(a.longitude, a.latitude, a.typeIndex, a.detect) <
                   std::tie(b.longitude, b.latitude, b.typeIndex, b.detect);
        };
        std::sort(sorted.begin(), sorted.end(), whole);
        std::sort(pois.begin(), pois.end(), whole);
        // Two records count as equal when neither comes before the other, so the fields listed in
        // whole serve both the sorting and the comparison. Passing both ends also makes a
        // difference in length fail.
        EXPECT_TRUE(
            std::equal(sorted.begin(), sorted.end(), pois.begin(), pois.end(),
                       [&](const Poi& a, const Poi& b) { return !whole(a, b) && !whole(b, a); }));
    }
}

TEST_F(PoiSetTest, FindFirstAtOrEast) {
    struct Case {
        const char* legend;
        std::vector<std::int32_t> longitudes;
        std::int32_t target;
        int expected;
    };
    // The result is an index from 0 to the count, and the count itself means that nothing lies at
    // or east of the target: 35 in {10, 20, 30} gives 3. Among equal longitudes it need not be the
    // first: 5 in {5, 5, 5, 7} gives 2, not 0.
    const Case cases[] = {
        {.legend = "west of everything", .longitudes = {10, 20, 30}, .target = 5, .expected = 0},
        {.legend = "east of everything", .longitudes = {10, 20, 30}, .target = 35, .expected = 3},
        {.legend = "between two", .longitudes = {10, 20, 30}, .target = 25, .expected = 2},
        {.legend = "a probe hits the target",
         .longitudes = {10, 20, 30},
         .target = 20,
         .expected = 1},
        {.legend = "one element east of the target",
         .longitudes = {10},
         .target = 5,
         .expected = 0},
        {.legend = "one element west of the target",
         .longitudes = {10},
         .target = 15,
         .expected = 1},
        {.legend = "a probe hits the last of equal longitudes",
         .longitudes = {5, 5, 5, 7},
         .target = 5,
         .expected = 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        RebuildPoiSet(u"", nullptr);
        for (std::int32_t lon : c.longitudes) {
            // The lists are written in ascending order, which the search relies on, as nothing
            // sorts them here.
            ItemListAppend(PoiSet(), Poi{lon, 0, 0, 1});
        }
        EXPECT_EQ(FindFirstAtOrEast(PoiSet(), c.target), c.expected);
    }
}

TEST_F(PoiSetTest, FindNearestPoi) {
    struct Case {
        const char* legend;
        std::vector<double> northMetres;  // POIs due north of the position
        double radius;
        int expectedIndex;  // in the (sorted) set; -1 for none
    };
    // In the first case the POI at 60 m is met first and already lies within the radius, so index
    // 1 shows that the lookup goes on to the nearer one at 40 m.
    const Case cases[] = {
        {.legend = "the nearer of 60 m and 40 m",
         .northMetres = {60, 40},
         .radius = 100,
         .expectedIndex = 1},
        {.legend = "a single POI beyond the radius",
         .northMetres = {100.5},
         .radius = 100,
         .expectedIndex = -1},
        {.legend = "a POI outside the latitude band",
         .northMetres = {150},
         .radius = 100,
         .expectedIndex = -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        RebuildPoiSet(u"", nullptr);
        // Same longitude for all: the sort keeps them apart only by whatever order it leaves,
        // so they are appended without sorting.
        for (double north : c.northMetres) {
            ItemListAppend(PoiSet(), PoiOffset(kLon, kLat, north, 0, camera_));
        }
        Poi out{};
        EXPECT_EQ(FindNearestPoi(Micro(kLon), Micro(kLat), c.radius, out), c.expectedIndex);
    }
}

TEST_F(PoiSetTest, FindNearestPoiTiesExactRadiusAndUndetectedPois) {
    Poi undetected = PoiOffset(kLon, kLat, 50, 0, camera_, 0);
    ItemListAppend(PoiSet(), undetected);
    ItemListAppend(PoiSet(), undetected);
    Poi out{};
    // Both at the same distance: the earlier one wins; the detect flag does not matter.
    EXPECT_EQ(FindNearestPoi(Micro(kLon), Micro(kLat), RemovalRadius, out), 0);
    EXPECT_EQ(out.detect, 0);

    // A POI at exactly the radius is not found; just inside it is.
    GeoPoint centre{OverlayUnitsToDegrees(MicroDegreesToOverlayUnits(Micro(kLon))),
                    OverlayUnitsToDegrees(MicroDegreesToOverlayUnits(Micro(kLat)))};
    // Measured between the stored coordinates instead of taken as 50, because rounding to overlay
    // units shifts the point a little and the check below needs the exact distance. The centre
    // goes through the same units for that reason.
    double d = Distance(centre, GeoPoint{OverlayUnitsToDegrees(undetected.longitude),
                                         OverlayUnitsToDegrees(undetected.latitude)});
    EXPECT_EQ(FindNearestPoi(Micro(kLon), Micro(kLat), d, out), -1);
    // The radius itself is excluded, so a millionth more is enough to find the POI, again the
    // earlier of the two.
    EXPECT_EQ(FindNearestPoi(Micro(kLon), Micro(kLat), d + 1e-6, out), 0);
}

// A record appended to a sorted set moves to its place; a set out of order elsewhere is sorted
// whole.
TEST_F(PoiSetTest, SortPutsAnAppendedRecordInItsPlace) {
    struct Case {
        const char* legend;
        std::vector<std::int32_t> longitudes;  // the last one appended
        std::vector<std::int32_t> expected;
    };
    const Case cases[] = {
        {"west of all", {-5, 0, 7, 9, -8}, {-8, -5, 0, 7, 9}},
        {"east of all", {-5, 0, 7, 9, 12}, {-5, 0, 7, 9, 12}},
        {"between two", {-5, 0, 7, 9, 3}, {-5, 0, 3, 7, 9}},
        {"beside equal longitudes", {1, 4, 4, 4, 6, 4}, {1, 4, 4, 4, 4, 6}},
        {"out of order before the appended one", {5, 1, 3, 2}, {1, 2, 3, 5}},
        {"out of order at the end of the rest", {1, 2, 9, 3, 4}, {1, 2, 3, 4, 9}},
        {"two records", {2, 1}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        ItemList<Poi>* set = PoiSet();
        ItemListClear(set);
        std::int32_t latitude = 0;
        for (std::int32_t longitude : c.longitudes) {
            // The latitude numbers the records from 1 in the order appended, so each can be told
            // apart even where longitudes are equal.
            ItemListAppend(set, Poi{longitude, ++latitude, 0, 1});
        }
        SortPois(set);
        std::vector<std::int32_t> longitudes;
        std::vector<std::int32_t> latitudes;
        for (int i = 0; i < set->count; ++i) {
            longitudes.push_back(set->storage[i].longitude);
            latitudes.push_back(set->storage[i].latitude);
        }
        EXPECT_EQ(longitudes, c.expected);
        std::sort(latitudes.begin(), latitudes.end());
        // With as many numbers as records, a highest equal to the count and no two alike, no
        // record was lost or doubled.
        EXPECT_EQ(latitudes.back(), static_cast<std::int32_t>(c.longitudes.size()));
        EXPECT_EQ(std::adjacent_find(latitudes.begin(), latitudes.end()), latitudes.end())
            << "every record once";
    }
}

TEST_F(PoiSetTest, AddAndRemoveKeepTheSetSortedAndLeaveCandidatesStale) {
    Add({PoiOffset(kLon, kLat, 300, 0, camera_), PoiOffset(kLon, kLat, 200, -10, camera_),
         PoiOffset(kLon, kLat, 100, 10, camera_)});
    EXPECT_EQ(PoiCount(), 3);
    AddPoi(PoiOffset(kLon, kLat, 400, -20, camera_));
    ASSERT_EQ(PoiCount(), 4);
    // The new POI is 20 m west of the position and the others at most 10 m west, so it has to move
    // to the front although it was added last.
    EXPECT_EQ(ItemListAt(PoiSet(), 0)->latitude, PoiOffset(kLon, kLat, 400, -20).latitude);
    // Valid indices here are 0 to 3; one at the count or below zero removes nothing and returns 0.
    EXPECT_EQ(RemovePoi(4), 0);
    EXPECT_EQ(RemovePoi(-1), 0);
    EXPECT_EQ(PoiCount(), 4);

    RebuildCandidates(Micro(kLon), Micro(kLat));
    ASSERT_EQ(ItemListCount(CandidateList()), 4);
    // Removing two POIs leaves indices 2 and 3 in the candidates: one now names another POI,
    // one is past the end and is skipped.
    EXPECT_EQ(RemovePoi(0), 1);
    // Indices close up after a removal, so index 0 now names another POI: first the one 400 m
    // north goes, then the one 200 m north.
    EXPECT_EQ(RemovePoi(0), 1);
    ASSERT_EQ(ItemListCount(CandidateList()), 4);
    // Searched without rebuilding the candidates: they still hold indices 0 to 3 while the set has
    // two POIs, so only 0 and 1 can give a result. Both remaining POIs are ahead and within reach,
    // hence two.
    ItemList<SearchResult>* results =
        SearchAhead(Micro(kLon), Micro(kLat), 100, 0, settings_.settings.Types);
    ASSERT_EQ(ItemListCount(results), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_LT(ItemListAt(results, i)->poiIndex, PoiCount());
    }
}

TEST_F(PoiSetTest, PolarAndBogusPositionsAreHarmless) {
    Add({PoiOffset(kLon, kLat, 300, 0, camera_)});
    // The width of a metre in degrees of longitude grows without bound towards the poles, and the
    // last two values are no latitudes at all, about 2147 degrees either way. The lowest is
    // written as a difference because 2147483648 does not fit in an int.
    const std::int32_t latitudes[] = {Micro(90.0), Micro(-90.0), Micro(89.99999), 2147483647,
                                      -2147483647 - 1};
    for (std::int32_t y : latitudes) {
        RebuildCandidates(Micro(kLon), y);
        SearchAhead(Micro(kLon), y, 100, 0, settings_.settings.Types);
        Poi out{};
        static_cast<void>(FindNearestPoi(Micro(kLon), y, RemovalRadius, out));
    }
    // No result is compared; the test passes if every call returns.
    SUCCEED();
}

TEST(PoiSetRebuild, ReadsTheOverlaysInUseWithTheirTypeIndexAndDetectFlag) {
    test::TempDeviceRoot root;
    test::TestSettings s;
    OverlayType fixed = test::MakeType(u"Fixed");
    OverlayType unused = test::MakeType(u"Unused");
    unused.InUse = 0;
    OverlayType quiet = test::MakeType(u"Quiet");
    quiet.Detect = 0;
    OverlayType missing = test::MakeType(u"Missing");
    s.Add(fixed);
    s.Add(unused);
    s.Add(quiet);
    s.Add(missing);
    // The file has its records in descending longitude and with a detect flag of 0, so the order
    // and flags expected below must come from the rebuild and the overlay's type.
    root.Put(u"\\Maps\\Test\\Fixed.ov2",
             test::OverlayBytes({Poi{900, 10, 0, 0}, Poi{100, 10, 0, 0}}));
    root.Put(u"\\Maps\\Test\\Unused.ov2", test::OverlayBytes({Poi{200, 10, 0, 0}}));
    root.Put(u"\\Maps\\Test\\Quiet.ov2", test::OverlayBytes({Poi{500, 10, 0, 0}}));
    CopyCut(s.settings.MapFolder, u"\\Maps\\Test\\");
    SetDetectionSettings(&s.settings);

    // Both are set to values the rebuild has to change, so the checks after it cannot pass on
    // leftovers.
    SectionState().state = kSectionActive;
    CandidatesValid() = true;
    RebuildPoiSet();
    ASSERT_EQ(PoiCount(), 3);
    // Type indices count every registered type, used or not: Quiet keeps 2 although Unused, at 1,
    // is skipped. Missing has no file and adds nothing, but does not stop the rebuild.
    const Poi expected[] = {{100, 10, 0, 1}, {500, 10, 2, 0}, {900, 10, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        const Poi* p = ItemListAt(PoiSet(), i);
        EXPECT_EQ(p->longitude, expected[i].longitude);
        EXPECT_EQ(p->typeIndex, expected[i].typeIndex);
        EXPECT_EQ(p->detect, expected[i].detect);
    }
    EXPECT_FALSE(CandidatesValid());
    EXPECT_EQ(SectionState().state, kSectionIdle);

    // A rebuild empties the set first.
    RebuildPoiSet();
    // Three again, not six.
    EXPECT_EQ(PoiCount(), 3);
    FreePoiSet();
    SetDetectionSettings(nullptr);
}

TEST(PoiSetRebuild, KeepsEachRecordsDirectionWithItsPositionAndType) {
    test::TempDeviceRoot root;
    test::TestSettings s;
    s.Add(test::MakeType(u"Fixed"));
    s.Add(test::MakeType(u"Mobile"));
    // The same position in both overlays, each with its own direction; a simple record and
    // other further data carry none.
    root.Put(u"\\Maps\\Test\\Fixed.ov2",
             test::ExtendedRecordBytes(700, 10, "direction=90") +
                 test::OverlayBytes({Poi{300, 10, 0, 0}}) +
                 test::ExtendedRecordBytes(500, 20, "id=17"));
    root.Put(u"\\Maps\\Test\\Mobile.ov2", test::ExtendedRecordBytes(700, 10, "direction=270") +
                                               test::ExtendedRecordBytes(100, 10, "direction=0"));
    CopyCut(s.settings.MapFolder, u"\\Maps\\Test\\");
    SetDetectionSettings(&s.settings);
    RebuildPoiSet();
    ASSERT_EQ(PoiCount(), 5);
    struct Row {
        const char* legend;
        Poi poi;
        int degrees;
    } rows[] = {
        {"first overlay's camera", {700, 10, 0, 1}, 90},
        {"second overlay's camera at the same place", {700, 10, 1, 1}, 270},
        {"north is a direction", {100, 10, 1, 1}, 0},
        {"simple record", {300, 10, 0, 1}, kNoDirection},
        {"other further data", {500, 20, 0, 1}, kNoDirection},
        {"no POI there", {701, 10, 0, 1}, kNoDirection},
    };
    for (const Row& row : rows) {
        // A direction is looked up by position and type together: the two records at 700, 10
        // differ only in type and give 90 and 270, and a longitude one unit off finds none.
        EXPECT_EQ(PoiDirection(row.poi), row.degrees) << row.legend;
    }
    // A rebuild from overlays without directions forgets them.
    root.Put(u"\\Maps\\Test\\Fixed.ov2", test::OverlayBytes({Poi{700, 10, 0, 0}}));
    root.Put(u"\\Maps\\Test\\Mobile.ov2", "");
    RebuildPoiSet();
    EXPECT_EQ(PoiDirection(Poi{700, 10, 0, 1}), kNoDirection);
    FreePoiSet();
    // A lookup has to work without a set too, and must not return a direction kept from before.
    EXPECT_EQ(PoiDirection(Poi{700, 10, 0, 1}), kNoDirection);
    // The settings are local to this test, so the pointer to them must not outlast it.
    SetDetectionSettings(nullptr);
}

}  // namespace
}  // namespace ks

namespace ks {
namespace {

TEST(PoiSetWithoutMemory, SearchesDoLessAndNothingBreaks) {
    test::TestSettings s;
    s.Add(test::MakeType(u"Cameras"));
    FreePoiSet();
    // Far more failures than the calls below should need, so that none of them gets memory;
    // freeing the set first leaves no earlier storage to fall back on.
    ItemListFailingAllocations() = 1000;
    RebuildPoiSet(u"", s.settings.Types);
    AddPoi(test::PoiOffset(kLon, kLat, 100, 0));
    RebuildCandidates(Micro(kLon), Micro(kLat));
    // EXPECT and not ASSERT while allocations fail: an early return would skip the reset below and
    // break the tests that follow.
    EXPECT_EQ(ItemListCount(SearchAhead(Micro(kLon), Micro(kLat), 100, 0, s.settings.Types)), 0);
    Poi out{};
    EXPECT_EQ(FindNearestPoi(Micro(kLon), Micro(kLat), RemovalRadius, out), -1);
    ItemListFailingAllocations() = 0;

    // With memory again the next rebuild and searches work.
    RebuildPoiSet(u"", s.settings.Types);
    // Added again because the first one was lost for want of memory; the single result below shows
    // that it was not kept.
    AddPoi(test::PoiOffset(kLon, kLat, 100, 0));
    RebuildCandidates(Micro(kLon), Micro(kLat));
    EXPECT_EQ(ItemListCount(SearchAhead(Micro(kLon), Micro(kLat), 100, 0, s.settings.Types)), 1);
    FreePoiSet();
}

}  // namespace
}  // namespace ks
