// Removing a false POI near the press: which POI is offered, what the driver is asked, and
// what the overlay, the POI set and the log hold afterwards.
#include <gtest/gtest.h>

#include "data/overlay_files.h"
#include "record/overlay_changes.h"
#include "record/poi_type_choice.h"
#include "record/record_poi.h"
#include "record/remove_false_poi.h"
#include "record_poi_bench.h"

namespace ks {
namespace {

using test::kCarLatitude;
using test::kCarLongitude;
using test::kMapFolder;
using test::RecordingBench;

// North of the car by n overlay units of latitude: 1.11319 m each.
Poi North(int n, int typeIndex, int detect = 1) {
    // The longitude stays that of the car, so the distance is n times 1.11319 m and nothing else:
    // n = 54 lies 60.1 m away. A negative n lies to the south.
    return Poi{kCarLongitude, kCarLatitude + n, typeIndex, detect};
}

// The values AddType returned, which go into a POI's typeIndex. They are not the overlay IDs 0, 10
// and 11; the log keeps those as typeID.
struct Types {
    int own, service, otherService;
};

// Must run before AddPoi, since the POIs need the indexes returned here. ID 0 marks the user's own
// overlay; Mobile is the one whose detect flag is off.
Types Fill(test::RecordingCatalogue& c) {
    Types t{};
    t.own = c.AddType({.name = u"Kerbsentry", .id = 0});
    t.service = c.AddType({.name = u"Speed 50", .id = 10, .categoryID = 1});
    t.otherService = c.AddType({.name = u"Mobile", .id = 11, .categoryID = 1, .detect = 0});
    return t;
}

// Brackets the limit with neighbouring whole units: 89 x 1.11319 = 99.07 m is offered, 90 x
// 1.11319 = 100.19 m is not. Both cases show exactly one dialog, so flags and text have to tell
// the question from the notice.
TEST(RemoveFalsePoiTest, OnlyAPoiNearerThanAHundredMetresIsOffered) {
    struct Row {
        const char* legend;
        int units;
        bool offered;
    };
    const Row rows[] = {
        {"99.1 m", 89, true},
        {"100.2 m", 90, false},
        {"150 m", 135, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        RecordingBench bench;
        const Types t = Fill(bench.catalogue);
        AddPoi(North(row.units, t.service));
        // Yes is scripted for the far rows too: a yes to the notice must not delete anything.
        bench.driver.confirmAnswer = kConfirmYes;
        const RecordingResult result =
            RemoveFalsePoi(bench.driver, bench.settings(), kCarLongitude, kCarLatitude);
        ASSERT_EQ(bench.driver.confirmations.size(), 1u);
        const ConfirmParams& asked = bench.driver.confirmations[0];
        EXPECT_EQ(asked.caption, u"POI Delete");
        if (row.offered) {
            EXPECT_EQ(asked.flags, kConfirmQuestion);
            EXPECT_EQ(std::u16string(asked.text),
                      u"Are you sure you want to delete the POI from overlay 'Speed 50'?");
            // The picture takes the overlay's name with the space turned into an underscore:
            // "Speed 50" gives Speed_50.bmp.
            EXPECT_EQ(asked.image, u"\\My Documents\\Kerbsentry Files\\Speed_50.bmp");
            EXPECT_EQ(result.outcome, RecordingOutcome::kRemoved);
            EXPECT_EQ(PoiCount(), 0);
        } else {
            EXPECT_EQ(asked.flags, kConfirmNotice);
            EXPECT_EQ(std::u16string(asked.text),
                      u"No POI within 100 meters of the current position");
            EXPECT_EQ(result.outcome, RecordingOutcome::kNothingNear);
            EXPECT_EQ(PoiCount(), 1);
            EXPECT_TRUE(bench.nav.DeletedPois().empty());
        }
    }
}

// The nearer POI is added second and on the other side of the car, so neither taking the first in
// the set nor comparing signed offsets would pass.
TEST(RemoveFalsePoiTest, TheNearestIsOfferedWhateverItsDetectFlag) {
    RecordingBench bench;
    const Types t = Fill(bench.catalogue);
    AddPoi(North(54, t.service));           // 60 m
    AddPoi(North(-27, t.otherService, 0));  // 30 m south, never warned of
    bench.driver.confirmAnswer = kConfirmYes;
    RemoveFalsePoi(bench.driver, bench.settings(), kCarLongitude, kCarLatitude);
    ASSERT_EQ(bench.driver.confirmations.size(), 1u);
    EXPECT_EQ(std::u16string(bench.driver.confirmations[0].text),
              u"Are you sure you want to delete the POI from overlay 'Mobile'?");
    ASSERT_EQ(bench.nav.DeletedPois().size(), 1u);
    EXPECT_EQ(bench.nav.DeletedPois()[0].overlayName, "Mobile");
    // Name and latitude together show that the navigator was told of the southern POI and not of
    // the one 54 units north.
    EXPECT_EQ(bench.nav.DeletedPois()[0].y, kCarLatitude - 27);
    ASSERT_EQ(PoiCount(), 1);
    EXPECT_EQ(ItemListAt(PoiSet(), 0)->typeIndex, t.service);
}

// The POI is 11 m away, so the question is asked and the No alone keeps it. The outcome is kKept,
// distinct from kNothingNear, where there was nothing to decide.
TEST(RemoveFalsePoiTest, AnUnconfirmedRemovalChangesNothing) {
    RecordingBench bench;
    const Types t = Fill(bench.catalogue);
    AddPoi(North(10, t.service));
    bench.driver.confirmAnswer = kConfirmNo;
    EXPECT_EQ(RemoveFalsePoi(bench.driver, bench.settings(), kCarLongitude, kCarLatitude).outcome,
              RecordingOutcome::kKept);
    EXPECT_EQ(PoiCount(), 1);
    EXPECT_TRUE(bench.nav.DeletedPois().empty());
    EXPECT_FALSE(bench.root.Exists(std::u16string(kMapFolder) + u"Kerbsentry.OVS"));
}

// A POI of the service is reported to it as removed; one of the user's own overlays that was
// recorded here leaves no trace at all.
TEST(RemoveFalsePoiTest, TheLogKeepsWhatTheServiceMustHear) {
    RecordingBench bench;
    const Types t = Fill(bench.catalogue);
    const Poi own = North(5, t.own);
    const Poi service = North(-5, t.service);
    // Shares the service POI's type and longitude but has latitude 1, so it stands for another
    // place. Neither removal below may take it for its own entry.
    ASSERT_EQ(AppendRecordedPoi(kMapFolder, kRecordedPoiLogName,
                                MakeRecordedPoi(kRecordedPoiAdded, 10, service.longitude, 1)),
              1);
    // Matches the own POI in type ID and position, so removing that POI erases this entry.
    ASSERT_EQ(AppendRecordedPoi(kMapFolder, kRecordedPoiLogName,
                                MakeRecordedPoi(kRecordedPoiAdded, 0, own.longitude, own.latitude)),
              1);
    bench.driver.confirmAnswer = kConfirmYes;

    AddPoi(own);
    RemoveFalsePoi(bench.driver, bench.settings(), own.longitude, own.latitude);
    std::vector<RecordedPoi> log = bench.Log();
    ASSERT_EQ(log.size(), 1u) << "the own overlay's entry is gone, no removal noted";
    EXPECT_EQ(log[0].typeID, 10);

    AddPoi(service);
    RemoveFalsePoi(bench.driver, bench.settings(), service.longitude, service.latitude);
    log = bench.Log();
    // The older "added" entry keeps index 0 and the removal is appended behind it, at index 1.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].action, kRecordedPoiRemoved);
    EXPECT_EQ(log[1].typeID, 10);
    EXPECT_EQ(log[1].longitude, service.longitude);
    EXPECT_EQ(log[1].latitude, service.latitude);
    EXPECT_EQ(PoiCount(), 0);
}

// Removing an own POI must not write the empty list of a damaged log over it.
TEST(RemoveFalsePoiTest, AnOwnRemovalLeavesADamagedLogAsItWas) {
    RecordingBench bench;
    const Types t = Fill(bench.catalogue);
    const Poi own = North(5, t.own);
    ASSERT_EQ(AppendRecordedPoi(kMapFolder, kRecordedPoiLogName,
                                MakeRecordedPoi(kRecordedPoiAdded, 0, own.longitude, own.latitude)),
              1);
    const std::u16string logPath = std::u16string(kMapFolder) + std::u16string(kRecordedPoiLogName);
    std::string damaged = bench.root.Get(logPath);
    ASSERT_FALSE(damaged.empty());
    // XOR with a nonzero value changes the byte whatever it held, so the file surely differs from
    // the one written.
    damaged[3] ^= 0x5a;
    bench.root.Put(logPath, damaged);
    bench.driver.confirmAnswer = kConfirmYes;

    AddPoi(own);
    RemoveFalsePoi(bench.driver, bench.settings(), own.longitude, own.latitude);
    EXPECT_EQ(PoiCount(), 0) << "the POI itself is still removed";
    // Compares the whole content, so an emptied or rewritten log would fail here.
    EXPECT_EQ(bench.root.Get(logPath), damaged);
}

TEST(RemoveFalsePoiTest, TheProgramRewritesTheOverlayWhenTheNavigatorCannot) {
    RecordingBench bench;
    const Types t = Fill(bench.catalogue);
    const Poi poi = North(5, t.service);
    ASSERT_EQ(AppendPoiRecord(kMapFolder, u"Speed_50.ov2", poi.longitude, poi.latitude), 1);
    // This second record, 1000 units of longitude away, must survive: the rewrite has to drop one
    // record and not the whole file.
    ASSERT_EQ(AppendPoiRecord(kMapFolder, u"Speed_50.ov2", poi.longitude + 1000, poi.latitude), 1);
    AddPoi(poi);
    // With this result the navigator's delete counts as failed. It is tried twice in all, and then
    // the program edits the .ov2 file itself.
    bench.nav.SetResult("DeleteClosestPoiV01", 3);
    bench.driver.confirmAnswer = kConfirmYes;
    RemoveFalsePoi(bench.driver, bench.settings(), kCarLongitude, kCarLatitude);
    EXPECT_EQ(bench.nav.CallCount("DeleteClosestPoiV01"), 2) << "asked once more";
    EXPECT_EQ(bench.Overlay(u"Speed_50.ov2").size(), kPoiRecordBytes);
}

// "Remove false POI" in the POI Type dialog, after which the removed POI cannot warn again.
TEST(RemoveFalsePoiTest, ThePressRemovesAndTheNextTickCannotWarn) {
    RecordingBench bench;
    const Types t = Fill(bench.catalogue);
    AddPoi(North(20, t.service));
    // Positions for the search are in tenths of an overlay unit. The point lies 1800 tenths, so
    // 180 units, south of the car; the POI 20 units north of the car is then 200 units, about 223
    // m, away.
    const std::int32_t x = kCarLongitude * 10;
    const std::int32_t y = kCarLatitude * 10 - 1800;
    RebuildCandidates(x, y);
    CandidatesValid() = true;
    // The search must find the POI before the removal, or the 0 at the end would prove nothing.
    ASSERT_EQ(ItemListCount(SearchAhead(x, y, 50, 0, bench.settings().Types)), 1);

    bench.driver.typeAnswer = kChoiceRemove;
    bench.driver.confirmAnswer = kConfirmYes;
    const RecordingResult result = RecordPoi(bench.driver, bench.settings());
    EXPECT_EQ(result.outcome, RecordingOutcome::kRemoved);
    EXPECT_EQ(bench.driver.asked, (std::vector<std::string>{"type", "confirm"}));
    EXPECT_TRUE(bench.nav.AddedPois().empty()) << "nothing recorded";
    EXPECT_EQ(PoiCount(), 0);
    // The removal has to clear the flag set above, because the candidates built earlier still hold
    // the removed POI.
    EXPECT_FALSE(CandidatesValid());
    // Building the candidates afresh shows that the POI has left the set itself and is not just
    // hidden by the cleared flag.
    RebuildCandidates(x, y);
    EXPECT_EQ(ItemListCount(SearchAhead(x, y, 50, 0, bench.settings().Types)), 0);
}

}  // namespace
}  // namespace ks
