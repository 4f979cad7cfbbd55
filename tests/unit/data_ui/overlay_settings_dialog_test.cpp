// The overlay settings dialog: its tree, Properties on overlays and categories, and Done.
#include "data/ui/overlay_settings_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QTabWidget>

#include "data/language_module.h"
#include "data/overlay_tree.h"
#include "data/registry_values.h"
#include "data/settings.h"
#include "data/store_failures.h"
#include "data/ui/detection_page.h"
#include "data/ui/overlay_property_sheet.h"
#include "data/ui/overlay_settings_state.h"
#include "data/ui/overlay_tree_view.h"
#include "data/ui/warning_page.h"
#include "platform/fake_window_system.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/ui/dialog_runner.h"
#include "support/recording_message_boxes.h"
#include "support/temp_device_root.h"

namespace ks {
namespace {

// These constants are positions in settings_.Types, so they must follow the order in which SetUp
// appends the overlays. At(), StoredDword() and the overlay tree parameters all take them.
constexpr int kSpeedcams = 0;  // category 1
constexpr int kFixed = 1;      // category 2, under 1
constexpr int kAverage = 2;    // category 3, a section camera
constexpr int kMine = 3;       // local

// Makes an overlay whose values can be traced back to it. The limit comes from the ID and the
// sound paths from name and slot, so a value copied from one overlay to another shows up in a
// test.
OverlayType Type(std::int32_t id, const char16_t* name, std::int32_t category) {
    OverlayType t{};
    t.ID = id;
    CopyCut(t.Name, name);
    ResetOverlayType(t, 1);
    // Set after ResetOverlayType, so nothing the reset writes can replace these values.
    t.CategoryID = category;
    t.Synchronize = 1;
    t.Detect = 1;
    t.DetectionAngle = 40;
    // Gives 61, 62 and 63 for the IDs 11, 12 and 13, and 49 for the local overlay with ID -1.
    t.SpeedLimit = 50 + id;
    t.GiveWarning[kSpeedingWarningSlot] = 1;
    for (int slot = 0; slot < kWarningSlotCount; ++slot) {
        // Slot 1 of Speedcams becomes \Sounds\Speedcams1.wav, for example; the test of the Yes
        // answer rebuilds this path to prove that the sound survived.
        CopyCut(t.SoundWarning[slot], FormatText(u"\\Sounds\\%s%d.wav", {name, slot}));
    }
    return t;
}

// Reads one value of a stored overlay straight from the registry, past the dialog and its
// settings. The type argument is the position in the list, so kFixed reads Types\Type1.
std::int32_t StoredDword(int type, std::u16string_view name) {
    RegKey key = kRegNoKey;
    const std::u16string path =
        std::u16string(kSettingsKeyPath) + FormatText(u"\\Types\\Type%d", {type});
    if (RegOpenKey(kHkeyCurrentUser, path, RegAccess::kRead, &key) != kRegOk) {
        // The tests take -99 as nothing saved yet, since the key of the overlay does not exist. It
        // lies outside the angles they use, such as 15 or 40.
        return -99;
    }
    // The -98 differs from the -99 above, so a failed comparison shows whether the key or the
    // value was the trouble.
    const std::int32_t value = ReadDwordValue(key, name, -98);
    RegCloseKey(key);
    return value;
}

// The dialog finds its data through the global OverlaySettingsEnv(), not through arguments. Each
// test therefore fills settings_ first, points the environment at it, and clears the environment
// again before settings_ goes away.
class OverlaySettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Loaded before a dialog opens, because the tests compare captions and box texts with
        // their English wording.
        LoadLanguageModule(9, OwnTextModule());
        settings_.TypeCategories = ItemListCreate<TypeCategory>(50, 10);
        settings_.Types = ItemListCreate<OverlayType>(500, 100);
        settings_.Countries = ItemListCreate<Country>(25, 5);
        // The last value is the ID of the parent category, 0 for one at the top. Fixed (2)
        // therefore hangs below Speed cameras (1), which lets a test see a change reach an overlay
        // one level further down.
        ItemListAppend(settings_.TypeCategories, TypeCategory{1, u"Speed cameras", 0});
        ItemListAppend(settings_.TypeCategories, TypeCategory{2, u"Fixed", 1});
        ItemListAppend(settings_.TypeCategories, TypeCategory{3, u"Sections", 0});
        // Append order fixes the indices: Speedcams is 0, Fixed50 is 1, Average is 2 and Mine is
        // 3.
        ItemListAppend(settings_.Types, Type(11, u"Speedcams", 1));
        ItemListAppend(settings_.Types, Type(12, u"Fixed50", 2));
        OverlayType average = Type(13, u"Average", 3);
        // The one section camera at the start; it decides which category sheets get the fifth
        // page.
        average.SectionCamera = 1;
        ItemListAppend(settings_.Types, average);
        // The local category ID puts this overlay in the Not synchronized group instead of a
        // category from the list above.
        ItemListAppend(settings_.Types, Type(-1, u"Mine", kLocalCategoryID));
        OverlaySettingsEnv().settings = &settings_;
        // Only counts the calls, so a test can tell that Done asked for a rebuild and that
        // confirming a sheet alone did not.
        OverlaySettingsEnv().rebuildPoiSet = [this] { ++rebuilds_; };
    }
    void TearDown() override {
        // Cleared before the lists are destroyed, so the environment keeps neither a pointer to
        // settings_ nor a callback that captures this fixture.
        OverlaySettingsEnv() = OverlaySettingsEnvironment{};
        DestroyCatalogueLists(settings_);
        // Runs while root_ still exists, since members are destroyed only after TearDown has
        // returned.
        CloseRegistry();
        LoadLanguageModule(9, OwnTextModule());  // as before the first load
    }
    // Returns a reference into the list itself, so tests see what the dialog changed and can alter
    // an overlay before opening a sheet. The index must be that of an existing overlay.
    OverlayType& At(int index) { return *ItemListAt(settings_.Types, index); }

