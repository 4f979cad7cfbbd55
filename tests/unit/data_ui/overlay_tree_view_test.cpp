/*
 * Checks that the overlay tree view shows what its model holds: nesting, images, check boxes and
 * the selection. The fixture writes single-coloured bitmaps into a temporary device root and
 * builds a small catalogue, and Fill() then loads the images, fills the tree and works out the
 * category checks, in that order. The tests compare three things that must agree: the Qt items on
 * screen, the model behind them and the overlay list. A tap goes from the view into the model, and
 * SetTreeCheck carries it on to the category and the list.
 */
#include "data/ui/overlay_tree_view.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "platform/device_fs.h"
#include "platform/text.h"
#include "platform/ui/screen_scale.h"
#include "support/temp_device_root.h"

namespace ks {
namespace {

// A device root whose program folder has the two tree bitmaps and whose own files folder has
// the image of one overlay.
class TreeViewTest : public ::testing::Test {
  protected:
    TreeViewTest() {
        const std::string program = root.HostRoot() + "/program";
        std::filesystem::create_directories(program + "/bitmaps");
        // Each bitmap has a colour of its own, so one pixel is enough to tell which image ended up
        // at which index.
        Solid(22, Qt::red).save(QString::fromStdString(program + "/bitmaps/181.bmp"));
        Solid(22, Qt::green).save(QString::fromStdString(program + "/bitmaps/182.bmp"));
        root.Fs().AddMount(kProgramFolder, program, true);
        const std::string own = root.Host(u"\\My Documents\\Kerbsentry Files");
        std::filesystem::create_directories(own);
        // The file name is the overlay's name with an underscore for the space, and that is how
        // Speed 50 gets its image. At 16 pixels it is smaller than the two tree bitmaps, so the
        // test also covers bringing it to their size.
        Solid(16, Qt::blue).save(QString::fromStdString(own + "/Speed_50.bmp"));

        categories = ItemListCreate<TypeCategory>(kTypeCategoriesShape);
        types = ItemListCreate<OverlayType>(kOverlayTypesShape);
        AddCategory(10, u"Cameras", 0);
        // The append order gives the positions used in the tree parameters: Speed 50 is 0, Red
        // light is 1 and Mine is 2.
        AddType(7, u"Speed 50", 10, 0);
        AddType(8, u"Red light", 10, 1);
        AddType(-1, u"Mine", kLocalCategoryID, 0);
    }
    // The lists are held by plain pointers, so the fixture has to free them itself.
    ~TreeViewTest() override {
        ItemListDestroy(categories);
        ItemListDestroy(types);
    }
    static QImage Solid(int size, QColor colour) {
        QImage image(size, size, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }
    // A parent of 0 puts the category at the top level.
    void AddCategory(std::int32_t id, std::u16string_view name, std::int32_t parent) {
        TypeCategory c{};
        c.ID = id;
        c.ParentID = parent;
        CopyCut(c.Name, name);
        ItemListAppend(categories, c);
    }
    // The synchronize value becomes the check box of the overlay: 0 shows it unchecked, 1 checked.
    void AddType(std::int32_t id, std::u16string_view name, std::int32_t category,
                 std::int32_t synchronize) {
        OverlayType t{};
        t.ID = id;
        t.CategoryID = category;
        t.InUse = 1;
        t.Synchronize = synchronize;
        CopyCut(t.Name, name);
        ItemListAppend(types, t);
    }
    // Searches all levels for the exact text and gives the first match, or null when there is
    // none. The names in the fixture differ, so the first match is the only one.
    QTreeWidgetItem* Shown(std::u16string_view text) {
        auto found = view.findItems(QString::fromStdU16String(std::u16string(text)),
                                    Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    // The view is sized and shown first, because the tap test needs items with real rectangles.
    // The category checks come last, as they are derived from the overlays already in the tree.
    void Fill() {
        view.resize(400, 300);
        view.show();
        LoadTreeImages(&view, types);
        FillOverlayTree(&view, categories, types, 1);
        UpdateCategoryChecks(&view, kNoTreeItem, TreeRelation::kRoot);
    }

    // The view takes its icon size when it is made: the scale comes first.
    ScreenScaleScope scale{2};
    test::TempDeviceRoot root;
    ItemList<TypeCategory>* categories;
    ItemList<OverlayType>* types;
    OverlayTreeView view;
};

TEST_F(TreeViewTest, ImagesAreTheBitmapsThenTheOverlaysOwnAtScale) {
    Fill();
    // Two tree bitmaps and one overlay image; Red light and Mine have no file and add nothing.
    ASSERT_EQ(view.Images().size(), 3u);
    for (const QPixmap& image : view.Images())
        EXPECT_EQ(image.size(), QSize(44, 44));
    EXPECT_EQ(view.Images()[0].toImage().pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(view.Images()[1].toImage().pixelColor(20, 20), QColor(Qt::green));
    EXPECT_EQ(view.Images()[2].toImage().pixelColor(20, 20), QColor(Qt::blue));
    // Indices 0 and 1 belong to the tree bitmaps, so the first overlay image is number 2.
    EXPECT_EQ(ItemListAt(types, 0)->ImageIndex, 2);
    EXPECT_EQ(ItemListAt(types, 1)->ImageIndex, kNoOverlayImage) << "no image of its own";
    EXPECT_EQ(view.iconSize(), QSize(44, 44));
    // Freeing must also take the icons off the items already shown, not just empty the list.
    FreeTreeImages(&view);
    EXPECT_TRUE(view.Images().empty());
    EXPECT_TRUE(Shown(u"Cameras")->icon(0).isNull());
}

TEST_F(TreeViewTest, ShowsTheModelWithCheckBoxesWhereItHasThem) {
    Fill();
    ASSERT_NE(Shown(u"Speed 50"), nullptr);
    EXPECT_EQ(Shown(u"Speed 50")->parent(), Shown(u"Cameras"));
    EXPECT_EQ(Shown(u"Mine")->parent(), Shown(u"Not synchronized"));
    EXPECT_EQ(Shown(u"Speed 50")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Shown(u"Red light")->checkState(0), Qt::Checked);
    // One of its two overlays is checked and the other is not, which leaves the category
    // unchecked.
    EXPECT_EQ(Shown(u"Cameras")->checkState(0), Qt::Unchecked);
    // Reads the raw data, because checkState() would answer Unchecked both for an empty box and
    // for no box at all.
    EXPECT_FALSE(Shown(u"Mine")->data(0, Qt::CheckStateRole).isValid());
    // Without this flag Qt does not toggle the box on its own, so view and model cannot drift
    // apart.
    EXPECT_FALSE(Shown(u"Speed 50")->flags() & Qt::ItemIsUserCheckable)
        << "boxes change only through the model";
}

TEST_F(TreeViewTest, TapOnACheckBoxFlipsItAndReportsIt) {
    Fill();
    QSignalSpy clicked(&view, &OverlayTreeView::stateIconClicked);
    // Turns the Qt item into its index in the model, which the signal and GetTreeCheck use.
    const int speed = view.ModelItem(Shown(u"Speed 50"));
    const QRect box = view.StateIconRect(speed);
    // With an empty rectangle the click below would hit no box, and the later failures would
    // mislead.
    ASSERT_FALSE(box.isEmpty());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, box.center());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.front().front().toInt(), speed);
    // The tap itself has already flipped the model, before a dialog reacts to the signal.
    EXPECT_EQ(GetTreeCheck(&view, speed), 1);
    EXPECT_EQ(Shown(u"Speed 50")->checkState(0), Qt::Checked);

    // What a dialog does next: the category follows.
    SetTreeCheck(&view, speed, GetTreeCheck(&view, speed), types);
    // Red light was checked from the start, so with Speed 50 both overlays are checked and the
    // category follows.
    EXPECT_EQ(Shown(u"Cameras")->checkState(0), Qt::Checked);
    EXPECT_EQ(ItemListAt(types, 0)->Synchronize, 1);

    // A tap on the text selects, and flips nothing.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      view.visualItemRect(Shown(u"Mine")).center());
    EXPECT_EQ(clicked.count(), 1);
    // Position 2 is Mine, the item that was tapped.
    EXPECT_EQ(GetSelectedTreeParam(&view), OverlayTreeParam(kTreeOverlayKind, 2));
}

TEST_F(TreeViewTest, SelectionByParameterShowsAsTheCurrentItem) {
    Fill();
    // Created after Fill(), so signals sent while the tree was being filled are not counted.
    QSignalSpy changed(&view, &OverlayTreeView::selectedItemChanged);
    EXPECT_EQ(SelectTreeItemByParam(&view, OverlayTreeParam(kTreeOverlayKind, 1), kNoTreeItem,
                                    TreeRelation::kRoot),
              1);
    EXPECT_EQ(view.currentItem(), Shown(u"Red light"));
    EXPECT_EQ(changed.count(), 1);
    // The list holds three overlays, so position 9 matches nothing: the result is 0 and the
    // earlier selection stays.
    EXPECT_EQ(SelectTreeItemByParam(&view, OverlayTreeParam(kTreeOverlayKind, 9), kNoTreeItem,
                                    TreeRelation::kRoot),
              0);
    EXPECT_EQ(view.currentItem(), Shown(u"Red light"));
}

}  // namespace
}  // namespace ks
