// One press of the recording button, from the navigator's position to the POI in its overlay,
// the POI set and the log.
#include <gtest/gtest.h>

#include "data/overlay_files.h"
#include "detect/geodesy.h"
#include "record/overlay_changes.h"
#include "record/pending_poi.h"
#include "record/poi_type_choice.h"
#include "record/record_poi.h"
#include "record_poi_bench.h"

namespace ks {

// The choice travels by two ways: the index goes into the pending POI and the return value says
// whether there is one. With nothing chosen the index is set to -1 as well, so that no earlier
// choice remains.
int test::ScriptedDriver::BrowseOverlays() {
    asked.push_back("browser");
    PendingPoi().typeIndex = browsedType;
    return browsedType >= 0 ? kChoiceOtherOverlay : kChoiceNone;
}

namespace {

using test::kCarLatitude;
using test::kCarLongitude;
using test::RecordingBench;

// Catalogue indices of the types that Fill adds. As members they can be named in a table before
// their values are known.
struct Catalogue {
    int own, speed50, redLight, both, mobile;
};

// The types get the indices 0 to 4 in the order of the calls. "Both" has no speed limit, so it
// matches the choice of both cameras with limit 0. "Mobile" has neither camera flag, so the tests
// reach it through the browser, and its detection is off.
Catalogue Fill(test::RecordingCatalogue& c) {
    c.AddCategory(1, u"Cameras");
    Catalogue k{};
    k.own = c.AddType({.name = u"Kerbsentry", .id = 0});
    k.speed50 = c.AddType(
        {.name = u"Speed 50", .id = 10, .categoryID = 1, .speedCamera = 1, .speedLimit = 50});
    k.redLight = c.AddType({.name = u"Red light", .id = 11, .categoryID = 1, .redLight = 1});
    k.both =
        c.AddType({.name = u"Both", .id = 12, .categoryID = 1, .speedCamera = 1, .redLight = 1});
    k.mobile = c.AddType({.name = u"Mobile", .id = 13, .categoryID = 1, .detect = 0});
    return k;
}

TEST(RecordPoiTest, TheDriversChoiceNamesTheOverlay) {
    struct Row {
        const char* legend;
        int typeAnswer;
        int speedLimit;
        bool browse;  // the browser chooses "Mobile"
        // A pointer to member, because the table is built before Fill has run for the row's own
        // bench.
        int Catalogue::*expected;
        std::vector<std::string> asked;
    };
    const Row rows[] = {
        {"untouched for ten seconds", 0, 0, false, &Catalogue::own, {"type"}},
        {"speed camera, 50", 2, 50, false, &Catalogue::speed50, {"type", "speed limit"}},
        {"speed camera, then Exit: limit 0 has no type",
         2,
         0,
         false,
         &Catalogue::own,
         {"type", "speed limit"}},
        {"speed camera 80: no such type", 2, 80, false, &Catalogue::own, {"type", "speed limit"}},
        {"red light camera", 1, 0, false, &Catalogue::redLight, {"type"}},
        {"red light and speed camera, no limit",
         3,
         0,
         false,
         &Catalogue::both,
         {"type", "speed limit"}},
        {"More, an overlay chosen", 8, 0, true, &Catalogue::mobile, {"type", "browser"}},
        {"More, nothing chosen", 8, 0, false, &Catalogue::own, {"type", "browser"}},
    };
    for (const Row& row : rows) {
        // Each row gets a new bench, so the dialogs asked, the POI set and the log start empty and
        // the counts of 1 below belong to this press.
        SCOPED_TRACE(row.legend);
        RecordingBench bench;
        const Catalogue k = Fill(bench.catalogue);
        bench.driver.typeAnswer = row.typeAnswer;
        bench.driver.speedLimit = row.speedLimit;
        bench.driver.browsedType = row.browse ? k.mobile : -1;

        const RecordingResult result = RecordPoi(bench.driver, bench.settings());
        const int expected = k.*row.expected;
        const OverlayType& type = bench.catalogue.Type(expected);
        EXPECT_EQ(result.outcome, RecordingOutcome::kRecorded);
        // Wherever the choice leads to no type, the own overlay takes the POI. For "speed camera
        // 80" both dialogs are shown, the lookup finds nothing, and index 0 is expected with the
        // outcome still kRecorded.
        EXPECT_EQ(result.typeIndex, expected);
        EXPECT_EQ(bench.driver.asked, row.asked);
        EXPECT_EQ(bench.driver.beeps, 1);
        EXPECT_EQ(type.InUse, 1);

        ASSERT_EQ(bench.nav.AddedPois().size(), 1u);
        EXPECT_EQ(bench.nav.AddedPois()[0].overlayName, Utf16ToUtf8(OverlayStem(type)));
        EXPECT_EQ(bench.nav.AddedPois()[0].x, kCarLongitude);
        EXPECT_EQ(bench.nav.AddedPois()[0].y, kCarLatitude);

        ASSERT_EQ(PoiCount(), 1);
        const Poi& p = *ItemListAt(PoiSet(), 0);
        EXPECT_EQ(p.longitude, kCarLongitude);
        EXPECT_EQ(p.latitude, kCarLatitude);
        EXPECT_EQ(p.typeIndex, expected);
        // The POI carries its type's Detect value: 0 for "Mobile", 1 for the others.
        EXPECT_EQ(p.detect, type.Detect);
        const std::vector<RecordedPoi> log = bench.Log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].action, kRecordedPoiAdded);
        EXPECT_EQ(log[0].typeID, type.ID);
        EXPECT_EQ(log[0].longitude, kCarLongitude);
        EXPECT_EQ(log[0].latitude, kCarLatitude);
        EXPECT_EQ(log[0].time.year, bench.clock.LocalTime().year);
    }
}