    // The dialog with its tree filled, and item param selected.
    std::unique_ptr<OverlaySettingsDialog> Open(std::uint32_t param = 0) {
        auto dialog = std::make_unique<OverlaySettingsDialog>(nullptr);
        // Delivers the events posted to the dialog by hand, as no event loop runs here. Without
        // this step the selection below could not rely on a filled tree.
        QCoreApplication::sendPostedEvents(dialog.get());
        // An overlay is searched by its parameter and must be found. Another non-zero parameter is
        // taken as a category or the local group, and 0 leaves the tree without a selection.
        if (TreeParamKind(param) == kTreeOverlayKind) {
            EXPECT_EQ(
                SelectTreeItemByParam(dialog->Tree(), param, kNoTreeItem, TreeRelation::kRoot), 1);
        } else if (param != 0) {
            SelectCategory(*dialog, param);
        }
        return dialog;
    }
    // Categories have children, so they are selected by hand.
    static void SelectCategory(OverlaySettingsDialog& dialog, std::uint32_t param) {
        // Writes the selected index straight into the model. A parameter that matches no item
        // leaves the selection as it was.
        OverlayTree& model = dialog.Tree()->Model();
        for (int i = 0; i < static_cast<int>(model.items.size()); ++i) {
            if (model.items[i].param == param) {
                model.selected = i;
            }
        }
    }

    // Declared first and so destroyed last, after the other members.
    test::TempDeviceRoot root_;
    FakeWindowSystem windows_;
    test::RecordingMessageBoxes boxes_;
    // Holds the steps queued with Then(), which act on a sheet while it is open.
    ScriptedDialogRunner runner_;
    Settings settings_{};
    int rebuilds_ = 0;
};

