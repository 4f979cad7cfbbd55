// The About box and the four settings pages, driven by their control ids.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "app/about_dialog.h"
#include "app/driver_aids_settings_dialog.h"
#include "app/general_settings_dialog.h"
#include "app/international_settings_dialog.h"
#include "app/internet_settings_dialog.h"
#include "app/main_window.h"
#include "app/menus.h"
#include "app/settings_dialogs.h"
#include "app/sync_settings_dialog.h"
#include "data/language_module.h"
#include "data/string_table.h"
#include "platform/dialog_count.h"
#include "platform/fake_window_system.h"
#include "platform/registry.h"
#include "platform/registry_text.h"
#include "platform/text.h"
#include "platform/ui/dialog_runner.h"
#include "platform/ui/screen_scale.h"
#include "support/app_fixture.h"
#include "support/recording_message_boxes.h"
#include "ui/app_state.h"
#include "ui/language_dialog.h"
#include "ui/pic_button.h"

namespace ks {
namespace {

// Finds a control by its id, which the dialogs use in decimal as the object name. A missing
// control is recorded as a failure and nullptr is returned, so code that goes on to use the result
// needs the control to exist.
template <typename T>
T* Control(QWidget* dialog, int id) {
    T* control = dialog->findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

// Sends the command directly, without a button. The cast is unchecked, so the dialog must be a
// DeviceDialog. The second argument is the notification code, and 0 stands for a click.
void Command(QDialog& dialog, int id) {
    static_cast<DeviceDialog&>(dialog).SendCommand(id, 0);
}

// Picks a combo item by its text, which fires the same index change as a choice by the user. A
// text not in the list fails the test and leaves the combo as it was, but the assertion returns
// from this helper alone and the caller goes on.
void Choose(QWidget* dialog, int combo, const QString& text) {
    QComboBox* box = Control<QComboBox>(dialog, combo);
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
}

// Most tests here queue a step with ScriptedDialogRunner::Then and then call LanguageDialog, which
// opens the page, lets the step work its controls and returns the page's result. Afterwards
// Stored() tells what reached the registry and AppSettings() what the running program holds. Tests
// that need no result build the page object directly.
class SettingsDialogsTest : public ::testing::Test {
  protected:
    // The settings are zeroed first and then loaded, so values left by an earlier test cannot
    // survive. The dialogs are registered last, before a test opens one by its id.
    void SetUp() override {
        AppSettings() = Settings{};
        LoadSettings(AppSettings());
        LoadLanguageModule(kLanguageEnglish, OwnTextModule());
        RegisterSettingsDialogs();
    }
    void TearDown() override {
        UnregisterSettingsDialogs();
        ReleaseLanguageModule();
        // The hooks of FakeAccounts point to an object local to a test, which is gone by now, so
        // they are replaced by an empty service.
        CurrentAccountService() = AccountService{};
        CloseRegistry();
        AppSettings() = Settings{};
    }
    // The settings as the registry now holds them.
    static Settings Stored() {
        // Loads into a fresh structure, so a value changed in AppSettings() but not saved does not
        // pass for a stored one.
        Settings s{};
        LoadSettings(s);
        return s;
    }

    test::AppFixture files_;
    FakeWindowSystem windows_;
    test::RecordingMessageBoxes boxes_;
};

TEST_F(SettingsDialogsTest, AboutShowsVersionAndPoiCount) {
    FillSharedVersionText();
    ScriptedDialogRunner runner;
    QString version, count;
    // Starts at a value the check below does not accept, so the test also fails if the step never
    // runs.
    unsigned flags = 99;
    int open = 0;
    runner.Then([&](QDialog& d) {
        version = Control<QLabel>(&d, kAboutVersionText)->text();
        count = Control<QLabel>(&d, kAboutPoiCountText)->text();
        flags = static_cast<DeviceDialog&>(d).ShellFlags();
        // Counted while the box is open, where it must be 1. After LanguageDialog returns it must
        // be 0 again.
        open = OpenDialogCount();
        Control<QPushButton>(&d, kIdOkCommand)->click();
    });
    EXPECT_EQ(LanguageDialog(kAboutDialog, nullptr), kIdOkCommand);
    // The version that --version prints, not the service's four-part form.
    EXPECT_EQ(version, QString("Kerbsentry " KERBSENTRY_VERSION_TEXT));
    EXPECT_EQ(count, "Monitoring 0 points-of-interest");
    EXPECT_EQ(flags, 0u) << "the About box is not made full screen";
    EXPECT_EQ(open, 1);
    EXPECT_EQ(OpenDialogCount(), 0);
}

// No window manager draws captions or places windows on the device screen: the About box shows
// its caption in a strip of its own, centred across the screen and below the strip of the
// menu behind it.
TEST_F(SettingsDialogsTest, AboutShowsItsCaptionAndSitsCentredBelowTheMenusStrip) {
    FillSharedVersionText();
    for (int scale : {1, 2}) {
        // The factor holds for one round of the loop and has to be set before the dialog is built.
        ScreenScaleScope fixed(scale);
        SCOPED_TRACE(scale);
        ScriptedDialogRunner runner;
        QString caption;
        QRect place;
        runner.Then([&](QDialog& d) {
            // Shown before its place is read, because Qt settles the size of a window no later
            // than when it is shown.
            d.show();
            if (auto* label = d.findChild<QLabel*>("caption")) {
                caption = label->text();
            }
            place = d.geometry();
            Control<QPushButton>(&d, kIdOkCommand)->click();
        });
        EXPECT_EQ(LanguageDialog(kAboutDialog, nullptr), kIdOkCommand);
        EXPECT_EQ(caption, "About Kerbsentry");
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Compares the free space on the left with that on the right. An odd remainder cannot be
        // split evenly: a 201-pixel box on 240 columns leaves 19 and 20, so a difference of 1 is
        // allowed.
        EXPECT_LE(std::abs((place.left() - screen.left()) - (screen.right() - place.right())), 1)
            << "centred across: " << place.left() << "," << place.width() << " in "
            << screen.width();
        // Px applies the factor, so the limit is 26 rows at factor 1 and 52 at factor 2.
        EXPECT_GE(place.top(), Px(26)) << "the menu's caption stays readable";
    }
}

// Confirms the page with chosen values and follows them to three places: the registry, the running
// settings and the hot key held by the window system. The interval is shown in seconds and stored
// in milliseconds, so "3" becomes 3000 and the half 500.
TEST_F(SettingsDialogsTest, GeneralSettingsStoreIntervalButtonAndInformation) {
    struct Case {
        const char* legend;
        std::int32_t oldHotkey;
        QString interval;
        QString button;
        bool showInfo;
        std::int32_t storedInterval;
        std::int32_t storedHotkey;
    };
    const Case cases[] = {
        {"half a second", 0, QStringLiteral("\u00bd"), "(none)", true, 500, 0},
        {"(none) registers no hot key", 194, "3", "(none)", false, 3000, 0},
        {"an application button becomes the hot key", 0, "5", "4 - Notes", true, 5000, 196},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        AppSettings().RecordingHotkey = c.oldHotkey;
        // Starts from the opposite of the expected value, so a page that leaves the setting alone
        // fails.
        AppSettings().ShowWarningInfo = c.showInfo ? 0 : 1;
        // Puts the window system in the state of a program already running with this key. The page
        // then has to release it: in the second case 194 is held before and nothing may be held
        // after.
        if (c.oldHotkey != 0) {
            CurrentWindowSystem().RegisterHotKey(kHotKeyId, kModWin, c.oldHotkey);
        }
        ScriptedDialogRunner runner;
        runner.Then([&](QDialog& d) {
            Choose(&d, kDetectionIntervalCombo, c.interval);
            Choose(&d, kRecordingButtonCombo, c.button);
            Control<QCheckBox>(&d, kShowWarningInfoCheckBox)->setChecked(c.showInfo);
            Command(d, kIdOkCommand);
        });
        EXPECT_EQ(LanguageDialog(kGeneralSettingsDialog, nullptr), kIdOkCommand);
        const Settings stored = Stored();
        EXPECT_EQ(stored.DetectionInterval, c.storedInterval);
        EXPECT_EQ(stored.RecordingHotkey, c.storedHotkey);
        EXPECT_EQ(stored.ShowWarningInfo, c.showInfo ? 1 : 0);
        EXPECT_EQ(AppSettings().RecordingHotkey, c.storedHotkey);
        if (c.storedHotkey == 0) {
            EXPECT_TRUE(windows_.HotKeys().empty()) << "the old key is released, none taken";
        } else {
            // An assertion, because at() below throws if the id has no entry.
            ASSERT_EQ(windows_.HotKeys().count(kHotKeyId), 1u);
            EXPECT_EQ(windows_.HotKeys().at(kHotKeyId).key, static_cast<unsigned>(c.storedHotkey));
        }
        // The window system is shared by the cases, so a key taken in this one must not be held in
        // the next.
        CurrentWindowSystem().UnregisterHotKey(kHotKeyId);
    }
}

// Two halves: listed values are selected when the page opens, and values outside the lists leave
// the combos without a selection. In the second half confirming treats the two differently:
// interval 1500 stays 1500, hot key 77 becomes 0.
TEST_F(SettingsDialogsTest, GeneralSettingsShowCurrentValuesAndLeaveUnlistedOnes) {
    AppSettings().DetectionInterval = 2000;
    AppSettings().RecordingHotkey = 195;
    AppSettings().ShowWarningInfo = 0;
    {
        // The block ends the first page before the settings change, so the second page is built
        // from the new values. Nothing here is opened on screen: the constructor fills the
        // controls.
        GeneralSettingsDialog page(nullptr);
        EXPECT_EQ(Control<QComboBox>(&page, kDetectionIntervalCombo)->currentText(), "2");
        EXPECT_EQ(Control<QComboBox>(&page, kRecordingButtonCombo)->currentText(), "3 - Calendar");
        EXPECT_FALSE(Control<QCheckBox>(&page, kShowWarningInfoCheckBox)->isChecked());
        EXPECT_EQ(Control<QComboBox>(&page, kRecordingButtonCombo)->count(), 5);
        EXPECT_EQ(Control<QComboBox>(&page, kDetectionIntervalCombo)->count(), 6);
    }
    // Values no item carries: no selection; a button then stores 0, an interval is kept
    // rather than running the detection tick without a pause.
    AppSettings().DetectionInterval = 1500;
    AppSettings().RecordingHotkey = 77;
    GeneralSettingsDialog page(nullptr);
    EXPECT_EQ(Control<QComboBox>(&page, kDetectionIntervalCombo)->currentIndex(), -1);
    EXPECT_EQ(Control<QComboBox>(&page, kRecordingButtonCombo)->currentIndex(), -1);
    // With no selection in either combo, this is the store path for index -1.
    page.SendCommand(kIdOkCommand, 0);
    EXPECT_EQ(Stored().DetectionInterval, 1500);
    EXPECT_EQ(Stored().RecordingHotkey, 0);
}

// The flags of two pages depend on how the main menu was opened: 13 = 8 + 4 + 1 from start-up, 25
// = 16 + 8 + 1 from a second copy. The other two pages keep 5 = 4 + 1 in both cases.
TEST_F(SettingsDialogsTest, FullScreenFlagsFollowTheReopenedMenu) {
    RegisterPicButtonClass();
    struct Case {
        std::intptr_t menu;
        unsigned pages;
    };
    for (const Case c : {Case{kMenuFromStartUp, 13u}, Case{kMenuFromSecondCopy, 25u}}) {
        // Built before the pages, because constructing the menu is what sets the origin their
        // flags follow. It needs the button class registered above.
        MainMenu menu(c.menu);
        EXPECT_EQ(GeneralSettingsDialog(nullptr).ShellFlags(), c.pages);
        EXPECT_EQ(InternationalSettingsDialog(nullptr).ShellFlags(), c.pages);
        EXPECT_EQ(InternetSettingsDialog(nullptr).ShellFlags(), 5u) << "input panel may stay up";
        EXPECT_EQ(SyncSettingsDialog(nullptr).ShellFlags(), 5u);
    }
    UnregisterPicButtonClass();
}

TEST_F(SettingsDialogsTest, InternetSettingsShowTheModeAndEnableTheProxyFields) {
    struct Case {
        const char* legend;
        std::int32_t connection;
        int checked;
        bool proxyEnabled;
    };
    const Case cases[] = {
        {"preconfigured", 0, kLikeBrowserRadio, false},
        {"an unknown value shows the first mode", 2, kLikeBrowserRadio, false},
        {"direct", 1, kDirectRadio, false},
        {"proxy", 3, kProxyRadio, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        AppSettings().InternetConnection = c.connection;
        InternetSettingsDialog page(nullptr);
        EXPECT_TRUE(Control<QRadioButton>(&page, c.checked)->isChecked());
        // The five proxy fields have consecutive ids from kProxyServerEdit, and their labels from
        // kFirstProxyLabel. Renumbering one of them in the dialog breaks this loop.
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(Control<QLineEdit>(&page, kProxyServerEdit + i)->isEnabled(), c.proxyEnabled);
            EXPECT_EQ(Control<QLabel>(&page, kFirstProxyLabel + i)->isEnabled(), c.proxyEnabled);
        }
        page.SendCommand(kIdOkCommand, 0);
        // Confirming stores the mode that is shown, so the unknown value 2, displayed as the first
        // mode, is written back as 0.
        EXPECT_EQ(Stored().InternetConnection, c.connection == 2 ? 0 : c.connection);
    }
}

// The proxy fields follow clicks alone. The direct mode is first announced with a notification
// code other than 0, which must change nothing, and then really clicked.
TEST_F(SettingsDialogsTest, InternetSettingsClicksSwitchTheProxyFields) {
    InternetSettingsDialog page(nullptr);
    QLineEdit* server = Control<QLineEdit>(&page, kProxyServerEdit);
    Control<QRadioButton>(&page, kProxyRadio)->click();
    EXPECT_TRUE(server->isEnabled());
    page.SendCommand(kDirectRadio, 1);  // not a click
    EXPECT_TRUE(server->isEnabled());
    Control<QRadioButton>(&page, kDirectRadio)->click();
    EXPECT_FALSE(server->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(&page, kProxyDomainEdit)->isEnabled());
}

TEST_F(SettingsDialogsTest, InternetSettingsStoreTheProxyFieldsToTheirLimits) {
    // 63 characters is the longest user name the test expects to come through uncut.
    const QString name63(63, QLatin1Char('u'));
    // An old password set beforehand shows that the page fills the field from the settings.
    CopyCut(AppSettings().ProxyPassword, u"old secret");
    ScriptedDialogRunner runner;
    QLineEdit::EchoMode passwordEcho = QLineEdit::Normal;
    QString passwordShown;
    runner.Then([&](QDialog& d) {
        Control<QRadioButton>(&d, kProxyRadio)->click();
        QLineEdit* password = Control<QLineEdit>(&d, kProxyPasswordEdit);
        passwordEcho = password->echoMode();
        passwordShown = password->text();
        Control<QLineEdit>(&d, kProxyServerEdit)->setText("proxy.example.org");
        QLineEdit* port = Control<QLineEdit>(&d, kProxyPortEdit);
        // Eight digits go in and seven are expected in the store: "1234567".
        port->setText("12345678");  // one more than the field takes
        Control<QLineEdit>(&d, kProxyUsernameEdit)->setText(name63);
        password->setText("s3cret");
        QLineEdit* domain = Control<QLineEdit>(&d, kProxyDomainEdit);
        // A text of 70 characters comes first and is then replaced, so nothing of the longer one
        // may remain in the stored domain. The mixed case must survive as typed.
        domain->setText(QString(70, QLatin1Char('d')));
        domain->setText("MixedCase");
        Command(d, kIdOkCommand);
    });
    EXPECT_EQ(LanguageDialog(kInternetSettingsDialog, nullptr), kIdOkCommand);
    // The echo mode only hides the characters on the screen: text() still returns the real
    // password, as the next check shows.
    EXPECT_EQ(passwordEcho, QLineEdit::Password);
    EXPECT_EQ(passwordShown, "old secret");
    const Settings s = Stored();
    EXPECT_EQ(s.InternetConnection, kConnectionProxy);
    EXPECT_EQ(std::u16string(FieldView(s.ProxyServer)), u"proxy.example.org");
    EXPECT_EQ(std::u16string(FieldView(s.ProxyPort)), u"1234567");
    // fromUtf16 without a length reads up to the terminating zero, so this also checks that the
    // zero follows the 63rd character.
    EXPECT_EQ(QString::fromUtf16(s.ProxyUsername), name63) << "63 characters stored whole";
    EXPECT_EQ(std::u16string(FieldView(s.ProxyPassword)), u"s3cret");
    EXPECT_EQ(std::u16string(FieldView(s.ProxyDomain)), u"MixedCase");
}

// Changes the combos, edits and check boxes of four pages and then rejects each page. A page that
// saved on change, or on closing, would leave its new values in the registry.
TEST_F(SettingsDialogsTest, PagesClosedOtherwiseThanByDoneChangeNothing) {
    ScriptedDialogRunner runner;
    // One step is queued for each of the four LanguageDialog calls below. A different number of
    // steps and calls would leave a page without its step or a step without its page.
    for (int i = 0; i < 4; ++i) {
        runner.Then([](QDialog& d) {
            for (QComboBox* combo : d.findChildren<QComboBox*>()) {
                // Takes the last item, which works for lists of different lengths. For an empty
                // list the index would be -1, no selection.
                combo->setCurrentIndex(combo->count() - 1);
            }
            for (QLineEdit* edit : d.findChildren<QLineEdit*>()) {
                edit->setText("typed");
            }
            for (QCheckBox* box : d.findChildren<QCheckBox*>()) {
                box->setChecked(true);
            }
            d.reject();
        });
    }
    LanguageDialog(kGeneralSettingsDialog, nullptr);
    LanguageDialog(kInternetSettingsDialog, nullptr);
    LanguageDialog(kSynchronizationSettingsDialog, nullptr);
    LanguageDialog(kDriverAidsDialog, nullptr);
    const Settings s = Stored();
    EXPECT_EQ(s.DetectionInterval, kDefaultDetectionInterval);
    EXPECT_EQ(s.WarningHold, 0);
    EXPECT_EQ(s.FixFilter, 0);
    EXPECT_EQ(s.DirectionalWarnings, 0);
    EXPECT_EQ(s.WarnDuringDialogs, 0);
    // A zero first character means an empty text.
    EXPECT_EQ(s.ProxyServer[0], 0);
    EXPECT_EQ(AppSettings().EMailAddress[0], 0);
    EXPECT_EQ(OpenDialogCount(), 0);
}

// Another program (kerbsentry-reg import) changes the stored settings while the program runs;
// a page then confirmed stores its own values and keeps every other one as it was stored.
TEST_F(SettingsDialogsTest, APageStoresOnlyTheValuesItShows) {
    using Fields = void (*)(const Settings& from, Settings& to);
    struct Case {
        const char* legend;
        int dialog;
        std::function<void(QDialog&)> change;
        // Copies the fields the page owns from one Settings to another. A setting added to a page
        // has to be added here as well, or the test expects its imported value to survive.
        Fields shown;  // the page's own values
    };
    const Case cases[] = {
        {.legend = "Internet settings",
         .dialog = kInternetSettingsDialog,
         .change = [](QDialog& d) { Control<QRadioButton>(&d, kDirectRadio)->click(); },
         .shown =
             [](const Settings& from, Settings& to) {
                 to.InternetConnection = from.InternetConnection;
                 CopyCut(to.ProxyServer, FieldView(from.ProxyServer));
                 CopyCut(to.ProxyPort, FieldView(from.ProxyPort));
                 CopyCut(to.ProxyUsername, FieldView(from.ProxyUsername));
                 CopyCut(to.ProxyPassword, FieldView(from.ProxyPassword));
                 CopyCut(to.ProxyDomain, FieldView(from.ProxyDomain));
             }},
        {.legend = "General settings",
         .dialog = kGeneralSettingsDialog,
         .change = [](QDialog& d) { Choose(&d, kDetectionIntervalCombo, "2"); },
         .shown =
             [](const Settings& from, Settings& to) {
                 to.DetectionInterval = from.DetectionInterval;
                 to.RecordingHotkey = from.RecordingHotkey;
                 to.ShowWarningInfo = from.ShowWarningInfo;
             }},
        {.legend = "International settings",
         .dialog = kInternationalSettingsDialog,
         .change = [](QDialog& d) { Choose(&d, kSpeedUnitCombo, "Miles"); },
         .shown =
             [](const Settings& from, Settings& to) {
                 to.Language = from.Language;
                 to.SpeedUnit = from.SpeedUnit;
             }},
        {.legend = "Driver aids",
         .dialog = kDriverAidsDialog,
         .change = [](QDialog& d) { Choose(&d, kWarningHoldCombo, "5"); },
         .shown =
             [](const Settings& from, Settings& to) {
                 to.WarningHold = from.WarningHold;
                 to.FixFilter = from.FixFilter;
                 to.DirectionalWarnings = from.DirectionalWarnings;
                 to.WarnDuringDialogs = from.WarnDuringDialogs;
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // The running settings are loaded before the import is written, so they do not learn of
        // it. That is the situation the test needs: the program's copy and the registry are
        // changed apart from each other.
        AppSettings() = Settings{};
        LoadSettings(AppSettings());
        Settings imported = AppSettings();
        imported.DisclaimerRead = 1;
        imported.ShowWarningInfo = 0;
        imported.DetectionInterval = 3000;
        imported.RecordingHotkey = 195;
        imported.Language = kLanguageEnglish;
        imported.InternetConnection = kConnectionProxy;
        CopyCut(imported.ProxyServer, u"imported.example.org");
        CopyCut(imported.ProxyPort, u"3128");
        CopyCut(imported.ProxyUsername, u"imported user");
        CopyCut(imported.ProxyPassword, u"imported secret");
        CopyCut(imported.ProxyDomain, u"IMPORTED");
        imported.WarningHold = 20;
        imported.FixFilter = 1;
        imported.DirectionalWarnings = 1;
        imported.WarnDuringDialogs = 1;
        // Goes to the registry alone; AppSettings() is not updated, just as with a change made by
        // another process.
        SaveSettings(imported);

        ScriptedDialogRunner runner;
        runner.Then([&](QDialog& d) {
            c.change(d);
            Command(d, kIdOkCommand);
        });
        ASSERT_EQ(LanguageDialog(c.dialog, nullptr), kIdOkCommand);
        // The expectation is the import with the page's own fields laid over it from the running
        // settings. For Driver aids the hold becomes the chosen 5 instead of the imported 20,
        // while the proxy server stays "imported.example.org".
        Settings expected = imported;
        c.shown(AppSettings(), expected);
        const Settings s = Stored();
        EXPECT_EQ(s.DisclaimerRead, expected.DisclaimerRead);
        EXPECT_EQ(s.ShowWarningInfo, expected.ShowWarningInfo);
        EXPECT_EQ(s.DetectionInterval, expected.DetectionInterval);
        EXPECT_EQ(s.RecordingHotkey, expected.RecordingHotkey);
        EXPECT_EQ(s.Language, expected.Language);
        EXPECT_EQ(s.SpeedUnit, expected.SpeedUnit);
        EXPECT_EQ(s.InternetConnection, expected.InternetConnection);
        // Compared through FieldView because the fields are arrays, and comparing arrays directly
        // would compare their addresses.
        EXPECT_EQ(FieldView(s.ProxyServer), FieldView(expected.ProxyServer));
        EXPECT_EQ(FieldView(s.ProxyPort), FieldView(expected.ProxyPort));
        EXPECT_EQ(FieldView(s.ProxyUsername), FieldView(expected.ProxyUsername));
        EXPECT_EQ(FieldView(s.ProxyPassword), FieldView(expected.ProxyPassword));
        EXPECT_EQ(FieldView(s.ProxyDomain), FieldView(expected.ProxyDomain));
        EXPECT_EQ(s.WarningHold, expected.WarningHold);
        EXPECT_EQ(s.FixFilter, expected.FixFilter);
        EXPECT_EQ(s.DirectionalWarnings, expected.DirectionalWarnings);
        EXPECT_EQ(s.WarnDuringDialogs, expected.WarnDuringDialogs);
    }
}

TEST_F(SettingsDialogsTest, InternationalSettingsSwitchLanguageAndUnit) {
    // Uses the Italian module from the project's resources rather than a made-up one, so its real
    // text 115 can be checked at the end.
    std::ifstream module(std::string(KERBSENTRY_TEST_DATA) +
                         "/../../resources/lang/Kerbsentry_IT.lng");
    std::stringstream bytes;
    bytes << module.rdbuf();
    files_.PutProgramFile("Kerbsentry_IT.lng", bytes.str());
    // Starts with miles so that choosing kilometers is a real change.
    AppSettings().SpeedUnit = kSpeedUnitMph;
    ScriptedDialogRunner runner;
    QStringList languages;
    QString unitShown;
    runner.Then([&](QDialog& d) {
        QComboBox* language = Control<QComboBox>(&d, kLanguageCombo);
        for (int i = 0; i < language->count(); ++i) {
            languages << language->itemText(i);
        }
        EXPECT_EQ(language->currentText(), "English");
        unitShown = Control<QComboBox>(&d, kSpeedUnitCombo)->currentText();
        Choose(&d, kLanguageCombo, "Italiano");
        Choose(&d, kSpeedUnitCombo, "Kilometers");
        Command(d, kIdOkCommand);
    });
    EXPECT_EQ(LanguageDialog(kInternationalSettingsDialog, nullptr), kIdOkCommand);
    // All five languages are expected in this order, though the test itself puts only the Italian
    // module in place.
    EXPECT_EQ(languages, (QStringList{"Deutsch", "English", QStringLiteral("Fran\u00e7ais"),
                                      "Italiano", "Nederlands"}));
    EXPECT_EQ(unitShown, "Miles");
    EXPECT_EQ(Stored().Language, kLanguageItalian);
    EXPECT_EQ(Stored().SpeedUnit, kSpeedUnitKmh);
    EXPECT_TRUE(LanguageLibraryLoaded());
    // Storing the language number is not enough: the texts must already come from the new module
    // once the page has closed.
    EXPECT_EQ(std::u16string(LoadShortText(115)), u"Errore") << "texts of the new module";
}

// Driver aids: each page shows the four stored values and stores what was chosen. A hold the
// list lacks (set with kerbsentry-reg) is shown and kept, never turned into Off.
TEST_F(SettingsDialogsTest, DriverAidsShowAndStoreTheFourValues) {
    // The four values in one structure. The defaulted comparison lets a single check cover them
    // together.
    struct Aids {
        std::int32_t hold, fixFilter, directional, duringDialogs;
        bool operator==(const Aids&) const = default;
    };
    // One visit to the page: the values before, what the page must show, what is changed, and what
    // must be stored. Leaving out holdChosen or checks means that part of the page is not touched.
    struct Row {
        const char* legend;
        Aids before;
        QString holdShown;                // "" for no selection
        QString holdChosen = {};          // "" leaves the combo as it is
        std::optional<Aids> checks = {};  // the boxes set (hold ignored); none: left as shown
        Aids stored;
    };
    const Row rows[] = {
        {.legend = "all off by default: the device's rules",
         .before = {0, 0, 0, 0},
         .holdShown = "Off",
         .stored = {0, 0, 0, 0}},
        {.legend = "everything on",
         .before = {0, 0, 0, 0},
         .holdShown = "Off",
         .holdChosen = "10",
         .checks = Aids{0, 1, 1, 1},
         .stored = {10, 1, 1, 1}},
        {.legend = "shown as stored, then all off",
         .before = {30, 1, 0, 1},
         .holdShown = "30",
         .holdChosen = "Off",
         .checks = Aids{0, 0, 0, 0},
         .stored = {0, 0, 0, 0}},
        {.legend = "each box alone: the direction",
         .before = {5, 0, 0, 0},
         .holdShown = "5",
         .checks = Aids{0, 0, 1, 0},
         .stored = {5, 0, 1, 0}},
        {.legend = "each box alone: during dialogs",
         .before = {0, 1, 1, 0},
         .holdShown = "Off",
         .checks = Aids{0, 0, 0, 1},
         .stored = {0, 0, 0, 1}},
        {.legend = "an unlisted hold is shown and kept",
         .before = {15, 0, 0, 0},
         .holdShown = "15",
         .stored = {15, 0, 0, 0}},
        {.legend = "a negative hold shows nothing and is kept",
         .before = {-3, 0, 0, 0},
         .holdShown = "",
         .stored = {-3, 0, 0, 0}},
        {.legend = "any non-zero switch shows checked and stores 1",
         .before = {0, 7, -1, 2},
         .holdShown = "Off",
         .stored = {0, 1, 1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        // The row's values go into the running settings and the registry alike, so the page starts
        // from the same state whichever it reads.
        Settings& settings = AppSettings();
        settings.WarningHold = row.before.hold;
        settings.FixFilter = row.before.fixFilter;
        settings.DirectionalWarnings = row.before.directional;
        settings.WarnDuringDialogs = row.before.duringDialogs;
        SaveSettings(settings);
        ScriptedDialogRunner runner;
        QString holdShown;
        Aids checksShown{};
        runner.Then([&](QDialog& d) {
            // What the page shows is noted before anything is changed, otherwise the test would
            // read back its own choices.
            holdShown = Control<QComboBox>(&d, kWarningHoldCombo)->currentText();
            // The hold is compared as text, so its place is filled with 0 here and in the expected
            // value. The check boxes give 0 or 1.
            checksShown = {0, Control<QCheckBox>(&d, kFixFilterCheckBox)->isChecked(),
                           Control<QCheckBox>(&d, kDirectionalWarningsCheckBox)->isChecked(),
                           Control<QCheckBox>(&d, kWarnDuringDialogsCheckBox)->isChecked()};
            if (!row.holdChosen.isEmpty()) {
                Choose(&d, kWarningHoldCombo, row.holdChosen);
            }
            if (row.checks) {
                Control<QCheckBox>(&d, kFixFilterCheckBox)->setChecked(row.checks->fixFilter);
                Control<QCheckBox>(&d, kDirectionalWarningsCheckBox)
                    ->setChecked(row.checks->directional);
                Control<QCheckBox>(&d, kWarnDuringDialogsCheckBox)
                    ->setChecked(row.checks->duringDialogs);
            }
            Command(d, kIdOkCommand);
        });
        EXPECT_EQ(LanguageDialog(kDriverAidsDialog, nullptr), kIdOkCommand);
        EXPECT_EQ(holdShown, row.holdShown);
        // A switch counts as on for any value but 0: the row with 7, -1 and 2 must show three
        // checked boxes, and confirming it unchanged stores 1, 1, 1.
        EXPECT_EQ(checksShown, (Aids{0, row.before.fixFilter != 0, row.before.directional != 0,
                                     row.before.duringDialogs != 0}));
        const Settings s = Stored();
        EXPECT_EQ((Aids{s.WarningHold, s.FixFilter, s.DirectionalWarnings, s.WarnDuringDialogs}),
                  row.stored);
        EXPECT_EQ(AppSettings().WarningHold, row.stored.hold) << "the running program's too";
        EXPECT_EQ(OpenDialogCount(), 0);
    }
}

// The README's kerbsentry-reg lines turn the aids on for the program: the page of its next
// start shows them.
TEST_F(SettingsDialogsTest, DriverAidsImportedAsTheReadmeSaysAreWhatTheProgramReads) {
    std::string error;
    // The numbers in this format are hexadecimal: 0000000a is the hold of 10 that the page must
    // show.
    ASSERT_EQ(ImportRegistryText("Windows Registry Editor Version 5.00\n\n"
                                 "[HKEY_CURRENT_USER\\Software\\Kerbsentry Software\\Kerbsentry]\n"
                                 "\"WarningHold\"=dword:0000000a\n"
                                 "\"FixFilter\"=dword:00000001\n"
                                 "\"DirectionalWarnings\"=dword:00000001\n"
                                 "\"WarnDuringDialogs\"=dword:00000001\n",
                                 error),
              kRegOk)
        << error;
    // Dropping the running settings and loading them again imitates the program's next start.
    AppSettings() = Settings{};
    LoadSettings(AppSettings());
    DriverAidsSettingsDialog page(nullptr);
    EXPECT_EQ(Control<QComboBox>(&page, kWarningHoldCombo)->currentText(), "10");
    EXPECT_TRUE(Control<QCheckBox>(&page, kFixFilterCheckBox)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(&page, kDirectionalWarningsCheckBox)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(&page, kWarnDuringDialogsCheckBox)->isChecked());
}

TEST_F(SettingsDialogsTest, DriverAidsOfferTheHoldTimes) {
    DriverAidsSettingsDialog page(nullptr);
    QComboBox* hold = Control<QComboBox>(&page, kWarningHoldCombo);
    QStringList items;
    for (int i = 0; i < hold->count(); ++i) {
        items << hold->itemText(i);
    }
    EXPECT_EQ(items, (QStringList{"Off", "5", "10", "20", "30"}));
    QLabel* unit = page.findChild<QLabel*>(QString::number(dialog_item::kSecondsLabel));
    ASSERT_NE(unit, nullptr);
    // isHidden tells whether the label itself was hidden. isVisible would not do, because the page
    // is never shown and its children would count as invisible in either case.
    EXPECT_TRUE(unit->isHidden()) << "no \"Off sec.\"";
    Choose(&page, kWarningHoldCombo, "10");
    EXPECT_FALSE(unit->isHidden()) << "10 sec.";
    Choose(&page, kWarningHoldCombo, "Off");
    EXPECT_TRUE(unit->isHidden());
    // The page takes its flags from the common function for settings pages rather than from a
    // value of its own.
    EXPECT_EQ(page.ShellFlags(), SettingsPageShellFlags()) << "a settings page like General";
    EXPECT_EQ(page.windowTitle(), "Driver aids");
}

// A web service that answers Validate as told and notes what it was asked.
struct FakeAccounts {
    // The results given to the page: open for openSession, where 0 means no connection, and answer
    // for logOn, where the cases below use a negative value for a refusal.
    int open = 1;
    int answer = 0;
    // Names of the calls in the order they came, so a test can check that a session is closed and
    // that log off comes before close.
    std::vector<std::string> calls;
    std::u16string eMail, code;
    std::vector<int> messages;

    // Puts the fake behind the global service. The lambdas keep a pointer to this object, so it
    // must not be moved or destroyed while a page can still call the service.
    void Install() {
        AccountService& s = CurrentAccountService();
        s.openSession = [this](const Settings&) {
            calls.push_back("open");
            return open;
        };
        s.closeSession = [this] { calls.push_back("close"); };
        s.logOn = [this](QWidget*, std::u16string_view e, std::u16string_view c,
                         std::u16string_view, int) {
            calls.push_back("log on");
            // The arguments are views, so the texts are copied to outlive the call.
            eMail = e;
            code = c;
            return answer;
        };
        s.logOff = [this] {
            calls.push_back("log off");
            return 0;
        };
        s.showMessage = [this](QWidget*, int result, std::u16string_view caption) {
            EXPECT_EQ(caption, u"Synchronization");
            messages.push_back(result);
        };
    }
};

// Follows Validate through its outcomes. Without a connection the page stops after "open". An
// empty code opens and closes the session without logging on, and a refused account is closed
// without logging off. An answer of 0 or 1 counts as accepted, and 1 also shows the service's
// message.
TEST_F(SettingsDialogsTest, ValidateStoresTheAccountOnlyWhenTheServiceAcceptsIt) {
    struct Case {
        const char* legend;
        int open;
        int answer;
        QString code;
        std::vector<std::string> calls;
        std::vector<int> messages;
        // The box text is compared by string number, through the loaded language. A refusal has
        // none, because the service shows its own message.
        int box;  // string of the own message box, 0 for none
        unsigned boxFlags;
        bool stored;
    };
    const Case cases[] = {
        {"no connection", 0, 0, "1234", {"open"}, {}, 172, kMbIconError, false},
        {"empty security code sends nothing",
         1,
         0,
         "",
         {"open", "close"},
         {},
         184,
         kMbIconWarning,
         false},
        {"refused account", 1, -9, "1234", {"open", "log on", "close"}, {-9}, 0, 0, false},
        {"accepted", 1, 0, "1234", {"open", "log on", "log off", "close"}, {}, 170, kMbOk, true},
        {"accepted with a word from the service",
         1,
         1,
         "1234",
         {"open", "log on", "log off", "close"},
         {1},
         170,
         kMbOk,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // The registry holds an old account and the running settings an empty one. The two differ,
        // so after a failure the test can tell that neither was touched.
        SaveCredentials(u"old@example.org", u"9999");
        CopyCut(AppSettings().EMailAddress, u"");
        CopyCut(AppSettings().SecurityCode, u"");
        // Each case has its own service. Install replaces the hooks of the previous case, whose
        // object no longer exists.
        FakeAccounts service;
        service.open = c.open;
        service.answer = c.answer;
        service.Install();
        // The box has to be announced before the page opens, since it comes up inside the step.
        if (c.box != 0) {
            boxes_.Expect();
        }
        ScriptedDialogRunner runner;
        bool closedByValidate = false;
        // The step presses Validate and nothing else, so a page that ends does so by itself.
        runner.Then([&](QDialog& d) {
            Control<QLineEdit>(&d, kEMailAddressEdit)->setText("driver@example.org");
            Control<QLineEdit>(&d, kSecurityCodeEdit)->setText(c.code);
            Control<QPushButton>(&d, kValidateButton)->click();
            closedByValidate = d.result() == kIdOkCommand && !d.isVisible();
        });
        const int end = LanguageDialog(kSynchronizationSettingsDialog, nullptr);
        EXPECT_EQ(service.calls, c.calls);
        EXPECT_EQ(service.messages, c.messages);
        const std::vector<test::RecordedBox> shown = boxes_.Take();
        if (c.box != 0) {
            // An assertion, because the lines below read the first element.
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, LoadText(c.box));
            EXPECT_EQ(shown[0].caption, u"Synchronization");
            EXPECT_EQ(shown[0].flags, c.boxFlags);
        }
        // LoadCredentials fills buffers of these exact sizes. The account is read back through it
        // rather than through Stored().
        char16_t eMail[kEMailAddressChars];
        char16_t code[kSecurityCodeChars];
        LoadCredentials(eMail, code);
        if (c.stored) {
            EXPECT_EQ(end, kIdOkCommand) << "the page closes itself";
            EXPECT_EQ(service.eMail, u"driver@example.org");
            EXPECT_EQ(service.code, u"1234");
            EXPECT_EQ(std::u16string(FieldView(eMail)), u"driver@example.org");
            EXPECT_EQ(std::u16string(FieldView(code)), u"1234");
            EXPECT_EQ(std::u16string(FieldView(AppSettings().EMailAddress)), u"driver@example.org");
        } else {
            // The runner's own result for a step that ends without closing the dialog.
            EXPECT_EQ(end, ScriptedDialogRunner::kUnfinished) << "the page stays open";
            EXPECT_EQ(std::u16string(FieldView(eMail)), u"old@example.org");
            EXPECT_EQ(AppSettings().EMailAddress[0], 0);
        }
        // Whichever way Validate went, the cursor must be the arrow again when the page is done.
        EXPECT_EQ(windows_.Cursor(), CursorShape::kArrow);
    }
}

// Typing a new account and confirming with Done is not enough to change it: the service must not
// be asked, and both the stored and the running account keep their old values.
TEST_F(SettingsDialogsTest, DoneWithoutValidateKeepsTheOldAccount) {
    SaveCredentials(u"old@example.org", u"9999");
    CopyCut(AppSettings().EMailAddress, u"old@example.org");
    CopyCut(AppSettings().SecurityCode, u"9999");
    FakeAccounts service;
    service.Install();
    ScriptedDialogRunner runner;
    runner.Then([](QDialog& d) {
        EXPECT_EQ(Control<QLineEdit>(&d, kEMailAddressEdit)->text(), "old@example.org");
        // These limits apply to typed text: 50 characters for the address and 15 for the code.
        EXPECT_EQ(Control<QLineEdit>(&d, kEMailAddressEdit)->maxLength(), 50);
        EXPECT_EQ(Control<QLineEdit>(&d, kSecurityCodeEdit)->maxLength(), 15);
        EXPECT_EQ(Control<QLineEdit>(&d, kSecurityCodeEdit)->echoMode(), QLineEdit::Password);
        Control<QLineEdit>(&d, kEMailAddressEdit)->setText("new@example.org");
        Control<QLineEdit>(&d, kSecurityCodeEdit)->setText("1111");
        Command(d, kIdOkCommand);
    });
    EXPECT_EQ(LanguageDialog(kSynchronizationSettingsDialog, nullptr), kIdOkCommand);
    // An empty list proves that no session was opened either, not just that no log on was sent.
    EXPECT_TRUE(service.calls.empty());
    char16_t eMail[kEMailAddressChars];
    char16_t code[kSecurityCodeChars];
    LoadCredentials(eMail, code);
    EXPECT_EQ(std::u16string(FieldView(eMail)), u"old@example.org");
    EXPECT_EQ(std::u16string(FieldView(code)), u"9999");
    EXPECT_EQ(std::u16string(FieldView(AppSettings().EMailAddress)), u"old@example.org");
}

}  // namespace
}  // namespace ks
