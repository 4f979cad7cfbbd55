// The list of recorded POIs and its properties and overlay dialogs, by control id, on a
// temporary device root without a navigator: every change lands in the overlay files.

#include "record/ui/recorded_pois_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data/overlay_files.h"
#include "data/settings.h"
#include "data/ui/overlay_tree_view.h"
#include "detect/poi_set.h"
#include "platform/dialog_count.h"
#include "platform/text.h"
#include "platform/ui/dialog_runner.h"
#include "platform/ui/screen_scale.h"
#include "record/recorded_poi_edits.h"
#include "record/ui/overlay_choice_dialog.h"
#include "record/ui/poi_properties_dialog.h"
#include "record/ui/up_down_control.h"
#include "support/recording_message_boxes.h"
#include "support/temp_device_root.h"
#include "ui/app_state.h"
#include "ui/language_dialog.h"
#include "unit/data_ui/text_fit.h"

namespace ks {
namespace {

// Device path of the map folder. `root.Host` turns it into a host path, and tests build file names
// by plain concatenation, so the trailing backslash has to stay.
constexpr std::u16string_view kMap = u"\\TomTom\\Maps\\Demo\\";
// These indexes are positions in `settings.Types` and follow from the order of the `AddType` calls
// in the constructor. `InSet` compares them with `typeIndex`, whereas log entries carry the
// overlay's ID.
constexpr int kSpeedcams = 0;  // type index, ID 42, a service overlay
constexpr int kOwn = 1;        // type index, ID 0, the "Kerbsentry" overlay
// No `AddType` call uses this ID, so an entry carrying it finds no overlay and its row shows an
// empty overlay name.
constexpr std::int32_t kGoneTypeID = 7;

// A position in whole units of 1/100000 degree: longitude 850000 is what the dialogs show as
// 8.50000.
struct Pos {
    std::int32_t lon, lat;
    bool operator==(const Pos&) const = default;
};
// Lets GoogleTest print positions as numbers when a comparison of `std::vector<Pos>` fails.
std::ostream& operator<<(std::ostream& os, const Pos& p) {
    return os << p.lon << ' ' << p.lat;
}

// Looks a control up by its id, which the dialogs set as the object name in decimal. The check is
// an EXPECT because an ASSERT cannot be used in a function that returns a value; a missing control
// is reported here and null is returned.
template <typename T>
T* Find(QWidget* in, int id) {
    T* found = in->findChild<T*>(QString::number(id));
    EXPECT_NE(found, nullptr) << "control " << id;
    return found;
}

// Gives a test its own device root holding a three-entry log, two overlay types and their files,
// and the in-memory POI set built from them. Screen scale, default locale and POI set are
// process-wide, so the destructor puts back whatever the constructor changed.
class RecordedPoisDialogTest : public ::testing::Test {
  protected:
    RecordedPoisDialogTest() {
        SetScreenScale(2);
        // Pins the decimal point and other locale-dependent text, so that expected strings such as
        // "8.50000" do not depend on the machine running the test.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        std::filesystem::create_directories(root.Host(kMap));
        settings = Settings{};
        CopyCut(settings.MapFolder, kMap);
        settings.TypeCategories = ItemListCreate<TypeCategory>(kTypeCategoriesShape);
        settings.Types = ItemListCreate<OverlayType>(kOverlayTypesShape);
        TypeCategory cameras{};
        cameras.ID = 1;
        CopyCut(cameras.Name, u"Cameras");
        ItemListAppend(settings.TypeCategories, cameras);
        // The order matters: the first call yields index 0 (`kSpeedcams`), the second index 1
        // (`kOwn`).
        AddType(42, u"Speedcams", 1, 1);
        AddType(0, u"Kerbsentry", kLocalCategoryID, 0);

        // An added POI of our own, a removal from the service overlay, and one whose overlay
        // has left the catalogue.
        Log({Entry(kRecordedPoiAdded, 0, 850000, 4700000),
             Entry(kRecordedPoiRemoved, 42, 860000, 4710000),
             Entry(kRecordedPoiAdded, kGoneTypeID, 870000, 4720000)});
        // Writing the log puts nothing into the overlays, so their files are filled separately.
        // The position of the "removed" entry is deliberately present in Speedcams.ov2, so that
        // taking that entry back has something to delete.
        EXPECT_EQ(AppendPoiRecord(kMap, u"Kerbsentry.ov2", 850000, 4700000), 1);
        EXPECT_EQ(AppendPoiRecord(kMap, u"Speedcams.ov2", 860000, 4710000), 1);
        // A bystander that no log entry mentions. It shows that a removal deletes the matching
        // position and leaves the rest of the file alone.
        EXPECT_EQ(AppendPoiRecord(kMap, u"Speedcams.ov2", 1, 2), 1);
        // Has to follow the appends, since the set is built from the overlay files; built earlier,
        // it would lack these POIs.
        RebuildPoiSet(kMap, settings.Types);
    }
    ~RecordedPoisDialogTest() override {
        FreePoiSet();
        ItemListDestroy(settings.TypeCategories);
        ItemListDestroy(settings.Types);
        QLocale::setDefault(QLocale::system());
        SetScreenScale(0);
    }
    // Appends an overlay type to `settings.Types`; its type index is the number of types added
    // before it.
    void AddType(std::int32_t id, std::u16string_view name, std::int32_t category,
                 std::int32_t detect) {
        OverlayType t{};
        t.ID = id;
        t.CategoryID = category;
        t.InUse = 1;
        t.Detect = detect;
        CopyCut(t.Name, name);
        ItemListAppend(settings.Types, t);
    }
    static RecordedPoi Entry(std::int32_t action, std::int32_t typeID, std::int32_t lon,
                             std::int32_t lat) {
        RecordedPoi e{};
        // The third value is the day of the week, as in the Windows SYSTEMTIME layout: 2 is
        // Tuesday and 22 the day of the month, shown as 2026-12-22 09:05:59. Entries built here
        // share this time, so tests tell them apart by action, type and position.
        e.time = SystemTime{2026, 12, 2, 22, 9, 5, 59, 0};
        e.action = action;
        e.typeID = typeID;
        e.longitude = lon;
        e.latitude = lat;
        return e;
    }
    // Writes the entries as the log file, in the order in which the dialog later lists them. The
    // item list is just a carrier and is destroyed once written.
    void Log(const std::vector<RecordedPoi>& entries) {
        ItemList<RecordedPoi>* list = ItemListCreate<RecordedPoi>(kRecordedPoiLogShape);
        for (const RecordedPoi& e : entries)
            ItemListAppend(list, e);
        EXPECT_EQ(WriteRecordedPois(kMap, kRecordedPoiLogName, list), 1);
        ItemListDestroy(list);
    }
    // Reads the log afresh from disk, so a test sees what has been saved and not what an open
    // dialog holds. The entries are copied into a vector before the list that owns the storage is
    // destroyed.
    std::vector<RecordedPoi> LogOnFile() {
        ItemList<RecordedPoi>* list = ItemListCreate<RecordedPoi>(kRecordedPoiLogShape);
        static_cast<void>(ReadRecordedPois(kMap, kRecordedPoiLogName, list));  // none: empty
        std::vector<RecordedPoi> out(list->storage, list->storage + ItemListCount(list));
        ItemListDestroy(list);
        return out;
    }
    // The positions stored in an overlay file, in file order. Together with `InSet` it lets a test
    // check that an edit reached both the disk and the memory.
    std::vector<Pos> InFile(std::u16string_view name) {
        ItemList<Poi>* list = ItemListCreate<Poi>(kPoiSetShape);
        static_cast<void>(ReadOverlayPois(kMap, name, 0, 0, list));  // none: empty
        std::vector<Pos> out;
        for (int i = 0; i < ItemListCount(list); ++i)
            out.push_back({ItemListAt(list, i)->longitude, ItemListAt(list, i)->latitude});
        ItemListDestroy(list);
        return out;
    }
    // The positions of one overlay in the in-memory POI set, picked by type index and not by ID.
    std::vector<Pos> InSet(int typeIndex) {
        std::vector<Pos> out;
        for (int i = 0; i < PoiCount(); ++i) {
            const Poi* p = ItemListAt(PoiSet(), i);
            if (p->typeIndex == typeIndex)
                out.push_back({p->longitude, p->latitude});
        }
        return out;
    }
    // Makes a row current, which is what the dialog's buttons react to. Rows are counted at the
    // time of the call, so they shift once an entry above has been removed.
    static void Select(RecordedPoisDialog& d, int row) {
        d.List()->setCurrentItem(d.List()->topLevelItem(row));
    }
    static QString Cell(RecordedPoisDialog& d, int row, int column) {
        return d.List()->topLevelItem(row)->text(column);
    }
    // One part of the second column: 0 the action, 1 the overlay, 2 the longitude, 3 the
    // latitude.
    static QString Part(RecordedPoisDialog& d, int row, int part) {
        // "added, Kerbsentry\n8.50000, 47.00000" splits into four parts. With no overlay name,
        // "added, \n8.70000, 47.20000" still gives four, the second one empty, because the ", "
        // and the line break match separately. `value` returns an empty string for a part that
        // does not exist.
        return Cell(d, row, 1).split(QRegularExpression(",?\n|, ")).value(part);
    }
    // `click()` runs the button's handler before returning, including a dialog that the handler
    // opens through the runner, so results can be checked on the next line. On a disabled button
    // it does nothing.
    static void Tap(QWidget* dialog, int id) { Find<QPushButton>(dialog, id)->click(); }

