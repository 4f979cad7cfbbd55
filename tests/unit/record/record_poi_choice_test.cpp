/*
 * Covers the two ways from a driver's choice to a catalogue index: the direct lookup by camera
 * flags and speed limit, and the overlay browser with its six slots. Both work on a small
 * catalogue whose indices follow the order of the AddType calls, so moving a call changes the
 * expected numbers. The browser tests turn the slots into short strings and compare a whole page
 * at once.
 */
#include <gtest/gtest.h>

#include "record/overlay_browser.h"
#include "record/poi_type_choice.h"
#include "record_poi_catalogue.h"

namespace ks {
namespace {

using test::RecordingCatalogue;

// A catalogue where the order matters: an earlier near-miss must not be taken.
class TypeChoiceTest : public ::testing::Test {
  protected:
    // The calls give the indices 0 for the own overlay, 1 for both at 50, 2 for speed 50, 3 for
    // its double, 4 for red light and 5 for speed without a limit.
    void SetUp() override {
        own_ = c_.AddType({.name = u"KERBSENTRY", .id = 0});
        both50_ = c_.AddType({.name = u"Both 50",
                              .id = 5,
                              .categoryID = 1,
                              .speedCamera = 1,
                              .redLight = 1,
                              .speedLimit = 50});
        speed50_ = c_.AddType(
            {.name = u"Speed 50", .id = 6, .categoryID = 1, .speedCamera = 1, .speedLimit = 50});
        // Same flags and limit as the type before it. Its index is not kept, because the lookup
        // must stop at the first match, 2, and not go on to 3.
        c_.AddType({.name = u"Speed 50 again",
                    .id = 7,
                    .categoryID = 1,
                    .speedCamera = 1,
                    .speedLimit = 50});
        redLight_ = c_.AddType({.name = u"Red light", .id = 8, .categoryID = 1, .redLight = 1});
        speed0_ = c_.AddType({.name = u"Speed, no limit", .id = 9, .speedCamera = 1});
    }
    RecordingCatalogue c_;
    int own_ = -1, both50_ = -1, speed50_ = -1, redLight_ = -1, speed0_ = -1;
};

TEST_F(TypeChoiceTest, CameraTypeMatchesFlagsAndLimitExactly) {
    struct Row {
        const char* legend;
        int choice;
        int limit;
        int expected;
    };
    // The choice numbers are 1 for red light, 2 for speed camera and 3 for both. Flags and limit
    // must all agree: choice 2 with limit 50 passes over index 1, which has the right limit but
    // also the red light flag.
    const Row rows[] = {
        {"speed camera 50: the first pure speed type, not the one with red light", 2, 50, speed50_},
        {"both at 50", 3, 50, both50_},
        {"red light: red light only, limit 0", 1, 0, redLight_},
        {"speed camera, no limit chosen", 2, 0, speed0_},
        {"no speed camera type for 80", 2, 80, -1},
        {"red light with a limit nobody has", 1, 30, -1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FindCameraType(c_.Get().Types, row.choice, row.limit), row.expected)
            << row.legend;
    }
}

TEST_F(TypeChoiceTest, OwnOverlayIsFoundWhateverItsCase) {
    // The name is stored in capitals here, so a comparison that respects case would miss it.
    EXPECT_EQ(FindOwnOverlayType(c_.Get().Types), own_);
    RecordingCatalogue empty;
    EXPECT_EQ(FindOwnOverlayType(empty.Get().Types), -1);
    EXPECT_EQ(FindCameraType(nullptr, kChoiceSpeedCamera, 50), -1);
}

// Kinds and values of the six slots, as one string per slot: "c7" category 7, "t3" type 3,
// "-" empty.
std::vector<std::string> Slots(const OverlayBrowser& b) {
    std::vector<std::string> out;
    for (int i = 0; i < kBrowserSlots; ++i) {
        const BrowserSlot& s = b.Slot(i);
        out.push_back(s.kind == kSlotCategory ? "c" + std::to_string(s.value)
                      : s.kind == kSlotType   ? "t" + std::to_string(s.value)
                                              : "-");
    }
    return out;
}

TEST(OverlayBrowserTest, EightTypesShowSixThenTwoWithTheWayBack) {
    RecordingCatalogue c;
    c.AddCategory(10, u"Cameras");
    // The local overlay takes index 0, which is why the cameras appear as t1 to t8 and not as t0
    // to t7.
    c.AddType({.name = u"Local", .id = -1});
    for (int i = 0; i < 8; ++i) {
        c.AddType({.name = u"Camera", .id = 100 + i, .categoryID = 10});
    }
    OverlayBrowser b(c.Get().TypeCategories, c.Get().Types);
    EXPECT_EQ(Slots(b), (std::vector<std::string>{"c10", "-", "-", "-", "-", "-"}))
        << "local overlays are not offered";
    EXPECT_TRUE(b.AtRoot());
    EXPECT_FALSE(b.Overflow());

    // Opening a category goes down a level and returns -1, the same value as for an empty slot;
    // only a type slot returns an index.
    EXPECT_EQ(b.Open(0), -1);
    EXPECT_EQ(Slots(b), (std::vector<std::string>{"t1", "t2", "t3", "t4", "t5", "t6"}));
    EXPECT_TRUE(b.Overflow());
    EXPECT_FALSE(b.AtRoot());

    b.More();
    EXPECT_EQ(Slots(b), (std::vector<std::string>{"t7", "t8", "-", "-", "-", "-"}));
    EXPECT_FALSE(b.Overflow());
    EXPECT_EQ(b.Open(2), -1) << "an empty slot does nothing";
    // The root, the category and its second page make three levels: More adds a level just as Open
    // does. Back therefore returns first to the page with t1 and then to the root.
    EXPECT_EQ(b.Depth(), 3);
    EXPECT_EQ(b.Open(1), 8) << "a type slot gives its catalogue index";

    EXPECT_TRUE(b.Back());
    EXPECT_EQ(Slots(b)[0], "t1");
    EXPECT_TRUE(b.Back());
    EXPECT_TRUE(b.AtRoot());
    EXPECT_FALSE(b.Back()) << "at the root the button ends the browser";
}

TEST(OverlayBrowserTest, SubcategoriesComeBeforeTheTypesOfALevel) {
    RecordingCatalogue c;
    c.AddCategory(1, u"Europe");
    c.AddType({.name = u"Fixed", .id = 50, .categoryID = 1});
    c.AddCategory(2, u"Mobile", 1);
    c.AddCategory(3, u"Unknown parent", 99);
    OverlayBrowser b(c.Get().TypeCategories, c.Get().Types);
    EXPECT_EQ(Slots(b)[0], "c1");
    EXPECT_EQ(Slots(b)[1], "-") << "a category under an unknown parent is not at the root";
    b.Open(0);
    // The type was added before the subcategory, yet c2 comes first: the kind decides the order,
    // not the time of adding.
    EXPECT_EQ(Slots(b), (std::vector<std::string>{"c2", "t0", "-", "-", "-", "-"}));
}

TEST(OverlayBrowserTest, TypesBesideSixCategoriesAreReachedByMore) {
    RecordingCatalogue c;
    for (int id = 1; id <= 6; ++id) {
        c.AddCategory(id, u"Category");
    }
    // Category 0 is the root, matching the default parent of AddCategory. The six categories fill
    // the page, so the type can be reached by More alone.
    c.AddType({.name = u"At the root", .id = 70, .categoryID = 0});
    OverlayBrowser b(c.Get().TypeCategories, c.Get().Types);
    EXPECT_EQ(Slots(b)[5], "c6");
    ASSERT_TRUE(b.Overflow());
    b.More();
    EXPECT_EQ(Slots(b)[0], "t0");
}

}  // namespace
}  // namespace ks
