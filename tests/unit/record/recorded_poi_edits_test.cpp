// Taking back and moving recorded POIs: the overlay files and the POI set, mostly with no
// navigator.

#include "record/recorded_poi_edits.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "data/overlay_files.h"
#include "detect/poi_set.h"
#include "navlink/nav_presence.h"
#include "navlink/scripted_navigator.h"
#include "platform/clock.h"
#include "platform/fake_window_system.h"
#include "platform/text.h"
#include "support/recording_message_boxes.h"
#include "support/temp_device_root.h"

namespace ks {
namespace {

// Checks undoing and editing recorded POIs in the two places that must agree: the overlay files of
// the map and the POI set in memory. The fixture owns a catalogue of two types, and its Overlay
// helper writes POIs to a file and rebuilds the set from the files. A test then calls the function
// under test and reads back with InFile and InSet. The set, the flag for valid candidates and the
// navigator channel are process-wide, so they have to be reset between tests.
constexpr std::u16string_view kMap = u"\\TomTom\\Maps\\Demo\\";

// The part of a POI that the tests compare, used alike for what is read from a file and from the
// set.
struct Pos {
    std::int32_t lon, lat, typeIndex;
    bool operator==(const Pos&) const = default;
};
// Lets the test library print positions in a failure message; without it a mismatch would show raw
// bytes.
std::ostream& operator<<(std::ostream& os, const Pos& p) {
    return os << p.lon << ' ' << p.lat << " type " << p.typeIndex;
}

class RecordedPoiEditsTest : public ::testing::Test {
  protected:
    RecordedPoiEditsTest() {
        std::filesystem::create_directories(root.Host(kMap));
        types = ItemListCreate<OverlayType>(kOverlayTypesShape);
        // The order of these two calls fixes the indices used throughout: index 0 is ID 42 with
        // Detect 1, index 1 is ID 0 with Detect 0. Index and ID differ for both types, so code
        // that mixes them up fails.
        AddType(42, u"Speedcams", 1);
        AddType(0, u"Kerbsentry", 0);
    }
    ~RecordedPoiEditsTest() override {
        // The set outlives the fixture unless it is freed here, and the next test would start with
        // this one's POIs.
        FreePoiSet();
        ItemListDestroy(types);
    }
    void AddType(std::int32_t id, std::u16string_view name, std::int32_t detect) {
        OverlayType t{};
        t.ID = id;
        t.InUse = 1;
        t.Detect = detect;
        t.CategoryID = id > 0 ? 1 : kLocalCategoryID;
        CopyCut(t.Name, name);
        ItemListAppend(types, t);
    }
    // Puts the POIs into the overlay of the type and rebuilds the set from the files.
    void Overlay(int typeIndex, std::vector<std::pair<std::int32_t, std::int32_t>> pois) {
        const OverlayType* t = ItemListAt(types, typeIndex);
        // Appends to whatever the file already holds, so a second call for the same type adds POIs
        // and does not replace them. A failed append returns from this helper only; the test
        // itself goes on.
        for (auto [lon, lat] : pois)
            ASSERT_EQ(AppendPoiRecord(kMap, OverlayFileName(FieldView(t->Name), t->ID), lon, lat),
                      1);
        // Reads the overlays of the whole catalogue, not just the one written, so POIs from
        // earlier calls stay in the set.
        RebuildPoiSet(kMap, types);
    }
    // Reads into a list of its own, so looking at the file leaves the POI set untouched. The type
    // in the result is the argument passed in, not something found in the file.
    std::vector<Pos> InFile(int typeIndex) {
        const OverlayType* t = ItemListAt(types, typeIndex);
        ItemList<Poi>* list = ItemListCreate<Poi>(kPoiSetShape);
        // No file reads as no POIs.
        static_cast<void>(
            ReadOverlayPois(kMap, OverlayFileName(FieldView(t->Name), t->ID), typeIndex, 0, list));
        std::vector<Pos> out;
        for (int i = 0; i < ItemListCount(list); ++i)
            out.push_back(
                {ItemListAt(list, i)->longitude, ItemListAt(list, i)->latitude, typeIndex});
        ItemListDestroy(list);
        return out;
    }
    // Keeps the order of the set, so comparisons with more than one POI depend on it.
    std::vector<Pos> InSet() {
        std::vector<Pos> out;
        for (int i = 0; i < PoiCount(); ++i) {
            const Poi* p = ItemListAt(PoiSet(), i);
            out.push_back({p->longitude, p->latitude, p->typeIndex});
        }
        return out;
    }
    // Takes the ID and the index separately so that a test can make them disagree, as with a stale
    // index or a type that is gone.
    static RecordedPoi Entry(std::int32_t typeID, std::int32_t typeIndex, std::int32_t lon,
                             std::int32_t lat) {
        RecordedPoi e{};
        e.time = SystemTime{2026, 12, 2, 22, 9, 30, 0, 0};
        e.action = kRecordedPoiAdded;
        e.typeID = typeID;
        e.typeIndex = typeIndex;
        e.longitude = lon;
        e.latitude = lat;
        return e;
    }

