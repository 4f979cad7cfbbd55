// The Synchronize dialog by control id: the country list, the tree's check boxes, and the two
// kinds of work in the progress dialog, against a scripted internet.

#include "sync/ui/synchronize_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <map>
#include <string>

#include "data/catalogue.h"
#include "data/language_module.h"
#include "data/settings.h"
#include "data/store_failures.h"
#include "data/ui/overlay_tree_view.h"
#include "platform/dialog_count.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/ui/dialog_runner.h"
#include "support/pixel_box.h"
#include "support/recording_message_boxes.h"
#include "support/temp_device_root.h"
#include "sync/fake_internet_session.h"
#include "sync/http_client.h"
#include "sync/ui/sync_progress_dialog.h"

namespace ks {
namespace {

// There is no trailing slash here; the handler skips one character more than this text is long to
// drop the slash before the path.
constexpr char kBase[] = "http://127.0.0.1:9";

// The dialogs name each control with its id in decimal, so the id is turned into text for the
// search. A control that is absent or of another type records a failure and gives null. EXPECT is
// used because ASSERT can only stand in a function returning void.
template <typename T>
T* Find(QWidget* in, int id) {
    T* found = in->findChild<T*>(QString::number(id));
    EXPECT_NE(found, nullptr) << "control " << id;
    return found;
}

// Handling one event may post another, such as work queued while the dialog is being shown, so a
// single pass might stop too early.
void Settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

class SynchronizeDialogTest : public ::testing::Test {
  protected:
    SynchronizeDialogTest() {
        SetServiceAddressOverride(Utf8ToUtf16(kBase));
        CopyCut(settings.EMailAddress, u"me@x.org");
        CopyCut(settings.SecurityCode, u"c");
        CopyCut(settings.MapFolder, u"\\Maps\\Here\\");
        root.Put(u"\\Maps\\Here\\Here.map", "map");
        settings.InternetConnection = kConnectionDirect;
        settings.Countries = ItemListCreate<Country>(25, 5);
        settings.TypeCategories = ItemListCreate<TypeCategory>(50, 10);
        settings.Types = ItemListCreate<OverlayType>(500, 100);
        ItemListAppend(settings.Countries, Country{31, u"Netherlands"});
        ItemListAppend(settings.Countries, Country{32, u"Belgium"});
        ItemListAppend(settings.TypeCategories, TypeCategory{1, u"Cameras", 0});
        AddType(u"Fixed", 3);
        AddType(u"Mobile", 4);
        net.SetHandler([this](const FakeRequestSeen& seen) {
            std::string path = seen.url.substr(std::string(kBase).size() + 1);
            for (const auto& [key, body] : replies)
                if (path.rfind(key, 0) == 0)
                    return FakeReply{200, body, false};
            return FakeReply{404, "Not Found", false};
        });
        replies = {{"logon", "SUCCESS"}, {"logoff", "SUCCESS"}};
    }
    ~SynchronizeDialogTest() override {
        SetServiceAddressOverride(u"");
        DestroyCatalogueLists(settings);
        CloseRegistry();
    }
    void AddType(const char16_t* name, std::int32_t id) {
        OverlayType t{};
        ResetOverlayType(t, 1);
        CopyCut(t.Name, name);
        t.ID = id;
        t.CategoryID = 1;
        ItemListAppend(settings.Types, t);
    }
    std::unique_ptr<SynchronizeDialog> Open() {
        auto dialog = std::make_unique<SynchronizeDialog>(nullptr, settings, false, u"1.0.0.0");
        dialog->show();
        Settle();
        return dialog;
    }
    // Runs the progress dialog's posted work and remembers what it showed.
    void RunProgress() {
        runner.Then([this](QDialog& d) {
            progressCaption = d.windowTitle();
            Settle();
        });
    }
    // What a tap on Synchronize shows when it is to show one message box.
    auto SynchronizeExpectingOneBox(SynchronizeDialog& dialog) {
        boxes.Expect(1);
        Find<QPushButton>(&dialog, kSyncSynchronizeButton)->click();
        return boxes.Take();
    }
    int TreeItem(const OverlayTreeView* tree, const char16_t* text) {
        for (std::size_t i = 0; i < tree->Model().items.size(); ++i)
            if (tree->Model().items[i].text == text)
                return static_cast<int>(i);
        return -1;
    }