    test::TempDeviceRoot root;
    test::RecordingMessageBoxes boxes;
    // Answers dialogs with the scripts queued by `Then`, in the order the dialogs open. A dialog
    // opened from within a script takes the next one in the queue, so scripts for nested dialogs
    // are queued after the script that opens them.
    ScriptedDialogRunner runner;
    Settings settings;
};

// Two columns of two lines: the whole date over the time, the action and overlay over the
// longitude and latitude, side by side on the screen without scrolling.
TEST_F(RecordedPoisDialogTest, ListsTheLogWithItsColumns) {
    RecordedPoisDialog d(nullptr, settings, false);
    QTreeWidget* list = Find<QTreeWidget>(&d, kRecordedPoiList);
    // An ASSERT, because the loops below dereference rows 0 to 2.
    ASSERT_EQ(list->topLevelItemCount(), 3);
    const QStringList headers = {"Date/Time", "Action, Overlay file\nLongitude, Latitude"};
    ASSERT_EQ(list->columnCount(), 2);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(list->headerItem()->text(c), headers[c]);
    const std::vector<QStringList> rows = {
        {"2026-12-22\n09:05:59", "added, Kerbsentry\n8.50000, 47.00000"},
        {"2026-12-22\n09:05:59", "removed, Speedcams\n8.60000, 47.10000"},
        {"2026-12-22\n09:05:59", "added, \n8.70000, 47.20000"},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(Cell(d, r, c), rows[r][c]) << r << "," << c;
    EXPECT_TRUE(test::TextsThatDoNotFit(&d).isEmpty())
        << test::TextsThatDoNotFit(&d).join("; ").toStdString();
    EXPECT_EQ(d.ShellFlags(), 13u);
    EXPECT_EQ(RecordedPoisDialog(nullptr, settings, true).ShellFlags(), 25u);
}

TEST_F(RecordedPoisDialogTest, ButtonsFollowTheSelectionAndTheAction) {
    // The count is process-wide, so the test compares with its starting value instead of assuming
    // zero. The inner block destroys the dialog before the final comparison.
    const int before = OpenDialogCount();
    {
        RecordedPoisDialog d(nullptr, settings, false);
        EXPECT_EQ(OpenDialogCount(), before + 1);
        auto* remove = Find<QPushButton>(&d, kRecordedPoiRemoveButton);
        auto* properties = Find<QPushButton>(&d, kRecordedPoiPropertiesButton);
        EXPECT_FALSE(remove->isEnabled());
        EXPECT_FALSE(properties->isEnabled());
        EXPECT_TRUE(properties->isDefault());
        Select(d, 1);
        EXPECT_TRUE(remove->isEnabled());
        EXPECT_FALSE(properties->isEnabled()) << "a removal cannot be edited";
        Select(d, 0);
        EXPECT_TRUE(remove->isEnabled());
        EXPECT_TRUE(properties->isEnabled());
    }
    EXPECT_EQ(OpenDialogCount(), before);
}

// Removing an entry changes the overlay file and the POI set at once, while the log on disk stays
// as it was until Done.
TEST_F(RecordedPoisDialogTest, RemoveTakesEntriesBackAndDoneWritesTheRest) {
    RecordedPoisDialog d(nullptr, settings, false);
    Select(d, 0);
    Tap(&d, kRecordedPoiRemoveButton);
    EXPECT_EQ(InFile(u"Kerbsentry.ov2"), std::vector<Pos>{});
    EXPECT_EQ(InSet(kOwn), std::vector<Pos>{});
    ASSERT_EQ(d.List()->topLevelItemCount(), 2);

    // A "removed" entry is taken out of its overlay too.
    Select(d, 0);
    ASSERT_EQ(Part(d, 0, 0), "removed");
    Tap(&d, kRecordedPoiRemoveButton);
    EXPECT_EQ(InFile(u"Speedcams.ov2"), (std::vector<Pos>{{1, 2}}));
    EXPECT_EQ(InSet(kSpeedcams), (std::vector<Pos>{{1, 2}}));

    EXPECT_EQ(LogOnFile().size(), 3u) << "the log waits for Done";
    Tap(&d, kIdOkCommand);
    EXPECT_EQ(d.result(), kIdOkCommand);
    const std::vector<RecordedPoi> left = LogOnFile();
    // Three entries less the two taken back. The survivor is the one that started as row 2, which
    // shows that rows and entries stayed matched through both removals.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].typeID, kGoneTypeID) << "the row still names its own entry";
}

TEST_F(RecordedPoisDialogTest, ThreeLongitudeStepsMoveThePoiByThreeUnits) {
    // Queued now but run inside the tap on the properties button below, so it must be in place
    // before that tap.
    runner.Then([](QDialog& properties) {
        auto* steps = Find<UpDownControl>(&properties, kLongitudeUpDown);
        // The limits are in position units: 10000 units are 0.1 degree either way.
        EXPECT_EQ(steps->Low(), -10000);
        EXPECT_EQ(steps->High(), 10000);
        EXPECT_EQ(Find<QLineEdit>(&properties, kOverlayField)->text(), "Kerbsentry");
        for (int i = 0; i < 3; ++i)
            steps->findChild<QAbstractButton*>("up")->click();
        EXPECT_EQ(Find<QLineEdit>(&properties, kLongitudeField)->text(), "8.50003");
        EXPECT_EQ(Find<QLineEdit>(&properties, kLatitudeField)->text(), "47.00000");
        Tap(&properties, kIdOkCommand);
    });
    RecordedPoisDialog d(nullptr, settings, false);
    Select(d, 0);
    Tap(&d, kRecordedPoiPropertiesButton);
    // Shows that the script ran. Without this check, a properties dialog that did not open would
    // leave the expectations inside the script silently unchecked.
    EXPECT_EQ(runner.Pending(), 0);
    EXPECT_EQ(InFile(u"Kerbsentry.ov2"), (std::vector<Pos>{{850003, 4700000}}));
    EXPECT_EQ(InSet(kOwn), (std::vector<Pos>{{850003, 4700000}}));
    EXPECT_EQ(Part(d, 0, 2), "8.50003");
    Tap(&d, kIdOkCommand);
    EXPECT_EQ(LogOnFile()[0].longitude, 850003);
    EXPECT_EQ(LogOnFile()[0].action, kRecordedPoiAdded);
}

TEST_F(RecordedPoisDialogTest, StepsBackToTheStartOrCancelTouchNoOverlay) {
    // The whole file content is kept, so that even a rewrite yielding the same positions in
    // another order would be noticed.
    const std::string before = root.Get(std::u16string(kMap) + u"Kerbsentry.ov2");
    runner.Then([](QDialog& properties) {
        auto* steps = Find<UpDownControl>(&properties, kLatitudeUpDown);
        // Two steps up and two down return to 4700000, so OK is pressed with nothing to change.
        // The second script does the reverse: it leaves a change of five units and cancels.
        steps->StepBy(2);
        steps->StepBy(-2);
        Tap(&properties, kIdOkCommand);
    });
    runner.Then([](QDialog& properties) {
        Find<UpDownControl>(&properties, kLatitudeUpDown)->StepBy(5);
        Tap(&properties, kIdCancelCommand);
    });
    RecordedPoisDialog d(nullptr, settings, false);
    Select(d, 0);
    Tap(&d, kRecordedPoiPropertiesButton);
    Tap(&d, kRecordedPoiPropertiesButton);
    EXPECT_EQ(runner.Pending(), 0);
    EXPECT_EQ(root.Get(std::u16string(kMap) + u"Kerbsentry.ov2"), before);
    EXPECT_EQ(InSet(kOwn), (std::vector<Pos>{{850000, 4700000}}));
}

TEST_F(RecordedPoisDialogTest, AnotherOverlayMovesThePoiBetweenFiles) {
    // This script opens the overlay choice from inside the properties dialog, so the script queued
    // second runs in the middle of this one, before the field is checked for "Speedcams".
    runner.Then([](QDialog& properties) {
        Tap(&properties, kChooseOverlayButton);
        EXPECT_EQ(Find<QLineEdit>(&properties, kOverlayField)->text(), "Speedcams");
        Tap(&properties, kIdOkCommand);
    });
    runner.Then([](QDialog& choice) {
        auto* tree = Find<OverlayTreeView>(&choice, kOverlayTreeControl);
        auto* ok = Find<QPushButton>(&choice, kIdOkCommand);
        EXPECT_TRUE(ok->isEnabled()) << "the entry's overlay is selected";
        EXPECT_EQ(GetSelectedTreeParam(tree), OverlayTreeParam(kTreeOverlayKind, kOwn));
        // Choosing changes no synchronisation: no box to tick, the service's overlay included.
        for (std::size_t item = 0; item < tree->Model().items.size(); ++item) {
            // An item view draws a check box when an item has a value for the check state role, so
            // an invalid value means there is none to tick.
            EXPECT_FALSE(
                tree->WidgetItem(static_cast<int>(item))->data(0, Qt::CheckStateRole).isValid())
                << QString::fromStdU16String(tree->Model().items[item].text).toStdString();
        }
        tree->setCurrentItem(tree->topLevelItem(0));
        EXPECT_FALSE(ok->isEnabled()) << "a category is no overlay";
        SelectTreeItemByParam(tree, OverlayTreeParam(kTreeOverlayKind, kSpeedcams), kNoTreeItem,
                              TreeRelation::kRoot);
        EXPECT_TRUE(ok->isEnabled());
        Tap(&choice, kIdOkCommand);
        // The dialog object still exists while its script runs, so the tree can be inspected after
        // OK has closed the choice.
        EXPECT_TRUE(tree->Images().empty()) << "images released";
    });
    RecordedPoisDialog d(nullptr, settings, false);
    Select(d, 0);
    Tap(&d, kRecordedPoiPropertiesButton);
    EXPECT_EQ(runner.Pending(), 0);
    EXPECT_EQ(InFile(u"Kerbsentry.ov2"), std::vector<Pos>{});
    // The moved POI is appended after the two that were there; the order is part of the check.
    EXPECT_EQ(InFile(u"Speedcams.ov2"),
              (std::vector<Pos>{{860000, 4710000}, {1, 2}, {850000, 4700000}}));
    EXPECT_EQ(InSet(kOwn), std::vector<Pos>{});
    EXPECT_EQ(InSet(kSpeedcams).size(), 3u);
    EXPECT_EQ(Part(d, 0, 1), "Speedcams");
    Tap(&d, kIdOkCommand);
    // The log stores the overlay's ID, 42, and not its type index, 0.
    EXPECT_EQ(LogOnFile()[0].typeID, 42);
}

TEST_F(RecordedPoisDialogTest, AnEntryWhoseOverlayIsGoneWaitsForAChoice) {
    // Three scripts for one properties dialog: this one opens the choice twice, and the two queued
    // after it answer in turn, first with Cancel and then with the own overlay.
    runner.Then([](QDialog& properties) {
        auto* overlay = Find<QLineEdit>(&properties, kOverlayField);
        EXPECT_EQ(overlay->text(), "");
        EXPECT_EQ(overlay->placeholderText(), "(choose an overlay)");
        auto* ok = Find<QPushButton>(&properties, kIdOkCommand);
        EXPECT_FALSE(ok->isEnabled());
        Tap(&properties, kChooseOverlayButton);
        EXPECT_FALSE(ok->isEnabled()) << "the choice was cancelled";
        Tap(&properties, kChooseOverlayButton);
        EXPECT_EQ(overlay->text(), "Kerbsentry");
        EXPECT_TRUE(ok->isEnabled());
        Tap(&properties, kIdOkCommand);
    });
    runner.Then([](QDialog& choice) {
        EXPECT_FALSE(Find<QPushButton>(&choice, kIdOkCommand)->isEnabled()) << "nothing selected";
        Tap(&choice, kIdCancelCommand);
    });
    runner.Then([](QDialog& choice) {
        SelectTreeItemByParam(Find<OverlayTreeView>(&choice, kOverlayTreeControl),
                              OverlayTreeParam(kTreeOverlayKind, kOwn), kNoTreeItem,
                              TreeRelation::kRoot);
        Tap(&choice, kIdOkCommand);
    });
    RecordedPoisDialog d(nullptr, settings, false);
    // Row 2 is the entry with `kGoneTypeID`.
    Select(d, 2);
    Tap(&d, kRecordedPoiPropertiesButton);
    EXPECT_EQ(runner.Pending(), 0);
    // The position from the log entry is added to the chosen overlay, behind the POI already
    // there.
    EXPECT_EQ(InFile(u"Kerbsentry.ov2"), (std::vector<Pos>{{850000, 4700000}, {870000, 4720000}}));
    EXPECT_EQ(Part(d, 2, 1), "Kerbsentry");
}

// While the list is open, a recording (the program's, or kerbsentry-log's) and an upload (a
// synchronisation from a timer) may change the log: Done keeps what they did.
TEST_F(RecordedPoisDialogTest, DoneKeepsWhatOthersChangedWhileTheListWasOpen) {
    const std::vector<RecordedPoi> before = LogOnFile();
    ASSERT_EQ(before.size(), 3u);
    RecordedPoisDialog d(nullptr, settings, false);
    Select(d, 0);
    Tap(&d, kRecordedPoiRemoveButton);

    // Meanwhile the last entry went up and a new one was recorded.
    const RecordedPoi recorded = Entry(kRecordedPoiAdded, kGoneTypeID, 77, 88);
    ItemList<RecordedPoi>* uploaded = ItemListCreate<RecordedPoi>(kRecordedPoiLogShape);
    ItemListAppend(uploaded, before[2]);
    ASSERT_EQ(RemoveUploadedRecordedPois(kMap, kRecordedPoiLogName, uploaded), 1);
    ItemListDestroy(uploaded);
    ASSERT_EQ(AppendRecordedPoi(kMap, kRecordedPoiLogName, recorded), 1);

    // At this point the file holds the first two old entries and the new one, while the dialog
    // holds the last two old ones. Done must drop the entry removed in the list, must not bring
    // the uploaded one back, and must keep the new one: two remain.
    Tap(&d, kIdOkCommand);
    const std::vector<RecordedPoi> left = LogOnFile();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_TRUE(SameRecordedPoi(left[0], before[1])) << "the entry the list kept";
    EXPECT_TRUE(SameRecordedPoi(left[1], recorded)) << "the entry recorded meanwhile";
}

TEST_F(RecordedPoisDialogTest, DoneKeepsADamagedLogAsideBeforeReplacingIt) {
    const std::u16string log = std::u16string(kMap) + std::u16string(kRecordedPoiLogName);
    std::string damaged = root.Get(log);
    // Flips a single bit and leaves the length unchanged, so the damage has to be recognised from
    // the content.
    damaged[5] = static_cast<char>(damaged[5] ^ 0x10);
    root.Put(log, damaged);
    RecordedPoisDialog d(nullptr, settings, false);
    // A log that cannot be read shows as an empty list, and Done would then write that emptiness
    // over the file; hence the copy checked below.
    EXPECT_EQ(d.List()->topLevelItemCount(), 0);
    Tap(&d, kIdOkCommand);
    EXPECT_EQ(root.Get(log + u".damaged"), damaged);
    EXPECT_EQ(root.Get(log), "") << "the entries then in memory: none";
}

TEST_F(RecordedPoisDialogTest, DoubleTapOpensThePropertiesOfAnAddedEntryOnly) {
    // One script for two double taps: the removal in row 1 must open nothing, and `Shown` would
    // list a second dialog if it did.
    runner.Then([](QDialog& properties) { Tap(&properties, kIdCancelCommand); });
    RecordedPoisDialog d(nullptr, settings, false);
    for (int row : {1, 0}) {
        Select(d, row);
        QTreeWidgetItem* item = d.List()->topLevelItem(row);
        // The signal is emitted directly, which needs no mouse events or visible window.
        emit d.List()->itemDoubleClicked(item, 0);
    }
    EXPECT_EQ(runner.Shown(), std::vector<QString>{QString::number(kPoiPropertiesTemplate)});
}

TEST_F(RecordedPoisDialogTest, TheMainMenuOpensItOverTheProgramsSettings) {
    Settings& program = AppSettings();
    // The assignment below copies the list pointers, so the program's settings and the fixture
    // share the same type and category lists for the length of the test.
    const Settings saved = program;
    program = settings;
    // Registers the factory through which `LanguageDialog` finds the dialog for this template id.
    // The registration is global, so it is taken back at the end.
    RegisterRecordedPoisDialog();
    runner.Then([](QDialog& list) {
        EXPECT_EQ(static_cast<RecordedPoisDialog&>(list).List()->topLevelItemCount(), 3);
        Select(static_cast<RecordedPoisDialog&>(list), 0);
        Tap(&list, kRecordedPoiRemoveButton);
        Tap(&list, kIdOkCommand);
    });
    EXPECT_EQ(LanguageDialog(kRecordedPoisTemplate, nullptr), kIdOkCommand);
    EXPECT_EQ(runner.Shown(), std::vector<QString>{QString::number(kRecordedPoisTemplate)});
    EXPECT_EQ(LogOnFile().size(), 2u);
    UnregisterDialogFactory(kRecordedPoisTemplate);
    // Must happen before the fixture's destructor frees the shared lists, or the program's
    // settings would be left pointing at them.
    program = saved;
}

}  // namespace
}  // namespace ks

namespace ks {
namespace {

// The style's own arrows stay a few pixels whatever the button: the triangles are text that
// grows with the control, readable at arm's length.
TEST(UpDownArrows, GrowWithTheControl) {
    const struct {
        const char* legend;
        int width, height;
    } sizes[] = {{"side by side on the device screen", 96, 48}, {"stacked", 24, 48}};
    for (const auto& size : sizes) {
        // A fresh control for each size, so that no font chosen for the previous size carries
        // over.
        UpDownControl control(nullptr);
        control.resize(size.width, size.height);
        for (const char* name : {"up", "down"}) {
            auto* arrow = control.findChild<QAbstractButton*>(name);
            ASSERT_NE(arrow, nullptr) << size.legend;
            EXPECT_FALSE(arrow->text().isEmpty()) << size.legend << ": " << name;
            // The bound follows the shorter side of the arrow button: a 48 by 48 button needs an
            // ascent of at least 12 pixels, a 24 by 24 one at least 6. A font of fixed size could
            // pass the small case and fail the large one.
            const int shorter = std::min(arrow->width(), arrow->height());
            EXPECT_GE(QFontMetrics(arrow->font()).ascent(), shorter / 4)
                << size.legend << ": " << name;
        }
    }
}

}  // namespace
}  // namespace ks