    test::TempDeviceRoot root;
    test::RecordingMessageBoxes boxes;
    ItemList<OverlayType>* types;
};

TEST_F(RecordedPoiEditsTest, TypeIndicesComeFromTheCatalogue) {
    ItemList<RecordedPoi>* log = ItemListCreate<RecordedPoi>(kRecordedPoiLogShape);
    // The index 99 is wrong on purpose: a right result can only come from looking up the ID. ID 0
    // is found at index 1, ID 42 at index 0, and ID 7 nowhere.
    for (std::int32_t id : {0, 42, 7})
        ItemListAppend(log, Entry(id, 99, 1, 2));
    ResolveTypeIndices(log, types);
    EXPECT_EQ(ItemListAt(log, 0)->typeIndex, 1);
    EXPECT_EQ(ItemListAt(log, 1)->typeIndex, 0);
    EXPECT_EQ(ItemListAt(log, 2)->typeIndex, -1) << "type gone from the catalogue";
    ItemListDestroy(log);
}

TEST_F(RecordedPoiEditsTest, RemovesOnlyThePoiWithTheEntrysPositionAndType) {
    struct Case {
        const char* legend;
        RecordedPoi entry;
        int removed;
    };
    // Position and type must both match exactly; 850010 is only 10 units from 850000 and still
    // counts as another POI. The last case uses the ends of the integer range, where the
    // difference between INT_MIN and 4700000 no longer fits 32 bits.
    for (const Case& c : {
             Case{"the very POI", Entry(0, 1, 850000, 4700000), 1},
             Case{"same place, other type", Entry(42, 0, 850000, 4700000), 0},
             Case{"a POI 11 m away is not the one", Entry(0, 1, 850010, 4700000), 0},
             Case{"a position off the globe", Entry(0, 1, INT_MAX, INT_MIN), 0},
         }) {
        SCOPED_TRACE(c.legend);
        // The set and the file are both cleared first. Since Overlay appends, a file left from the
        // previous case would put a second POI at the same place and upset the count.
        FreePoiSet();
        std::filesystem::remove(root.Host(std::u16string(kMap) + u"Kerbsentry.ov2"));
        Overlay(1, {{850000, 4700000}});
        EXPECT_EQ(RemoveMatchingPoi(c.entry), c.removed);
        EXPECT_EQ(PoiCount(), 1 - c.removed);
    }
}

// Two POIs of one type lie in the file, so the test shows that the match is taken out and its
// neighbour is kept.
TEST_F(RecordedPoiEditsTest, UndoTakesThePoiOutOfOverlayAndSet) {
    Overlay(1, {{850000, 4700000}, {860000, 4700000}});
    UndoRecordedPoi(Entry(0, 1, 850000, 4700000), types, kMap);
    EXPECT_EQ(InFile(1), (std::vector<Pos>{{860000, 4700000, 1}}));
    EXPECT_EQ(InSet(), (std::vector<Pos>{{860000, 4700000, 1}}));

    // An entry whose type has gone changes no overlay.
    UndoRecordedPoi(Entry(7, -1, 860000, 4700000), types, kMap);
    // The entry's position does hold a POI, so this also shows that the position alone is not
    // enough to remove one.
    EXPECT_EQ(InFile(1), (std::vector<Pos>{{860000, 4700000, 1}}));
    EXPECT_EQ(PoiCount(), 1);
}

// With the navigator there, as in the car: it deletes the POI closest to what it is sent.
TEST_F(RecordedPoiEditsTest, TakingBackAnEntryWhosePoiIsGoneDeletesNoOtherPoi) {
    FakeClock clock{100};
    SetCurrentClock(&clock);
    FakeWindowSystem windows;
    ScriptedNavigator nav;
    nav.ShowWindows(windows);
    ReplaceNavChannel(nav.MakeChannel());
    Overlay(0, {{860000, 4700000}});  // a real camera 7.6 km east

    // Nothing lies at 850000, so undoing this removal finds nothing to delete. The checks below
    // also show that it does not put a POI back.
    RecordedPoi removed = Entry(42, 0, 850000, 4700000);
    removed.action = kRecordedPoiRemoved;
    UndoRecordedPoi(removed, types, kMap);
    RecordedPoi moved = Entry(42, 0, 850005, 4700000);  // the POI has been moved since
    UndoRecordedPoi(moved, types, kMap);
    EXPECT_EQ(nav.CallCount("DeleteClosestPoiV01"), 0);
    EXPECT_EQ(InFile(0), (std::vector<Pos>{{860000, 4700000, 0}}));
    EXPECT_EQ(InSet(), (std::vector<Pos>{{860000, 4700000, 0}}));

    // The counterpart to the zero above: it proves that the navigator could be reached, so the
    // missing requests were held back and not lost.
    UndoRecordedPoi(Entry(42, 0, 860000, 4700000), types, kMap);
    EXPECT_EQ(nav.CallCount("DeleteClosestPoiV01"), 1) << "a POI at the very position is asked for";
    EXPECT_EQ(nav.DeletedPois().back().x, 860000);

    // The clock and the navigator are locals of this test, and the fixture does not know of them.
    // The globals must drop them before they go out of scope.
    ReplaceNavChannel(nullptr);
    ResetNavigatorState();
    SetCurrentClock(nullptr);
}

// The detection tick holds candidate indices into the set: every change to the set must make
// it take them again.
TEST_F(RecordedPoiEditsTest, ChangesToTheSetMarkTheCandidatesStale) {
    Overlay(1, {{850000, 4700000}, {860000, 4700000}});
    // Set by hand so that only the following call can account for a change of the flag.
    CandidatesValid() = true;
    UndoRecordedPoi(Entry(7, -1, 850000, 4700000), types, kMap);
    EXPECT_TRUE(CandidatesValid()) << "nothing changed";
    UndoRecordedPoi(Entry(0, 1, 850000, 4700000), types, kMap);
    EXPECT_FALSE(CandidatesValid()) << "Remove";

    // The undo has just cleared the flag; without setting it again the next check would pass even
    // if the edit did nothing to it.
    CandidatesValid() = true;
    RecordedPoi entry = Entry(0, 1, 860000, 4700000);
    RecordedPoi edited = entry;
    // The smallest possible move, one unit of latitude, already has to make the candidates stale.
    edited.latitude += 1;
    ApplyRecordedPoiEdit(entry, edited, types, kMap);
    EXPECT_FALSE(CandidatesValid()) << "Properties";
}

TEST_F(RecordedPoiEditsTest, EditMovesThePoiInItsOverlayAndTheSet) {
    Overlay(1, {{850000, 4700000}});
    RecordedPoi entry = Entry(0, 1, 850000, 4700000);
    entry.action = kRecordedPoiAdded;
    RecordedPoi edited = entry;
    edited.longitude += 3;
    // Time and action are given values the edit must ignore; only position and type may be taken
    // over from the edited copy.
    edited.time = SystemTime{};
    edited.action = 9;
    ApplyRecordedPoiEdit(entry, edited, types, kMap);
    EXPECT_EQ(InFile(1), (std::vector<Pos>{{850003, 4700000, 1}}));
    EXPECT_EQ(InSet(), (std::vector<Pos>{{850003, 4700000, 1}}));
    // The entry is changed in place, so the caller's log shows the new position without a further
    // step.
    EXPECT_EQ(entry.longitude, 850003);
    EXPECT_EQ(entry.action, kRecordedPoiAdded) << "time and action stay the entry's";
    EXPECT_EQ(entry.time.year, 2026);
    EXPECT_EQ(ItemListAt(PoiSet(), 0)->detect, 0) << "the Kerbsentry type's Detect";
}

// The position stays the same and only the type changes, so the POI has to leave one file and
// enter the other. Its Detect value must follow the new type, from 0 to 1, or detection would go
// on treating it as the old one.
TEST_F(RecordedPoiEditsTest, EditToAnotherOverlayMovesThePoiBetweenFiles) {
    Overlay(1, {{850000, 4700000}});
    RecordedPoi entry = Entry(0, 1, 850000, 4700000);
    RecordedPoi edited = Entry(42, 0, 850000, 4700000);
    ApplyRecordedPoiEdit(entry, edited, types, kMap);
    EXPECT_EQ(InFile(1), std::vector<Pos>{});
    EXPECT_EQ(InFile(0), (std::vector<Pos>{{850000, 4700000, 0}}));
    EXPECT_EQ(InSet(), (std::vector<Pos>{{850000, 4700000, 0}}));
    EXPECT_EQ(ItemListAt(PoiSet(), 0)->detect, 1);
    EXPECT_EQ(entry.typeID, 42);
    EXPECT_EQ(entry.typeIndex, 0);
}

TEST_F(RecordedPoiEditsTest, EditThatChangesNothingTouchesNoOverlay) {
    Overlay(1, {{850000, 4700000}});
    const std::u16string file = std::u16string(kMap) + u"Kerbsentry.ov2";
    const std::string before = root.Get(file);
    RecordedPoi entry = Entry(0, 1, 850000, 4700000);
    // The same object is passed as entry and as edited copy, so the comparison finds no difference
    // and the file keeps its bytes.
    ApplyRecordedPoiEdit(entry, entry, types, kMap);
    EXPECT_EQ(root.Get(file), before);
    EXPECT_EQ(InSet(), (std::vector<Pos>{{850000, 4700000, 1}}));
}

// The last five digits are the fraction and need leading zeros: -4700001 splits into 47 and 1 and
// must read -47.00001, not -47.1. Zero gets no sign.
TEST(RecordedPoiFormat, CoordinatesShowFiveDecimals) {
    struct Case {
        std::int32_t value;
        const char16_t* text;
    };
    for (const Case& c : {Case{850000, u"8.50000"}, Case{-4700001, u"-47.00001"},
                          Case{0, u"0.00000"}, Case{17999999, u"179.99999"}})
        EXPECT_EQ(FormatLogCoordinate(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace ks