    // Members are destroyed in reverse order, so the device root, declared first, goes last and
    // outlives the others.
    test::TempDeviceRoot root;
    test::RecordingMessageBoxes boxes;
    ScriptedDialogRunner runner;
    FakeInternet net;
    Settings settings{};
    std::map<std::string, std::string> replies;
    QString progressCaption;
};

TEST_F(SynchronizeDialogTest, FillShowsTheCountriesAndTheCheckedOverlays) {
    settings.MapCountryID = 32;
    // Index 1 is Mobile.
    ItemListAt(settings.Types, 1)->Synchronize = 1;
    auto dialog = Open();
    EXPECT_EQ(OpenDialogCount(), 1);
    auto* list = Find<QComboBox>(dialog.get(), kSyncCountryList);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentText(), "Belgium");
    auto* tree = Find<OverlayTreeView>(dialog.get(), kSyncTree);
    EXPECT_EQ(GetTreeCheck(tree, TreeItem(tree, u"Mobile")), 1);
    EXPECT_EQ(GetTreeCheck(tree, TreeItem(tree, u"Fixed")), 0);
    // Only one of the category's two types is ticked, and that leaves the category itself
    // unticked.
    EXPECT_EQ(GetTreeCheck(tree, TreeItem(tree, u"Cameras")), 0);
    // Filling the controls must not count as an edit, or Done would save a catalogue nobody
    // touched.
    EXPECT_FALSE(CatalogueChanged());
}

TEST_F(SynchronizeDialogTest, SynchronizeWithoutACountryWarnsAndOpensNoProgressDialog) {
    auto dialog = Open();
    auto shown = SynchronizeExpectingOneBox(*dialog);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              u"First select the country of the map that TomTom Navigator currently uses");
    EXPECT_EQ(shown[0].caption, u"Synchronization");
    EXPECT_EQ(shown[0].flags & kMbIconMask, kMbIconWarning);
    EXPECT_TRUE(runner.Shown().empty());
    EXPECT_TRUE(net.requests.empty());
}

TEST_F(SynchronizeDialogTest, ACountryTheServiceNoLongerListsIsAskedForAgain) {
    settings.MapCountryID = 49;  // chosen before a refresh dropped it
    auto dialog = Open();
    auto shown = SynchronizeExpectingOneBox(*dialog);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              u"First select the country of the map that TomTom Navigator currently uses");
    EXPECT_TRUE(runner.Shown().empty());
    EXPECT_TRUE(net.requests.empty()) << "the old country is not sent";
}

TEST_F(SynchronizeDialogTest, ChoosingACountryAndTickingABoxChangeTheCatalogue) {
    auto dialog = Open();
    auto* list = Find<QComboBox>(dialog.get(), kSyncCountryList);
    list->setCurrentIndex(0);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // emits it itself.
    emit list->activated(0);
    EXPECT_EQ(settings.MapCountryID, 31);
    auto* tree = Find<OverlayTreeView>(dialog.get(), kSyncTree);
    const int category = TreeItem(tree, u"Cameras");
    // A tap is imitated in two steps. The new state goes into the model first, because the dialog
    // acts on what the model holds when the signal arrives.
    tree->Model().items[static_cast<std::size_t>(category)].stateImage = kChecked;  // the tap
    emit tree->stateIconClicked(category);
    Settle();
    // Ticking the category passes the tick on to both types in it.
    EXPECT_EQ(ItemListAt(settings.Types, 0)->Synchronize, 1);
    EXPECT_EQ(ItemListAt(settings.Types, 1)->Synchronize, 1);
    EXPECT_TRUE(CatalogueChanged());
}

TEST_F(SynchronizeDialogTest, DoneSavesTheCatalogueOnlyWhenItChanged) {
    // Reads the catalogue back from storage into separate settings, so that the result shows what
    // was saved and not what is in memory. It gives -1 when the type is not stored at all. The
    // flag is copied out before the lists are destroyed, because type points into them.
    auto stored = [](std::int32_t id) {
        Settings fresh{};
        LoadCatalogue(fresh, 0);
        const OverlayType* type = FindTypeById(fresh.Types, id);
        const int synchronize = type != nullptr ? type->Synchronize : -1;
        DestroyCatalogueLists(fresh);
        return synchronize;
    };
    auto dialog = Open();
    ItemListAt(settings.Types, 0)->Synchronize = 1;  // not through the dialog: not saved
    dialog->SendCommand(kIdOkCommand);
    // Nothing had been saved before, so the type is not found, and -1 proves that Done skipped the
    // save.
    EXPECT_EQ(stored(3), -1);

    // The second dialog is built before the assignment destroys the first, so for a moment both
    // exist.
    dialog = Open();
    auto* tree = Find<OverlayTreeView>(dialog.get(), kSyncTree);
    const int mobile = TreeItem(tree, u"Mobile");
    tree->Model().items[static_cast<std::size_t>(mobile)].stateImage = kChecked;
    emit tree->stateIconClicked(mobile);
    Settle();
    dialog->SendCommand(kIdOkCommand);
    EXPECT_EQ(stored(4), 1);
    EXPECT_EQ(OpenDialogCount(), 1);  // the first one has gone and counts no more
}

