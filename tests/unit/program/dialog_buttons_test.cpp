// Every button of the dialogs the menus open, against where it leads: the dialog it opens, the
// message it shows, or the end code it closes its dialog with. The dialogs are the program's
// own, reached through the menus by control ids as a driver taps his way; a button that leads
// nowhere fails its row. The buttons of the two menus themselves are in menus_test.cpp.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTreeWidget>
#include <functional>
#include <vector>

#include "app/about_dialog.h"
#include "app/driver_aids_settings_dialog.h"
#include "app/menus.h"
#include "app/settings_dialogs.h"
#include "app/sync_settings_dialog.h"
#include "data/catalogue.h"
#include "data/language_module.h"
#include "data/overlay_tree.h"
#include "data/recorded_poi_log.h"
#include "data/ui/overlay_property_sheet.h"
#include "data/ui/overlay_settings_dialog.h"
#include "data/ui/overlay_tree_view.h"
#include "platform/fake_window_system.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/ui/dialog_runner.h"
#include "record/ui/overlay_choice_dialog.h"
#include "record/ui/poi_properties_dialog.h"
#include "record/ui/recorded_pois_dialog.h"
#include "support/app_fixture.h"
#include "support/one_type_catalogue.h"
#include "support/pic_button_tap.h"
#include "support/recording_message_boxes.h"
#include "support/settings_dialogs_setup.h"
#include "ui/app_state.h"
#include "ui/language_dialog.h"
#include "ui/pic_button.h"

namespace ks {
namespace {

// One tap of the way: the control pressed on the dialog shown at that point, after whatever the
// driver chose there first.
struct Step {
    int control;
    std::function<void(QDialog&)> first = {};
};

void SelectFirstOverlay(QDialog& d) {
    auto& overlays = static_cast<OverlaySettingsDialog&>(d);
    SelectTreeItemByParam(overlays.Tree(), OverlayTreeParam(kTreeOverlayKind, 0), kNoTreeItem,
                          TreeRelation::kRoot);
}

void SelectFirstEntry(QDialog& d) {
    auto* list = d.findChild<QTreeWidget*>(QString::number(kRecordedPoiList));
    ASSERT_NE(list, nullptr);
    list->setCurrentItem(list->topLevelItem(0));
}

// Presses the control as a finger does: a picture button by a tap, any other button by a click.
// A control that is missing, hidden or greyed out cannot be pressed and fails the row.
void Press(QDialog& d, int id) {
    const QString name = QString::number(id);
    if (auto* pic = d.findChild<PicButton*>(name)) {
        ASSERT_TRUE(pic->isEnabled()) << id << " greyed out";
        test::Tap(&d, id);
        return;
    }
    auto* button = d.findChild<QAbstractButton*>(name);
    ASSERT_NE(button, nullptr) << "no control " << id << " in " << d.objectName().toStdString();
    ASSERT_FALSE(button->isHidden()) << id << " hidden";
    ASSERT_TRUE(button->isEnabled()) << id << " greyed out";
    button->click();
}

class DialogButtonsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppSettings() = Settings{};
        LoadSettings(AppSettings());
        test::SetUpSettingsDialogs(files_);
        RegisterRecordedPoisDialog();
        // Validate reaches no web service: the page's own checks come first.
        CurrentAccountService().openSession = [](const Settings&) { return 1; };
        CurrentAccountService().closeSession = [] {};

