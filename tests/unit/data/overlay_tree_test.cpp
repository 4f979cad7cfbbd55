/*
 * Checks how an overlay tree is filled from a category list and an overlay list, and how check
 * marks and the selection move through it. Apart from the index search at the end, a test builds a
 * Catalogue, has FillOverlayTree turn its two lists into a tree and then works on that tree by
 * item index. Outline flattens the tree into strings, so nesting, boxes and images are compared in
 * one go. Changing a box can also write Synchronize back to the overlay list, so the list passed
 * in has to be the one the tree was filled from.
 */
#include "data/overlay_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text.h"

namespace ks {
namespace {

struct Cat {
    std::int32_t id;
    const char16_t* name;
    std::int32_t parent;
};
struct Typ {
    const char16_t* name;
    std::int32_t category;
    // The defaults describe an overlay that is in use, not synchronized and drawn with image 2, so
    // a row of kTypes states only what differs.
    std::int32_t inUse = 1;
    std::int32_t synchronize = 0;
    std::int32_t image = 2;
};

// The catalogue lists of a test.
struct Catalogue {
    // Appends the rows in the order given, so a row's position in the vector is its index in the
    // list. The expected item parameters and the ItemListAt checks rely on that.
    Catalogue(std::vector<Cat> cats, std::vector<Typ> typs)
        : categories(ItemListCreate<TypeCategory>(kTypeCategoriesShape)),
          types(ItemListCreate<OverlayType>(kOverlayTypesShape)) {
        for (const Cat& c : cats) {
            TypeCategory tc{};
            tc.ID = c.id;
            tc.ParentID = c.parent;
            CopyCut(tc.Name, c.name);
            ItemListAppend(categories, tc);
        }
        for (const Typ& t : typs) {
            OverlayType ot{};
            // A negative category marks a local overlay, which gets ID -1. The others share ID
            // 100, so a test tells overlays apart by index or name, not by ID.
            ot.ID = t.category < 0 ? -1 : 100;
            ot.CategoryID = t.category;
            ot.InUse = t.inUse;
            ot.Synchronize = t.synchronize;
            ot.ImageIndex = t.image;
            CopyCut(ot.Name, t.name);
            ItemListAppend(types, ot);
        }
    }
    ~Catalogue() {
        ItemListDestroy(categories);
        ItemListDestroy(types);
    }
    // The destructor destroys both lists, so a copy would destroy the same lists a second time.
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;
    ItemList<TypeCategory>* categories;
    ItemList<OverlayType>* types;
};

// One line per item in display order: indentation by depth, the check box, the text, the image.
std::vector<std::string> Outline(const OverlayTree& tree) {
    // Indexed by stateImage: 0 is no box, 1 unchecked, 2 checked. GetTreeCheck reports the same
    // three states as -1, 0 and 1.
    static const char* const kBoxes[] = {"", "[ ] ", "[x] "};
    std::vector<std::string> lines;
    for (int item : TreeItemsInDisplayOrder(tree)) {
        const OverlayTreeItem& it = tree.items[item];
        // Two spaces per level: an item at depth 2 with state 2 and image 3 gives "    [x] Fixed
        // 80 #3".
        lines.push_back(std::string(2 * TreeItemDepth(tree, item), ' ') + kBoxes[it.stateImage] +
                        Utf16ToUtf8(it.text) + " #" + std::to_string(it.image));
    }
    return lines;
}

// Takes the first item whose text matches exactly, so names in the test data must stay unique. A
// miss records a failure but does not stop the test.
int FindItem(const OverlayTree& tree, std::u16string_view text) {
    for (int i = 0; i < static_cast<int>(tree.items.size()); ++i)
        if (tree.items[i].text == text)
            return i;
    ADD_FAILURE() << "no item " << Utf16ToUtf8(text);
    return kNoTreeItem;
}

// Categories in list order that is not display order, with an unknown parent and a cycle.
const std::vector<Cat> kCategories = {
    {10, u"Cameras", 0},       {20, u"Fixed", 10}, {5, u"Mobile", 10},  {30, u"Orphan", 99},
    {31, u"Under orphan", 30}, {40, u"Other", 0},  {50, u"Loop A", 51}, {51, u"Loop B", 50},
};
// Row positions matter, because tests address these rows by index. Rows 3, 4, 6 and 7 get no item:
// one is not in use, one hangs below the unknown parent 99, one names a category that does not
// exist and one sits in the cycle.
const std::vector<Typ> kTypes = {
    {u"Fixed 50", 20, 1, 0, 2},
    {u"Fixed 80", 20, 1, 1, 3},
    {u"Mobile cams", 5, 1, 0, 4},
    {u"Not in use", 5, 0},
    {u"Orphaned", 31},
    {u"My own", -1},
    {u"Nowhere", 77},
    {u"Looped", 50},
};

// Compares the whole outline, so an extra item fails as surely as a missing one. A filling that
// followed the cycle between categories 50 and 51 without a stop would never return.
TEST(OverlayTree, FillsCategoriesAndOverlaysInUse) {
    struct Case {
        const char* legend;
        int withNode;
        std::vector<std::string> outline;
    };
    // Right after filling, categories carry no box, while an overlay's box mirrors its Synchronize
    // value. Fixed (id 20) comes before Mobile (id 5), so siblings are not ordered by id, and
    // Other is shown although it is empty.
    const std::vector<std::string> serviceTree = {
        "Cameras #0",
        "  Fixed #0",
        "    [ ] Fixed 50 #2",
        "    [x] Fixed 80 #3",
        "  Mobile #0",
        "    [ ] Mobile cams #4",
        "Other #0",
    };
    std::vector<std::string> withLocal = serviceTree;
    withLocal.push_back("Not synchronized #0");
    // The row asks for image 2 by default, but a local overlay is shown with image 1 and without a
    // box.
    withLocal.push_back("  My own #1");
    for (const Case& c :
         {Case{"without the node", 0, serviceTree},
          Case{"local overlays under the node, without check boxes", 1, withLocal}}) {
        SCOPED_TRACE(c.legend);
        Catalogue catalogue(kCategories, kTypes);
        OverlayTree tree;
        FillOverlayTree(tree, catalogue.categories, catalogue.types, c.withNode);
        EXPECT_EQ(Outline(tree), c.outline);
    }
}

TEST(OverlayTree, ItemsCarryKindAndIndex) {
    Catalogue catalogue(kCategories, kTypes);
    OverlayTree tree;
    FillOverlayTree(tree, catalogue.categories, catalogue.types, kWithNotSynchronized);
    // The upper 16 bits hold the kind, 1 for a category and 2 for an overlay, and the lower 16 the
    // list index. Mobile is the third category, so 0x0001 and 0x0002 give 0x00010002.
    EXPECT_EQ(tree.items[FindItem(tree, u"Mobile")].param, 0x00010002u);
    EXPECT_EQ(tree.items[FindItem(tree, u"Mobile cams")].param, 0x00020002u);
    // The node has no row in the category list, so its index part is 0xFFFF.
    EXPECT_EQ(tree.items[FindItem(tree, u"Not synchronized")].param, 0x0001FFFFu);
    EXPECT_EQ(tree.items[FindItem(tree, u"My own")].param, 0x00020005u);
}

TEST(OverlayTree, RefillReplacesTheItems) {
    Catalogue catalogue(kCategories, kTypes);
    OverlayTree tree;
    FillOverlayTree(tree, catalogue.categories, catalogue.types, kWithNotSynchronized);
    // Index 3 is valid in the smaller tree as well, so only a real reset of the selection during
    // the refill makes the parameter 0.
    tree.selected = 3;
    FillOverlayTree(tree, catalogue.categories, catalogue.types, kWithoutNotSynchronized);
    EXPECT_EQ(Outline(tree).size(), 7u);
    EXPECT_EQ(GetSelectedTreeParam(tree), 0u);
}

TEST(OverlayTree, ChecksPropagateUpAndDown) {
    Catalogue catalogue(kCategories, kTypes);
    OverlayTree tree;
    FillOverlayTree(tree, catalogue.categories, catalogue.types, kWithoutNotSynchronized);
    // Filling gives categories no boxes; this pass over the whole tree derives them from the
    // overlays below. It returns 0 because Fixed 50 and Mobile cams are still unchecked.
    EXPECT_EQ(UpdateCategoryChecks(tree, kNoTreeItem, TreeRelation::kRoot), 0);
    EXPECT_EQ(Outline(tree)[0], "[ ] Cameras #0");
    EXPECT_EQ(Outline(tree)[1], "  [ ] Fixed #0") << "one of two checked";
    EXPECT_EQ(GetTreeCheck(tree, FindItem(tree, u"Other")), -1) << "no children, no box";

    // A tap on the category's box checks everything below and marks each overlay.
    ToggleTreeCheck(tree, FindItem(tree, u"Cameras"), catalogue.types);
    EXPECT_EQ(Outline(tree), (std::vector<std::string>{
                                 "[x] Cameras #0",
                                 "  [x] Fixed #0",
                                 "    [x] Fixed 50 #2",
                                 "    [x] Fixed 80 #3",
                                 "  [x] Mobile #0",
                                 "    [x] Mobile cams #4",
                                 "Other #0",
                             }));
    // The toggle reached the list too: rows 0 and 2 changed from 0 to 1, and row 1 was 1 before
    // and stays so.
    for (int j : {0, 1, 2})
        EXPECT_EQ(ItemListAt(catalogue.types, j)->Synchronize, 1) << j;
    // Row 3 belongs to Mobile, but it is not in use and has no item, so checking the category must
    // not touch it.
    EXPECT_EQ(ItemListAt(catalogue.types, 3)->Synchronize, 0) << "not in the tree";

    // Unchecking one overlay unchecks the categories above it, and only those.
    SetTreeCheck(tree, FindItem(tree, u"Fixed 50"), 0, catalogue.types);
    // Fixed and Cameras lose their marks because one overlay below them is unchecked. Mobile and
    // the sibling Fixed 80 keep theirs.
    EXPECT_EQ(Outline(tree)[0], "[ ] Cameras #0");
    EXPECT_EQ(Outline(tree)[1], "  [ ] Fixed #0");
    EXPECT_EQ(Outline(tree)[4], "  [x] Mobile #0");
    EXPECT_EQ(ItemListAt(catalogue.types, 0)->Synchronize, 0);
    EXPECT_EQ(ItemListAt(catalogue.types, 1)->Synchronize, 1);

    // Checking it again completes its categories.
    ToggleTreeCheck(tree, FindItem(tree, u"Fixed 50"), catalogue.types);
    EXPECT_EQ(Outline(tree)[0], "[x] Cameras #0");
    // The result is 1 although Other has no box: a category without children does not count as
    // unchecked.
    EXPECT_EQ(UpdateCategoryChecks(tree, kNoTreeItem, TreeRelation::kRoot), 1);
}

TEST(OverlayTree, CheckingWithoutTypesLeavesSynchronizeAlone) {
    Catalogue catalogue(kCategories, kTypes);
    OverlayTree tree;
    FillOverlayTree(tree, catalogue.categories, catalogue.types, kWithoutNotSynchronized);
    // With no overlay list only the box changes. The row starts with Synchronize 1, so a stray
    // write of 0 would show.
    SetTreeCheck(tree, FindItem(tree, u"Fixed 80"), 0, nullptr);
    EXPECT_EQ(GetTreeCheck(tree, FindItem(tree, u"Fixed 80")), 0);
    EXPECT_EQ(ItemListAt(catalogue.types, 1)->Synchronize, 1);
}

TEST(OverlayTree, LocalOverlaysCannotBeToggled) {
    Catalogue catalogue(kCategories, kTypes);
    OverlayTree tree;
    FillOverlayTree(tree, catalogue.categories, catalogue.types, kWithNotSynchronized);
    // The item has no box to flip, so the toggle must neither give it one nor change Synchronize
    // in row 5.
    ToggleTreeCheck(tree, FindItem(tree, u"My own"), catalogue.types);
    EXPECT_EQ(GetTreeCheck(tree, FindItem(tree, u"My own")), -1);
    EXPECT_EQ(ItemListAt(catalogue.types, 5)->Synchronize, 0);
}

TEST(OverlayTree, SelectsTheFirstLeafWithTheParameter) {
    Catalogue catalogue(kCategories, kTypes);
    OverlayTree tree;
    FillOverlayTree(tree, catalogue.categories, catalogue.types, kWithNotSynchronized);
    struct Case {
        const char* legend;
        std::uint32_t param;
        int found;
        const char16_t* selected;  // nullptr: the one before stays
    };
    // The cases run on one tree and build on each other: a search that finds nothing leaves the
    // selection alone, so the third case still expects My own from the second. Reordering them
    // changes the expected selections.
    for (const Case& c : {
             Case{"an overlay", OverlayTreeParam(kTreeOverlayKind, 2), 1, u"Mobile cams"},
             Case{"a local overlay", OverlayTreeParam(kTreeOverlayKind, 5), 1, u"My own"},
             Case{"a category with children is no leaf", OverlayTreeParam(kTreeCategoryKind, 1), 0,
                  u"My own"},
             Case{"an empty category is a leaf", OverlayTreeParam(kTreeCategoryKind, 5), 1,
                  u"Other"},
             Case{"an overlay not in use", OverlayTreeParam(kTreeOverlayKind, 3), 0, u"Other"},
         }) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(SelectTreeItemByParam(tree, c.param, kNoTreeItem, TreeRelation::kRoot), c.found);
        EXPECT_EQ(tree.selected, FindItem(tree, c.selected));
        EXPECT_EQ(GetSelectedTreeParam(tree), tree.items[tree.selected].param);
    }
    // Overlay 0 is Fixed 50, which lies below Fixed. A search that starts with the children of
    // Mobile must not find it.
    EXPECT_EQ(SelectTreeItemByParam(tree, OverlayTreeParam(kTreeOverlayKind, 0),
                                    FindItem(tree, u"Mobile"), TreeRelation::kChild),
              0)
        << "only below the given item";
}

TEST(OverlayTree, FindCategoryIndexFindsEveryIdAndOnlyThose) {
    ItemList<CategoryPair>* pairs = ItemListCreate<CategoryPair>(kCategoryPairsShape);
    // In ascending order, with gaps of different widths, so a wanted id can lie before, between or
    // after the entries.
    const std::vector<std::int32_t> ids = {-1, 3, 5, 7, 9, 12, 40};
    for (std::int32_t id : ids)
        ItemListAppend(pairs, CategoryPair{id, 0});
    // Tries every prefix of the list, odd and even lengths alike, with wanted ids from below the
    // smallest to above the largest.
    for (int n = 1; n <= static_cast<int>(ids.size()); ++n) {
        for (std::int32_t wanted = -3; wanted <= 42; ++wanted) {
            // The result is an index inside the range even when the id is absent, so a caller has
            // to compare the id found there with the one wanted.
            const int found = FindCategoryIndex(pairs, 0, n - 1, wanted);
            ASSERT_GE(found, 0);
            ASSERT_LE(found, n - 1);
            // Only the first n ids count as present: with n = 3, id 7 at index 3 must not be
            // found.
            const bool present = std::find(ids.begin(), ids.begin() + n, wanted) != ids.begin() + n;
            EXPECT_EQ(ItemListAt(pairs, found)->id == wanted, present) << n << " " << wanted;
        }
    }
    ItemListDestroy(pairs);
}

}  // namespace
}  // namespace ks