TEST_F(SynchronizeDialogTest, DoneSaysSoWhenTheChangedCatalogueCannotBeStored) {
    auto dialog = Open();
    auto* tree = Find<OverlayTreeView>(dialog.get(), kSyncTree);
    const int mobile = TreeItem(tree, u"Mobile");
    tree->Model().items[static_cast<std::size_t>(mobile)].stateImage = kChecked;
    emit tree->stateIconClicked(mobile);
    Settle();
    SetRegistryDatabase(root.HostRoot() + "/gone/registry.db");  // as on a full device
    boxes.Expect(1);
    dialog->SendCommand(kIdOkCommand);
    SetRegistryDatabase("");
    const auto shown = boxes.Take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().text, LoadText(kTextNotStored));
}

TEST_F(SynchronizeDialogTest, RefreshRefillsTheTreeFromTheService) {
    // The replies are fields separated by carriage returns: a status, then the entries. The new
    // ids differ from the fixture's, so old and new entries can't be confused.
    replies["countries"] = "SUCCESS\r1\r7\rLuxembourg";
    replies["categories"] = "SUCCESS\r1\r5\rDangers\r0";
    replies["types"] = "SUCCESS\r1\rBlackspot\r9\r5\r0\r0\r0\r0\r0";
    auto dialog = Open();
    RunProgress();
    Find<QPushButton>(dialog.get(), kSyncRefreshButton)->click();
    EXPECT_EQ(runner.Shown(), std::vector<QString>{"190"});
    EXPECT_EQ(progressCaption, "Refreshing");
    auto* list = Find<QComboBox>(dialog.get(), kSyncCountryList);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->itemText(0), "Luxembourg");
    auto* tree = Find<OverlayTreeView>(dialog.get(), kSyncTree);
    EXPECT_GE(TreeItem(tree, u"Blackspot"), 0);
    // The old category is gone, so a refresh replaces the lists and does not merge into them.
    EXPECT_LT(TreeItem(tree, u"Cameras"), 0);
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_TRUE(CatalogueChanged());
}

// Types of the service that would name the own overlay, a local one or a path outside the map
// folder are not offered to tick.
TEST_F(SynchronizeDialogTest, RefreshOffersNoTypeThatWouldNameOwnOrLocalFiles) {
    OverlayType local{};
    ResetOverlayType(local, 1);
    CopyCut(local.Name, u"Mycams");
    local.ID = -7;
    ItemListAppend(settings.Types, local);
    replies["countries"] = "SUCCESS\r1\r7\rLuxembourg";
    replies["categories"] = "SUCCESS\r1\r5\rDangers\r0";
    replies["types"] =
        "SUCCESS\r5\rKerbsentry\r0\r5\r0\r0\r0\r0\r0\r..\\..\\..\\Escape\r-2\r5\r0\r0\r0\r0\r0\r"
        "MyCams\r40\r5\r0\r0\r0\r0\r0\rKERBSENTRY\r41\r5\r0\r0\r0\r0\r0\r"
        "Blackspot\r9\r5\r0\r0\r0\r0\r0";
    auto dialog = Open();
    RunProgress();
    Find<QPushButton>(dialog.get(), kSyncRefreshButton)->click();
    auto* tree = Find<OverlayTreeView>(dialog.get(), kSyncTree);
    std::vector<std::u16string> offered;
    for (const OverlayTreeItem& item : tree->Model().items)
        if (TreeParamKind(item.param) == kTreeOverlayKind)
            offered.push_back(item.text);
    EXPECT_EQ(offered, std::vector<std::u16string>{u"Blackspot"});
}

TEST_F(SynchronizeDialogTest, StoredTypesThatWouldNameOwnOrLocalFilesAreNotOffered) {
    OverlayType local{};
    ResetOverlayType(local, 1);
    CopyCut(local.Name, u"Mycams");
    local.ID = -7;
    ItemListAppend(settings.Types, local);
    AddType(u"Kerbsentry", 0);
    AddType(u"..\\..\\..\\Escape", -2);
    AddType(u"MYCAMS", 40);
    auto dialog = Open();
    auto* tree = Find<OverlayTreeView>(dialog.get(), kSyncTree);
    std::vector<std::u16string> offered;
    for (const OverlayTreeItem& item : tree->Model().items)
        if (TreeParamKind(item.param) == kTreeOverlayKind)
            offered.push_back(item.text);
    EXPECT_EQ(offered, (std::vector<std::u16string>{u"Fixed", u"Mobile"}));
    EXPECT_EQ(ItemListAt(settings.Types, 3)->InUse, 1) << "only hidden in the tree";
}