        Settings& s = AppSettings();
        test::PutOneTypeCatalogue(s, u"Fixed cameras", u"Speed camera", false);
        CopyCut(s.MapFolder, u"\\Maps\\Here\\");
        files_.Root().Put(u"\\Maps\\Here\\Here.map", "map");
        ItemList<RecordedPoi>* log = ItemListCreate<RecordedPoi>(kRecordedPoiLogShape);
        RecordedPoi entry{};
        entry.time = SystemTime{2027, 1, 6, 2, 8, 0, 0, 0};
        entry.action = kRecordedPoiAdded;
        entry.typeID = 7;
        entry.longitude = 850000;
        entry.latitude = 4736000;
        ItemListAppend(log, entry);
        ASSERT_EQ(WriteRecordedPois(FieldView(s.MapFolder), kRecordedPoiLogName, log), 1);
        ItemListDestroy(log);
    }
    void TearDown() override {
        UnregisterDialogFactory(kRecordedPoisTemplate);
        UnregisterSettingsDialogs();
        UnregisterPicButtonClass();
        DestroyCatalogueLists(AppSettings());
        ReleaseLanguageModule();
        CloseRegistry();
        AppSettings() = Settings{};
    }

    test::AppFixture files_;
    FakeWindowSystem windows_;
};