TEST(RecordPoiTest, TheProgramWritesTheOverlayOnlyWhenTheNavigatorRefuses) {
    {
        // The block ends this bench before the next one begins. Both install the same global
        // clock, navigator channel and POI set, so a later destructor would clear those of the
        // second bench.
        RecordingBench bench;
        Fill(bench.catalogue);
        RecordPoi(bench.driver, bench.settings());
        EXPECT_EQ(bench.Overlay(u"Kerbsentry.ov2"), "") << "the navigator stored it";
    }
    RecordingBench bench;
    Fill(bench.catalogue);
    // Only the add request is refused. The position request still succeeds, so the press reaches
    // the point where the program writes the record itself.
    bench.nav.SetResult("AddPoiV01", 1);
    RecordPoi(bench.driver, bench.settings());
    EXPECT_EQ(bench.Overlay(u"Kerbsentry.ov2").size(), kPoiRecordBytes);
    EXPECT_EQ(bench.Log().size(), 1u);
}

TEST(RecordPoiTest, APressWithoutAUsablePositionIsIgnoredSilently) {
    struct Row {
        const char* legend;
        void (*set)(RecordingBench&);
    };
    // The lambdas capture nothing and so convert to plain function pointers; each receives the
    // bench it has to disturb.
    const Row rows[] = {
        {"a dialog is open", [](RecordingBench&) { OpenDialogCount() = 1; }},
        {"no navigator window", [](RecordingBench& b) { b.windows.RemoveWindow(b.navWindow); }},
        {"negative position status", [](RecordingBench& b) { b.nav.Model().positionStatus = -1; }},
        {"no answer",
         [](RecordingBench& b) {
             b.nav.SetFault("GetCurrentPositionV01", ScriptedFault::kNoAnswer);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        RecordingBench bench;
        Fill(bench.catalogue);
        // The disturbance comes after the bench and the catalogue are complete, so it is the sole
        // reason for the press to be ignored. The bench's destructor sets the dialog count back to
        // 0, which keeps the first row from affecting the others.
        row.set(bench);
        EXPECT_EQ(RecordPoi(bench.driver, bench.settings()).outcome, RecordingOutcome::kIgnored);
        EXPECT_EQ(bench.driver.beeps, 0);
        // The position is checked before the driver notices anything: neither a beep nor a dialog
        // may come first.
        EXPECT_TRUE(bench.driver.asked.empty());
        EXPECT_EQ(PoiCount(), 0);
        EXPECT_FALSE(bench.root.Exists(std::u16string(test::kMapFolder) + u"Kerbsentry.OVS"));
    }
}

// The next tick takes the candidates again and finds the new POI ahead, when its type detects.
TEST(RecordPoiTest, TheRecordedPoiIsAheadAtTheNextTick) {
    for (const bool detect : {true, false}) {
        SCOPED_TRACE(detect ? "detecting type" : "type with detection off");
        RecordingBench bench;
        const Catalogue k = Fill(bench.catalogue);
        // Detect has to be changed before the press, because the recorded POI takes over the value
        // its type has at that moment.
        bench.catalogue.Get().Types->storage[k.own].Detect = detect ? 1 : 0;
        // Set to true first, so that the false below can come only from the recording.
        CandidatesValid() = true;
        RecordPoi(bench.driver, bench.settings());
        EXPECT_FALSE(CandidatesValid());

        // 200 m south of the POI, heading north at 50 km/h.
        const std::int32_t x = kCarLongitude * 10;
        // The search counts in millionths of a degree, ten times finer than the recorded position.
        // 1800 units are 0.0018 degrees of latitude, at about 111 km per degree some 200 m.
        const std::int32_t y = kCarLatitude * 10 - 1800;
        RebuildCandidates(x, y);
        // The POI is in the set in both rounds. With detection off it must not turn up in the
        // search result.
        ItemList<SearchResult>* ahead = SearchAhead(x, y, 50, 0, bench.settings().Types);
        EXPECT_EQ(ItemListCount(ahead), detect ? 1 : 0);
    }
}

// The position is usable and the driver chooses nothing, so the press falls back on the own
// overlay. With only "Other" in the catalogue there is no type to record under, and the press must
// end without a call to add a POI.
TEST(RecordPoiTest, ACatalogueWithoutTheOwnOverlayRecordsNothing) {
    RecordingBench bench;
    bench.catalogue.AddType({.name = u"Other", .id = -2});
    EXPECT_EQ(RecordPoi(bench.driver, bench.settings()).outcome, RecordingOutcome::kIgnored);
    EXPECT_EQ(PoiCount(), 0);
    EXPECT_TRUE(bench.nav.AddedPois().empty());
}

}  // namespace
}  // namespace ks