TEST_F(SynchronizeDialogTest, FailedRefreshLeavesTheDialogAsItWas) {
    // The refresh fails on the countries reply, and the two countries from the fixture must still
    // be listed afterwards.
    replies["countries"] = "ERROR\rOffLine";
    auto dialog = Open();
    RunProgress();
    boxes.Expect(1);
    Find<QPushButton>(dialog.get(), kSyncRefreshButton)->click();
    EXPECT_EQ(boxes.Take().at(0).caption, u"Error");
    EXPECT_EQ(Find<QComboBox>(dialog.get(), kSyncCountryList)->count(), 2);
    EXPECT_FALSE(CatalogueChanged());
}

TEST_F(SynchronizeDialogTest, SynchronizeRunsInTheProgressDialogWithItsStatusShown) {
    settings.MapCountryID = 31;
    ItemListAt(settings.Types, 0)->Synchronize = 1;
    replies["overlay"] = "SUCCESS\rf/3.ov2";
    const std::string overlay("\x02\x0f\0\0\0\x01\0\0\0\x02\0\0\0 \0", 15);
    replies["f/3.ov2"] = overlay;
    auto dialog = Open();
    QString status;
    int maximum = -1, value = -1;
    runner.Then([&](QDialog& d) {
        progressCaption = d.windowTitle();
        Settle();
        status = Find<QLabel>(&d, kProgressStatusControl)->text();
        maximum = Find<QProgressBar>(&d, kProgressBarControl)->maximum();
        value = Find<QProgressBar>(&d, kProgressBarControl)->value();
    });
    Find<QPushButton>(dialog.get(), kSyncSynchronizeButton)->click();
    EXPECT_EQ(progressCaption, "Synchronizing");
    EXPECT_EQ(status, "Downloading overlay\n'Fixed'");
    EXPECT_EQ(maximum, 1);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(root.Get(u"\\Maps\\Here\\Fixed.ov2"), overlay);
}

// What the screen holds of the progress window while a request is under way: the device has no
// compositor, so what was not put on the screen before the request is not seen during it.
TEST_F(SynchronizeDialogTest, TheProgressWindowIsOnTheScreenWhileARequestRuns) {
    replies["countries"] = "SUCCESS\r1\r7\rLuxembourg";
    replies["categories"] = "SUCCESS\r1\r5\rDangers\r0";
    auto dialog = Open();
    QImage status, bar;
    QString statusText;
    net.SetHandler([&](const FakeRequestSeen& seen) {
        std::string path = seen.url.substr(std::string(kBase).size() + 1);
        if (path.rfind("types", 0) == 0) {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() != "190" || !top->isVisible())
                    continue;
                auto* label = Find<QLabel>(top, kProgressStatusControl);
                auto* progress = Find<QProgressBar>(top, kProgressBarControl);
                statusText = label->text();
                const QImage screen = top->screen()->grabWindow(top->winId()).toImage();
                status = screen.copy(QRect(label->mapTo(top, QPoint(0, 0)), label->size()));
                bar = screen.copy(QRect(progress->mapTo(top, QPoint(0, 0)), progress->size()));
            }
            return FakeReply{200, "ERROR\rOffLine", false};
        }
        for (const auto& [key, body] : replies)
            if (path.rfind(key, 0) == 0)
                return FakeReply{200, body, false};
        return FakeReply{404, "Not Found", false};
    });
    boxes.Expect(1);
    RunProgress();
    Find<QPushButton>(dialog.get(), kSyncRefreshButton)->click();
    boxes.Take();
    ASSERT_EQ(statusText, "Receiving list of overlays");
    ASSERT_FALSE(status.isNull());
    // The status line's letters: dark pixels on the pale window.
    const test::Box letters =
        test::BoxOf(status, [](const QColor& c) { return c.lightness() < 96; });
    ASSERT_FALSE(letters.Empty());
    EXPECT_GT(letters.Width(), status.width() / 4);
    // The bar stands at 20 of 100: its left end is filled, its right end is not.
    const int y = bar.height() / 2;
    EXPECT_NE(bar.pixelColor(bar.width() / 10, y), bar.pixelColor(bar.width() * 3 / 4, y));
}

}  // namespace
}  // namespace ks