TEST_F(DialogButtonsTest, WhereEveryButtonLeads) {
    constexpr int kOpen = ScriptedDialogRunner::kUnfinished;  // the dialog stays open
    constexpr int kCancelled = 0;
    const QString settings = QString::number(kSettingsMenuTemplate);
    const QString overlays = QString::number(kOverlaySettingsTemplate);
    const QString recorded = QString::number(kRecordedPoisTemplate);
    const QString properties = QString::number(kPoiPropertiesTemplate);
    struct Row {
        const char* legend;
        std::vector<Step> way;       // from the main menu; the last step is the button tried
        std::vector<QString> shown;  // the dialogs after the main menu, "message box" last
        int code;                    // of the dialog of the last step
        bool messageBox = false;
        bool account = false;  // an account is stored: Synchronize on, its settings page off
    };
    const Row rows[] = {
        {.legend = "About: OK closes it",
         .way = {{kAboutButton}, {kIdOkCommand}},
         .shown = {"103"},
         .code = kIdOkCommand},
        {.legend = "General settings: Done",
         .way = {{kSettingsButton}, {kGeneralSettingsButton}, {kIdOkCommand}},
         .shown = {settings, "122"},
         .code = kIdOkCommand},
        {.legend = "International settings: Done",
         .way = {{kSettingsButton}, {kInternationalSettingsButton}, {kIdOkCommand}},
         .shown = {settings, "145"},
         .code = kIdOkCommand},
        {.legend = "Internet settings: Done",
         .way = {{kSettingsButton}, {kInternetSettingsButton}, {kIdOkCommand}},
         .shown = {settings, "197"},
         .code = kIdOkCommand},
        {.legend = "Synchronization settings: Validate with nothing entered says what is missing",
         .way = {{kSettingsButton}, {kSynchronizationSettingsButton}, {kValidateButton}},
         .shown = {settings, "176", "message box"},
         .code = kOpen,
         .messageBox = true},
        {.legend = "Synchronization settings: Done",
         .way = {{kSettingsButton}, {kSynchronizationSettingsButton}, {kIdOkCommand}},
         .shown = {settings, "176"},
         .code = kIdOkCommand},
        {.legend = "Driver aids: Done",
         .way = {{kSettingsButton}, {kDriverAidsButton}, {kIdOkCommand}},
         .shown = {settings, "230"},
         .code = kIdOkCommand},
        {.legend = "Overlay settings: Properties of an overlay opens its sheet",
         .way = {{kSettingsButton},
                 {kOverlaySettingsButton},
                 {kPropertiesButton, SelectFirstOverlay}},
         .shown = {settings, overlays, kPropertySheetName},
         .code = kOpen},
        {.legend = "Overlay settings: Done",
         .way = {{kSettingsButton}, {kOverlaySettingsButton}, {kIdOkCommand}},
         .shown = {settings, overlays},
         .code = kIdOkCommand},
        {.legend = "Overlay property sheet: OK",
         .way = {{kSettingsButton},
                 {kOverlaySettingsButton},
                 {kPropertiesButton, SelectFirstOverlay},
                 {kIdOkCommand}},
         .shown = {settings, overlays, kPropertySheetName},
         .code = kIdOkCommand},
        {.legend = "Overlay property sheet: Cancel",
         .way = {{kSettingsButton},
                 {kOverlaySettingsButton},
                 {kPropertiesButton, SelectFirstOverlay},
                 {kCancelCommand}},
         .shown = {settings, overlays, kPropertySheetName},
         .code = kCancelled},
        {.legend = "Synchronize: Done",
         .way = {{kSynchronizeButton}, {kIdOkCommand}},
         .shown = {QString::number(kSynchronizeDialog)},
         .code = kIdOkCommand,
         .account = true},
        {.legend = "Recorded POI's: Properties of an entry",
         .way = {{kRecordedPoisButton}, {kRecordedPoiPropertiesButton, SelectFirstEntry}},
         .shown = {recorded, properties},
         .code = kOpen},
        {.legend = "Recorded POI's: Remove takes the entry out and stays",
         .way = {{kRecordedPoisButton}, {kRecordedPoiRemoveButton, SelectFirstEntry}},
         .shown = {recorded},
         .code = kOpen},
        {.legend = "Recorded POI's: Done",
         .way = {{kRecordedPoisButton}, {kIdOkCommand}},
         .shown = {recorded},
         .code = kIdOkCommand},
        {.legend = "POI properties: ... chooses the overlay",
         .way = {{kRecordedPoisButton},
                 {kRecordedPoiPropertiesButton, SelectFirstEntry},
                 {kChooseOverlayButton}},
         .shown = {recorded, properties, QString::number(kOverlayChoiceTemplate)},
         .code = kOpen},
        {.legend = "POI properties: Ok",
         .way = {{kRecordedPoisButton},
                 {kRecordedPoiPropertiesButton, SelectFirstEntry},
                 {kIdOkCommand}},
         .shown = {recorded, properties},
         .code = kIdOkCommand},
        {.legend = "POI properties: Cancel",
         .way = {{kRecordedPoisButton},
                 {kRecordedPoiPropertiesButton, SelectFirstEntry},
                 {kIdCancelCommand}},
         .shown = {recorded, properties},
         .code = kCancelled},
        {.legend = "POI overlay: Ok",
         .way = {{kRecordedPoisButton},
                 {kRecordedPoiPropertiesButton, SelectFirstEntry},
                 {kChooseOverlayButton},
                 {kIdOkCommand}},
         .shown = {recorded, properties, QString::number(kOverlayChoiceTemplate)},
         .code = kIdOkCommand},
        {.legend = "POI overlay: Cancel",
         .way = {{kRecordedPoisButton},
                 {kRecordedPoiPropertiesButton, SelectFirstEntry},
                 {kChooseOverlayButton},
                 {kIdCancelCommand}},
         .shown = {recorded, properties, QString::number(kOverlayChoiceTemplate)},
         .code = kCancelled},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        CopyCut(AppSettings().EMailAddress, row.account ? u"driver@example.org" : u"");
        test::RecordingMessageBoxes boxes;
        if (row.messageBox) {
            boxes.Expect();
        }
        ScriptedDialogRunner runner;
        std::vector<int> codes(row.way.size(), kOpen);
        for (std::size_t i = 0; i < row.way.size(); ++i) {
            runner.Then([&row, &codes, i](QDialog& d) {
                QObject::connect(&d, &QDialog::finished,
                                 [&codes, i](int code) { codes[i] = code; });
                QCoreApplication::sendPostedEvents(&d);
                if (row.way[i].first) {
                    row.way[i].first(d);
                }
                Press(d, row.way[i].control);
            });
        }
        RunMainMenu(kMenuFromStartUp);
        std::vector<QString> shown = runner.Shown();
        ASSERT_FALSE(shown.empty());
        shown.erase(shown.begin());  // the main menu
        if (!boxes.Boxes().empty()) {
            shown.push_back("message box");
        }
        EXPECT_EQ(shown, row.shown);
        EXPECT_EQ(codes.back(), row.code);
        EXPECT_EQ(OpenDialogCount(), 0);
    }
}

}  // namespace
}  // namespace ks
