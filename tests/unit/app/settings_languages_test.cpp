// Every settings dialog and both menus in each of the five languages: after a switch in
// International settings the texts come from the new module, and none is cut off.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTreeWidget>
#include <functional>

#include "app/international_settings_dialog.h"
#include "app/menus.h"
#include "app/settings_dialogs.h"
#include "data/language_module.h"
#include "data/overlay_tree.h"
#include "data/recorded_poi_log.h"
#include "data/string_table.h"
#include "data/ui/overlay_property_sheet.h"
#include "data/ui/overlay_settings_dialog.h"
#include "data/ui/overlay_tree_view.h"
#include "platform/fake_window_system.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/ui/dialog_runner.h"
#include "platform/ui/screen_scale.h"
#include "support/app_fixture.h"
#include "support/language_texts.h"
#include "support/one_type_catalogue.h"
#include "support/pic_button_tap.h"
#include "support/recording_message_boxes.h"
#include "support/settings_dialogs_setup.h"
#include "support/test_files.h"
#include "sync/ui/synchronize_dialog.h"
#include "ui/app_state.h"
#include "ui/language_dialog.h"
#include "ui/pic_button.h"
#include "unit/data_ui/text_fit.h"

namespace ks {
namespace {

// One row per language. The file name is what SetUp copies in and what Expected reads, the name is
// matched against the language combo's entries, and the id is compared with the stored setting or
// loaded directly.
struct Language {
    const char* file;  // nullptr: the built-in English
    const char* name;  // as International settings offers it
    std::int32_t id;
};

// Neighbouring rows differ, and the next scale starts again at German after English, so from the
// second pass on each switch is a real change and a menu that kept its old texts would fail.
const Language kLanguages[] = {
    {"Kerbsentry_D.lng", "Deutsch", kLanguageGerman},
    {"Kerbsentry_FR.lng", "Fran\u00e7ais", kLanguageFrench},
    {"Kerbsentry_IT.lng", "Italiano", kLanguageItalian},
    {"Kerbsentry_NL.lng", "Nederlands", kLanguageDutch},
    {nullptr, "English", kLanguageEnglish},
};

const int kDialogs[] = {kAboutDialog,
                        kGeneralSettingsDialog,
                        kInternationalSettingsDialog,
                        kInternetSettingsDialog,
                        kSynchronizationSettingsDialog,
                        kOverlaySettingsDialog,
                        kDriverAidsDialog};

// What the module file itself says, read apart from the program's text lookup.
struct Expected : test::ExpectedTexts {
    // A null file must not reach SourceLanguageModule, so English takes the default-constructed
    // ExpectedTexts instead.
    explicit Expected(const Language& language)
        : ExpectedTexts(language.file != nullptr
                            ? ExpectedTexts(test::SourceLanguageModule(language.file))
                            : ExpectedTexts()) {}
};

using test::ShownText;
using test::Tap;

class SettingsLanguagesTest : public ::testing::Test {
  protected:
    // The scale is saved before anything else, because ForEachLanguageAndScale changes it and
    // TearDown puts it back. The module files are in place before any test body switches to one of
    // them.
    void SetUp() override {
        scaleBefore_ = ScreenScale();
        AppSettings() = Settings{};
        LoadSettings(AppSettings());
        for (const Language& l : kLanguages) {
            if (l.file != nullptr) {
                files_.PutProgramFile(l.file, test::SourceLanguageModule(l.file));
            }
        }
        test::SetUpSettingsDialogs(files_);
        test::PutOneTypeCatalogue(AppSettings(), u"Sections", u"Average speed", true);
    }
    // Undoes process-wide state, so that a test that stopped halfway in Dutch at scale 2 does not
    // pass either on. DestroyCatalogueLists works on the current settings and therefore has to run
    // before they are replaced by a fresh Settings.
    void TearDown() override {
        UnregisterSettingsDialogs();
        UnregisterPicButtonClass();
        DestroyCatalogueLists(AppSettings());
        LoadLanguageModule(kLanguageEnglish, OwnTextModule());
        SetScreenScale(scaleBefore_);
        CloseRegistry();
        AppSettings() = Settings{};
    }