// Besides the order of the items, this checks that the tree carries no check boxes here.
TEST_F(OverlaySettingsTest, TreeShowsCategoriesOverlaysAndTheLocalGroupWithoutBoxes) {
    auto dialog = Open();
    EXPECT_EQ(OpenDialogCount(), 1);
    EXPECT_EQ(dialog->windowTitle(), "Overlay settings");
    EXPECT_EQ(dialog->ShellFlags(), 13u);
    const OverlayTree& model = dialog->Tree()->Model();
    QStringList shown;
    // Each line gets one dash per level, so a single list comparison covers order, nesting and
    // text together.
    for (int item : TreeItemsInDisplayOrder(model)) {
        shown << QString(TreeItemDepth(model, item), '-') +
                     QString::fromStdU16String(model.items[item].text);
        EXPECT_EQ(model.items[item].stateImage, kNoCheckBox);
    }
    // Fixed50 is in category 2, which is in category 1, hence two dashes. The local overlay comes
    // last, under a group that has no entry in TypeCategories.
    EXPECT_EQ(shown, (QStringList{"Speed cameras", "-Fixed", "--Fixed50", "-Speedcams", "Sections",
                                  "-Average", "Not synchronized", "-Mine"}));
    EXPECT_EQ(windows_.Cursor(), CursorShape::kArrow);
}

TEST_F(OverlaySettingsTest, PropertiesWithoutSelectionAsksForOne) {
    auto dialog = Open();
    // The box has to be announced before the click, because the click raises it and returns only
    // after it has been answered.
    boxes_.Expect();
    dialog->findChild<QPushButton*>("4")->click();
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, u"Select an overlay first.");
    EXPECT_EQ(boxes_.Boxes()[0].caption, u"Error");
    EXPECT_EQ(boxes_.Boxes()[0].flags, unsigned{kMbIconWarning});
    // The warning replaces the sheet: nothing was opened.
    EXPECT_EQ(runner_.Shown().size(), 0u);
}

// Follows a change through its two stages. OK in the sheet puts it into the overlay in memory, and
// Done in the dialog writes it to the registry and asks for one rebuild.
TEST_F(OverlaySettingsTest, ConfirmedOverlaySheetIsSavedAtDone) {
    auto dialog = Open(OverlayTreeParam(kTreeOverlayKind, kFixed));
    QString caption;
    // Queued before the double tap, since the sheet opens and closes inside that signal. The
    // caption is copied here because the sheet is gone afterwards.
    runner_.Then([&](QDialog& d) {
        caption = d.windowTitle();
        // Controls carry their numeric id as object name, which is how the tests find them.
        d.findChild<QComboBox*>(QString::number(kDetectionAngleCombo))->setCurrentText("15");
        static_cast<DeviceDialog&>(d).SendCommand(kIdOkCommand, 0);
    });
    emit dialog->Tree()->itemDoubleTapped(dialog->Tree()->Model().selected);  // as Properties
    EXPECT_EQ(caption, "Properties 'Fixed50'");
    EXPECT_EQ(At(kFixed).DetectionAngle, 15) << "in memory at once";
    EXPECT_EQ(StoredDword(kFixed, u"DetectionAngle"), -99) << "the registry only at Done";
    EXPECT_EQ(rebuilds_, 0);
    // The same command id as in the sheet, but sent to the outer dialog, where it means Done.
    dialog->SendCommand(kIdOkCommand, 0);
    EXPECT_EQ(StoredDword(kFixed, u"DetectionAngle"), 15);
    EXPECT_EQ(rebuilds_, 1);
    EXPECT_TRUE(dialog->Tree()->Images().empty()) << "images freed";
}

TEST_F(OverlaySettingsTest, DoneSaysSoWhenTheChangesCannotBeStored) {
    auto dialog = Open(OverlayTreeParam(kTreeOverlayKind, kFixed));
    runner_.Then([&](QDialog& d) {
        d.findChild<QComboBox*>(QString::number(kDetectionAngleCombo))->setCurrentText("15");
        static_cast<DeviceDialog&>(d).SendCommand(kIdOkCommand, 0);
    });
    emit dialog->Tree()->itemDoubleTapped(dialog->Tree()->Model().selected);
    // Points at a folder that does not exist, and only after the sheet was confirmed, so it is the
    // saving at Done that fails.
    SetRegistryDatabase(root_.HostRoot() + "/gone/registry.db");  // as on a full device
    boxes_.Expect();
    dialog->SendCommand(kIdOkCommand, 0);
    // Undone before the ASSERT below, which would leave the test at once on failure and skip this
    // line.
    SetRegistryDatabase("");
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, LoadText(kTextNotStored));
    EXPECT_EQ(At(kFixed).DetectionAngle, 15) << "still in use";
}

