// The map draws the POIs of its window from the index: the index must give exactly those of a
// box, however the overlays hold them, and take the overlays again only when they were replaced.

#include "poi_index.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace ks::navsim {
namespace {

using Poi = PoiIndex::Poi;

// Gathers what ForEachIn hands to its callback in a multiset, so the order of visits does not
// matter but repeats do: a place held by two overlays must be reported twice, which a plain set
// would hide.
std::multiset<Poi> In(const PoiIndex& index, std::int32_t minLon, std::int32_t maxLon,
                      std::int32_t minLat, std::int32_t maxLat) {
    std::multiset<Poi> found;
    index.ForEachIn(minLon, maxLon, minLat, maxLat, [&](std::int32_t lon, std::int32_t lat) {
        found.insert({lon, lat});
    });
    return found;
}

TEST(PoiIndex, GivesExactlyThePoisOfABox) {
    std::vector<OverlayPois> overlays(3);
    // The fixed seed gives the same points on each run with the same standard library, so a
    // failure can be repeated.
    std::mt19937 random(25);
    std::uniform_int_distribution<std::int32_t> coordinate(-1000, 1000);
    for (OverlayPois& overlay : overlays) {
        for (int i = 0; i < 2000; ++i) {
            overlay.pois.emplace_back(coordinate(random), coordinate(random));
        }
    }
    overlays[1].pois.emplace_back(5, 5);  // the same place twice, in two overlays
    overlays[2].pois.emplace_back(5, 5);
    PoiIndex index;
    ASSERT_TRUE(index.Update(overlays));
    // Equal places are not merged: 3 overlays of 2000 random POIs and the two extra ones at (5, 5)
    // make 6002.
    EXPECT_EQ(index.Size(), 6002u);
    struct Box {
        std::int32_t minLon, maxLon, minLat, maxLat;
        const char* legend;
    } boxes[] = {
        {-50, 50, -50, 50, "around the middle"},
        {5, 5, 5, 5, "a single place, held twice"},
        {-1000, -990, 990, 1000, "a corner, edges included"},
        {2000, 3000, -1000, 1000, "east of every POI"},
        {-1000, 1000, 1001, 2000, "north of every POI"},
        {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
         std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
         "everything"},
    };
    for (const Box& b : boxes) {
        std::multiset<Poi> expected;
        for (const OverlayPois& overlay : overlays) {
            for (const Poi& p : overlay.pois) {
                // This plain scan defines what belongs to a box: both edges count, so the box from
                // 5 to 5 holds the place (5, 5), and holds it at least twice.
                if (p.first >= b.minLon && p.first <= b.maxLon && p.second >= b.minLat &&
                    p.second <= b.maxLat) {
                    expected.insert(p);
                }
            }
        }
        EXPECT_EQ(In(index, b.minLon, b.maxLon, b.minLat, b.maxLat), expected) << b.legend;
    }
    EXPECT_TRUE(In(PoiIndex{}, -10, 10, -10, 10).empty()) << "an empty index";
}

TEST(PoiIndex, TakesTheOverlaysAgainOnlyWhenTheyWereReplaced) {
    std::vector<OverlayPois> overlays(1);
    overlays[0].pois = {{1, 1}, {2, 2}};
    PoiIndex index;
    EXPECT_TRUE(index.Update(overlays));
    EXPECT_FALSE(index.Update(overlays)) << "the same overlays";
    // Shrinking a vector leaves its buffer where it is, so the address alone would not show this
    // change; the count does.
    overlays[0].pois.pop_back();
    EXPECT_TRUE(index.Update(overlays)) << "one POI fewer";
    EXPECT_EQ(index.Size(), 1u);
    // The copy is made while the first vector still lives, so its buffer cannot have the same
    // address.
    std::vector<OverlayPois> reread = overlays;  // read again: new buffers, the same POIs
    EXPECT_TRUE(index.Update(reread));
    EXPECT_TRUE(index.Update({})) << "no overlays any more";
    EXPECT_EQ(index.Size(), 0u);
}

}  // namespace
}  // namespace ks::navsim