    // Switches the language through the menus as a user does; the texts both menus then show.
    void SwitchThroughTheMenus(const Language& language, QString& mainText, QString& settingsText) {
        // All three steps are queued before RunMainMenu, and they nest: the tap in the first step
        // opens the settings menu, whose step opens International settings. Each menu's text is
        // read only after its tap has returned, when the language has already changed.
        ScriptedDialogRunner runner;
        runner.Then([&](QDialog& d) {
            Tap(&d, kSettingsButton);
            mainText = ShownText(d.findChild<PicButton*>(QString::number(kAboutButton)));
            Tap(&d, kNavigateButton);
        });
        runner.Then([&](QDialog& d) {
            Tap(&d, kInternationalSettingsButton);
            settingsText =
                ShownText(d.findChild<PicButton*>(QString::number(kGeneralSettingsButton)));
            Tap(&d, kSettingsBackButton);
        });
        runner.Then([&](QDialog& d) {
            // Controls carry their numeric id as object name, hence the number turned into a
            // string for each lookup.
            QComboBox* combo = d.findChild<QComboBox*>(QString::number(kLanguageCombo));
            // findText wants an exact match. A name the combo does not offer gives -1, which
            // clears the selection, and the language check in the test then has no switch to
            // confirm.
            combo->setCurrentIndex(combo->findText(QString::fromUtf8(language.name)));
            static_cast<DeviceDialog&>(d).SendCommand(kIdOkCommand, 0);
        });
        EXPECT_EQ(RunMainMenu(kMenuFromStartUp), 1);
        // A step still pending means that one of the three dialogs never opened.
        EXPECT_EQ(runner.Pending(), 0);
    }

    // Expects the language to be loaded already, since LanguageDialog is given only the template
    // id. The steps are queued first and LanguageDialog then runs them.
    void CheckDialogs(const Expected& expected) {
        for (int templateId : kDialogs) {
            SCOPED_TRACE(templateId);
            ScriptedDialogRunner runner;
            runner.Then([&](QDialog& d) {
                // Work the dialog has posted to itself is delivered now, so the checks see its
                // result.
                QCoreApplication::sendPostedEvents(&d);
                EXPECT_EQ(d.windowTitle(), expected.DialogItem(templateId, kDialogCaption));
                // The strip is optional here: a dialog without one is checked by its window title
                // alone.
                if (QWidget* strip = d.findChild<QWidget*>("title strip")) {
                    QLabel* title = strip->findChild<QLabel*>();
                    // Inside a step, ASSERT leaves only the lambda. The remaining checks of this
                    // dialog are skipped, but the loop goes on to the next template.
                    ASSERT_NE(title, nullptr);
                    EXPECT_EQ(title->text(), expected.DialogItem(templateId, kDialogCaption))
                        << "the title strip too";
                }
                test::CheckDialogTexts(&d, templateId, expected);
                if (templateId == kOverlaySettingsDialog) {
                    auto& overlays = static_cast<OverlaySettingsDialog&>(d);
                    // The overlay root is selected before the Properties command, which opens the
                    // sheet handled by the second step.
                    SelectTreeItemByParam(overlays.Tree(), OverlayTreeParam(kTreeOverlayKind, 0),
                                          kNoTreeItem, TreeRelation::kRoot);
                    overlays.SendCommand(kPropertiesButton, 0);
                }
            });
            // Queued for this template alone; for the others it would stay pending and fail the
            // check at the end of the loop.
            if (templateId == kOverlaySettingsDialog) {
                runner.Then([&](QDialog& d) {
                    auto& sheet = static_cast<OverlayPropertyDialog&>(d);
                    // The device's screen, not the test's.
                    sheet.resize(kBaseScreenWidth * ScreenScale(),
                                 kBaseScreenHeight * ScreenScale());
                    // Also guards the array below, which has one title id for each of the five
                    // tabs.
                    ASSERT_EQ(sheet.PageCount(), 5);
                    const int titles[] = {108, 109, 110, 111, 191};
                    for (int i = 0; i < sheet.PageCount(); ++i) {
                        // The page is made current before its texts and geometry are checked, as a
                        // hidden tab page need not be laid out yet.
                        sheet.Tabs()->setCurrentIndex(i);
                        QWidget* page = sheet.Tabs()->widget(i);
                        EXPECT_EQ(sheet.Tabs()->tabText(i), expected.Text(titles[i]));
                        // The page's object name is its template id in digits.
                        test::CheckDialogTexts(page, page->objectName().toInt(), expected);
                        // Above the page buttons, nothing of the page is cut off.
                        for (QWidget* control : page->findChildren<QWidget*>()) {
                            // findChildren also returns nested widgets, whose geometry is relative
                            // to their own parent, so only direct children can be compared with
                            // the page's rectangle. In a page 200 high, a control at y 190 with
                            // height 20 reaches row 209, past the last row 199, and fails.
                            if (control->parentWidget() == page) {
                                EXPECT_TRUE(page->rect().contains(control->geometry()))
                                    << page->objectName().toStdString() << "/"
                                    << control->objectName().toStdString() << " below "
                                    << page->height();
                            }
                        }
                    }
                    const QStringList faults = test::TextsThatDoNotFit(&d);
                    EXPECT_TRUE(faults.isEmpty()) << faults.join("; ").toStdString();
                });
            }
            LanguageDialog(templateId, nullptr);
            EXPECT_EQ(runner.Pending(), 0);
        }
    }