// Cancel in the sheet must drop the edit, and Done must then neither create the registry key nor
// ask for a rebuild.
TEST_F(OverlaySettingsTest, DoneWithoutAConfirmedSheetWritesNothing) {
    auto dialog = Open(OverlayTreeParam(kTreeOverlayKind, kSpeedcams));
    runner_.Then([](QDialog& d) {
        d.findChild<QComboBox*>(QString::number(kDetectionAngleCombo))->setCurrentText("15");
        d.findChild<QPushButton*>(QString::number(kCancelCommand))->click();
    });
    dialog->SendCommand(kPropertiesButton, 0);
    EXPECT_EQ(At(kSpeedcams).DetectionAngle, 40);
    dialog->SendCommand(kIdOkCommand, 0);
    EXPECT_EQ(StoredDword(kSpeedcams, u"DetectionAngle"), -99);
    EXPECT_EQ(rebuilds_, 0);
}

// A category sheet has four pages, and a fifth for section warnings when an overlay in that
// category is a section camera.
TEST_F(OverlaySettingsTest, CategorySheetOffersTheSectionPageForItsOwnSectionCameras) {
    struct Case {
        const char* legend;
        std::uint32_t param;
        int pages;
    };
    // The number in a category parameter is the position in TypeCategories, not the ID: 2 means
    // Sections, whose ID is 3 and which holds Average.
    const Case cases[] = {
        {"no section camera", OverlayTreeParam(kTreeCategoryKind, 0), 4},
        {"a section camera directly in it", OverlayTreeParam(kTreeCategoryKind, 2), 5},
        {"local overlays without one", kNotSynchronizedParam, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        auto dialog = Open(c.param);
        int pages = 0;
        runner_.Then([&](QDialog& d) {
            pages = static_cast<OverlayPropertyDialog&>(d).PageCount();
            // Cancelled, so no question box comes up and the next case starts from unchanged
            // overlays.
            d.findChild<QPushButton*>(QString::number(kCancelCommand))->click();
        });
        dialog->SendCommand(kPropertiesButton, 0);
        EXPECT_EQ(pages, c.pages);
        EXPECT_EQ(EditedKind(), kEditedCategory);
    }
    // The third case once more with one field changed: with Mine as a section camera the local
    // group goes from four pages to five.
    At(kMine).SectionCamera = 1;
    auto dialog = Open(kNotSynchronizedParam);
    int pages = 0;
    runner_.Then([&](QDialog& d) {
        pages = static_cast<OverlayPropertyDialog&>(d).PageCount();
        d.findChild<QPushButton*>(QString::number(kCancelCommand))->click();
    });
    dialog->SendCommand(kPropertiesButton, 0);
    EXPECT_EQ(pages, 5) << "a local section camera";
}

// No keeps every overlay as it is, yet the sheet still counts as confirmed, so Done saves and
// rebuilds.
TEST_F(OverlaySettingsTest, CategorySheetAnsweredNoChangesNothingButIsSaved) {
    // A copy, not a reference, so it still has the old values after the sheet has run.
    const OverlayType before = At(kSpeedcams);
    auto dialog = Open(OverlayTreeParam(kTreeCategoryKind, 0));
    runner_.Then([](QDialog& d) { static_cast<DeviceDialog&>(d).SendCommand(kIdOkCommand, 0); });
    // Announces one box and answers it with No.
    boxes_.Expect(1, kIdNo);
    dialog->SendCommand(kPropertiesButton, 0);
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text,
              u"Are you sure you want to change the properties of all overlays in this category?");
    EXPECT_EQ(boxes_.Boxes()[0].caption, u"Change properties");
    EXPECT_EQ(boxes_.Boxes()[0].flags, unsigned{kMbYesNo | kMbIconQuestion});
    EXPECT_EQ(At(kSpeedcams).DetectionAngle, before.DetectionAngle);
    EXPECT_EQ(At(kSpeedcams).Synchronize, 1);
    dialog->SendCommand(kIdOkCommand, 0);
    EXPECT_EQ(rebuilds_, 1);
    // The value is the old 40, but it has been written; after a cancelled sheet the same read
    // gives -99.
    EXPECT_EQ(StoredDword(kSpeedcams, u"DetectionAngle"), 40);
}

// Yes copies the sheet to the overlays of the category and of the category below it. The speed
// limit, the speeding warning and its sound remain each overlay's own.
TEST_F(OverlaySettingsTest, CategorySheetAnsweredYesReachesEveryOverlayBelow) {
    auto dialog = Open(OverlayTreeParam(kTreeCategoryKind, 0));
    runner_.Then([](QDialog& d) {
        auto& sheet = static_cast<OverlayPropertyDialog&>(d);
        QWidget* detection = sheet.Tabs()->widget(0);
        EXPECT_TRUE(detection->findChild<QCheckBox*>(QString::number(kDetectCheckBox)) != nullptr);
        detection->findChild<QComboBox*>(QString::number(kDetectionAngleCombo))
            ->setCurrentText("60");
        // The page is shown before its combo box is set, because a page that was never shown
        // writes nothing at OK.
        sheet.Tabs()->setCurrentIndex(1);
        sheet.Tabs()
            ->widget(1)
            ->findChild<QComboBox*>(QString::number(kLeadTimeCombo))
            ->setCurrentText("35");
        sheet.SendCommand(kIdOkCommand, 0);
    });
    boxes_.Expect(1, kIdYes);
    dialog->SendCommand(kPropertiesButton, 0);
    for (int index : {kSpeedcams, kFixed}) {
        SCOPED_TRACE(index);
        const OverlayType& t = At(index);
        // Both overlays had Detect set to 1. The sheet does not start from them, so its unchecked
        // box turns detection off.
        EXPECT_EQ(t.Detect, 0) << "the sheet started from the defaults";
        EXPECT_EQ(t.DetectionAngle, 60);
        EXPECT_EQ(t.TimeWarning[kFirstWarningSlot], 35);
        // The last warning page was not shown, so its lead time is still the default the sheet
        // began with.
        EXPECT_EQ(t.TimeWarning[kLastWarningSlot], kDefaultTimeWarning[kLastWarningSlot]);
        EXPECT_EQ(t.Synchronize, 0);
        EXPECT_EQ(t.SoundWarning[kFirstWarningSlot][0], 0);
        // 61 for Speedcams and 62 for Fixed50; one shared limit would fail for at least one of
        // them.
        EXPECT_EQ(t.SpeedLimit, 50 + t.ID) << "each keeps its limit";
        EXPECT_EQ(t.GiveWarning[kSpeedingWarningSlot], 1);
        EXPECT_EQ(QString::fromUtf16(t.SoundWarning[kSpeedingWarningSlot]),
                  QString::fromStdU16String(FormatText(u"\\Sounds\\%s1.wav", {t.Name})));
    }
    EXPECT_EQ(At(kAverage).DetectionAngle, 40) << "another category";
    EXPECT_EQ(At(kAverage).Synchronize, 1);
    dialog->SendCommand(kIdOkCommand, 0);
    EXPECT_EQ(StoredDword(kFixed, u"DetectionAngle"), 60);
    EXPECT_EQ(rebuilds_, 1);
}

// The local group has no category entry, but its sheet works like that of a category: Yes changes
// Mine and leaves the synchronized overlays alone.
TEST_F(OverlaySettingsTest, LocalGroupAnsweredYesReachesTheLocalOverlays) {
    auto dialog = Open(kNotSynchronizedParam);
    runner_.Then([](QDialog& d) {
        d.findChild<QComboBox*>(QString::number(kDetectionAngleCombo))->setCurrentText("90");
        static_cast<DeviceDialog&>(d).SendCommand(kIdOkCommand, 0);
    });
    boxes_.Expect(1, kIdYes);
    dialog->SendCommand(kPropertiesButton, 0);
    EXPECT_EQ(At(kMine).DetectionAngle, 90);
    EXPECT_EQ(At(kSpeedcams).DetectionAngle, 40);
}

}  // namespace
}  // namespace ks