    // body for every language at each screen scale, traced with both.
    static void ForEachLanguageAndScale(
        const std::function<void(const Language&, const Expected&)>& body) {
        // Two scales times five languages give ten calls of body. The scale is set before body
        // creates its dialogs. The Expected object is a temporary that lives only until body
        // returns, so body must not keep a reference to it.
        for (int scale : {1, 2}) {
            SetScreenScale(scale);
            for (const Language& language : kLanguages) {
                SCOPED_TRACE(std::string(language.name) + " at scale " + std::to_string(scale));
                body(language, Expected(language));
            }
        }
    }

    test::AppFixture files_;
    FakeWindowSystem windows_;
    test::RecordingMessageBoxes boxes_;
    int scaleBefore_ = 1;
};

TEST_F(SettingsLanguagesTest, EveryLanguageReachesBothMenusAndEveryDialogUncut) {
    // The switch comes first because CheckDialogs relies on the language it leaves loaded.
    ForEachLanguageAndScale([&](const Language& language, const Expected& expected) {
        QString mainText, settingsText;
        SwitchThroughTheMenus(language, mainText, settingsText);
        EXPECT_EQ(AppSettings().Language, language.id);
        EXPECT_EQ(mainText, expected.Text(198)) << "main menu reloaded";
        EXPECT_EQ(settingsText, expected.Text(199)) << "settings menu reloaded";
        CheckDialogs(expected);
    });
}

// The Synchronize dialog with a country and a category of overlays, in each language: the
// module's texts on its labels and buttons, and none cut off.
TEST_F(SettingsLanguagesTest, SynchronizeDialogInEveryLanguageUncut) {
    Settings& s = AppSettings();
    // Appended once, outside the loop, so that all ten passes share a single country; MapCountryID
    // below refers to it by its number 1.
    ItemListAppend(s.Countries, Country{1, u"Deutschland"});
    s.MapCountryID = 1;
    ForEachLanguageAndScale([&](const Language& language, const Expected& expected) {
        // Loads the module directly, without the menus. A failed load ends only this pass, and the
        // loop continues with the next language.
        ASSERT_EQ(LoadLanguageModule(language.id, OwnTextModule()), 1);
        ScriptedDialogRunner runner;
        runner.Then([&](QDialog& d) {
            QCoreApplication::sendPostedEvents(&d);
            EXPECT_EQ(d.windowTitle(), expected.DialogItem(kSynchronizeTemplate, kDialogCaption));
            QWidget* strip = d.findChild<QWidget*>("title strip");
            ASSERT_NE(strip, nullptr);
            EXPECT_EQ(strip->findChild<QLabel*>()->text(), d.windowTitle()) << "the strip too";
            auto& sync = static_cast<SynchronizeDialog&>(d);
            // The country's name comes from the settings and not from the module, so it stays the
            // same in all five languages.
            EXPECT_EQ(sync.Countries()->currentText(), "Deutschland") << "filled";
            test::CheckDialogTexts(&d, kSynchronizeTemplate, expected);
            sync.SendCommand(kIdOkCommand, 0);
        });
        RunSynchronizeDialog(nullptr, s, false, u"0.1.0");
        EXPECT_EQ(runner.Pending(), 0);
    });
}

}  // namespace
}  // namespace ks
