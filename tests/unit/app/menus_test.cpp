#include "app/menus.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "data/language_module.h"
#include "platform/text.h"
#include "platform/ui/dialog_runner.h"
#include "platform/ui/screen_scale.h"
#include "support/app_fixture.h"
#include "support/pic_button_fit.h"
#include "support/pic_button_tap.h"
#include "support/recording_message_boxes.h"
#include "ui/app_state.h"
#include "ui/language_dialog.h"
#include "ui/pic_button.h"

namespace ks {
namespace {

// The test pictures are plain colours, so one pixel tells which of them a button has. These two
// must differ for Exit and Back to be told apart.
const QColor kExitIconColour(200, 0, 0);
const QColor kBackIconColour(0, 0, 200);
const QColor kHeaderColour(10, 26, 51);

// Controls carry their number as object name. The result is null if the dialog has no such picture
// button.
PicButton* Button(QWidget* dialog, int id) {
    return dialog->findChild<PicButton*>(QString::number(id));
}

// A missing button gives a text that matches no label, so the comparison fails with a readable
// message instead of a crash.
std::u16string TextOf(QWidget* dialog, int id) {
    PicButton* b = Button(dialog, id);
    return b != nullptr ? b->Text() : u"<missing>";
}

using test::Tap;

// The button must exist and have its data. Pixel 16,16 is in the middle of a 32 pixel picture; a
// button without a picture gives an invalid colour, which equals none of the constants above.
QColor IconColourOf(QWidget* dialog, int id) {
    const PicButtonData* d = Button(dialog, id)->Data();
    return d->icon.isNull() ? QColor() : d->icon.toImage().pixelColor(16, 16);
}

class MenusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppSettings() = Settings{};
        // These buttons need some picture, but no test looks at its colour.
        for (int id : {212, 213, 211, 216, 101, 219, 220, 221, 222, 218, 223}) {
            files_.PutIcon(id);
        }
        files_.PutIcon(214, kExitIconColour);
        files_.PutIcon(172, kBackIconColour);
        files_.PutBitmap(kHeaderBitmap, 240, 34, kHeaderColour);
        // Has to come before a menu is built: without the class the menu does not come up at all,
        // as a test below shows.
        RegisterPicButtonClass();
        LoadLanguageModule(kLanguageEnglish, OwnTextModule());
        FillSharedVersionText();
        // With a tray, a reopened menu offers Back. Tests about a device without one replace this
        // query.
        SetTrayAvailableQuery([] { return true; });
    }
    void TearDown() override {
        SetTrayAvailableQuery(nullptr);
        UnregisterPicButtonClass();
        ReleaseLanguageModule();
        for (int id : {119, 179, 103, 122, 145, 121, 197, 176, 230}) {
            UnregisterDialogFactory(id);
        }
        AppSettings() = Settings{};
    }
    // A stand-in for a dialog of a later part, named after its template.
    static void RegisterStandIn(int templateId, QWidget** parentSeen = nullptr) {
        // The factory keeps copies of the number and of the pointer, not of the widget pointed to,
        // so the caller's variable must live until the dialog has been opened.
        RegisterDialogFactory(templateId, [templateId, parentSeen](QWidget* parent) {
            if (parentSeen != nullptr) {
                *parentSeen = parent;
            }
            auto dialog = std::make_unique<QDialog>(parent);
            dialog->setObjectName(QString::number(templateId));
            return dialog;
        });
    }

    test::AppFixture files_;
};

// The inner block ends the menu's life before the last two checks, which look at what its
// destructor leaves: no open dialog counted and no header bitmap.
TEST_F(MenusTest, MainMenuAtStartUpHasSixButtonsAndExit) {
    {
        MainMenu menu(kMenuFromStartUp);
        ASSERT_TRUE(menu.Built());
        EXPECT_EQ(OpenDialogCount(), 1);
        EXPECT_FALSE(ReopenedMenuFlag());
        EXPECT_EQ(menu.objectName(), "202");
        EXPECT_EQ(menu.windowTitle(), "Kerbsentry");
        // The flags make 0x0d here. In reopened mode, tested next, they make 0x19: 0x4 goes and
        // 0x10 comes.
        EXPECT_EQ(menu.ShellFlags(), 0x1u | 0x4u | 0x8u);
        EXPECT_EQ(TextOf(&menu, kNavigateButton), u"Navigate");
        EXPECT_EQ(TextOf(&menu, kRecordedPoisButton), u"Recorded POI's");
        EXPECT_EQ(TextOf(&menu, kSynchronizeButton), u"Synchronize");
        EXPECT_EQ(TextOf(&menu, kSettingsButton), u"Settings");
        EXPECT_EQ(TextOf(&menu, kAboutButton), u"About Kerbsentry");
        EXPECT_EQ(TextOf(&menu, kExitButton), u"Exit");
        EXPECT_EQ(IconColourOf(&menu, kExitButton), kExitIconColour);
        for (int id : {kNavigateButton, kRecordedPoisButton, kSynchronizeButton, kSettingsButton,
                       kAboutButton, kExitButton}) {
            const PicButtonData* d = Button(&menu, id)->Data();
            ASSERT_NE(d, nullptr) << id;
            EXPECT_EQ(d->layout, 8);
            EXPECT_EQ(d->corner, 10);
            EXPECT_EQ(d->colour, SysColour(kColorWindow));
            EXPECT_EQ(d->topLine, 0);
            EXPECT_EQ(d->imageWidth, 32) << id;
        }
        // The fixture's fresh settings hold no e-mail address, which is enough to disable the
        // button.
        EXPECT_FALSE(Button(&menu, kSynchronizeButton)->isEnabled()) << "no e-mail address";
        EXPECT_FALSE(MenuHeaderBitmap().isNull());
    }
    EXPECT_EQ(OpenDialogCount(), 0);
    EXPECT_TRUE(MenuHeaderBitmap().isNull()) << "deleted with the menu";
}

TEST_F(MenusTest, ReopenedMenuOffersBackAndNoSynchronize) {
    // With an address set, a disabled Synchronize can come only from the reopened mode.
    CopyCut(AppSettings().EMailAddress, u"driver@example.org");
    MainMenu menu(kMenuFromSecondCopy);
    EXPECT_TRUE(ReopenedMenuFlag());
    EXPECT_EQ(menu.ShellFlags(), 0x1u | 0x8u | 0x10u);
    EXPECT_EQ(TextOf(&menu, kExitButton), u"Back");
    EXPECT_EQ(IconColourOf(&menu, kExitButton), kBackIconColour);
    EXPECT_FALSE(Button(&menu, kSynchronizeButton)->isEnabled());
    {
        // The settings menu is given no parameter of its own: it takes its flags from the mode the
        // main menu left behind.
        SettingsMenu settings(&menu);
        EXPECT_EQ(settings.ShellFlags(), 0x1u | 0x8u | 0x10u) << "follows the flag";
        EXPECT_TRUE(ReopenedMenuFlag()) << "the settings menu leaves it alone";
    }
    // Each main menu sets the mode anew, even while an earlier one is still open, so this one is
    // back to Exit.
    MainMenu fromTray(kMenuFromTray);
    EXPECT_FALSE(ReopenedMenuFlag());
    EXPECT_EQ(TextOf(&fromTray, kExitButton), u"Exit");
}

TEST_F(MenusTest, EndCodesOfTheMenu) {
    struct Case {
        const char* legend;
        std::intptr_t parameter;
        int button;
        int code;
    };
    // Code 1 means go on and 0 means end the program. The same button gives either, depending on
    // whether it stands for Exit or Back.
    const Case cases[] = {
        {"Navigate goes on", kMenuFromStartUp, kNavigateButton, 1},
        {"Exit ends the program", kMenuFromStartUp, kExitButton, 0},
        {"Exit from the tray ends the program", kMenuFromTray, kExitButton, 0},
        {"Back in reopened mode goes on", kMenuFromSecondCopy, kExitButton, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // The step has to be queued before the menu runs, because RunMainMenu returns only when
        // the menu is over.
        ScriptedDialogRunner runner;
        runner.Then([&](QDialog& d) { Tap(&d, c.button); });
        EXPECT_EQ(RunMainMenu(c.parameter), c.code);
        EXPECT_EQ(runner.Shown(), std::vector<QString>{"202"});
        EXPECT_EQ(OpenDialogCount(), 0);
    }
}

// Without a tray the last button becomes Exit in text and picture, though the menu still counts as
// reopened. The mode flag and the button's wording are therefore two separate things.
TEST_F(MenusTest, WithoutATrayTheReopenedMenuOffersExit) {
    SetTrayAvailableQuery([] { return false; });
    MainMenu menu(kMenuFromSecondCopy);
    EXPECT_TRUE(ReopenedMenuFlag());
    EXPECT_EQ(TextOf(&menu, kExitButton), u"Exit");
    EXPECT_EQ(IconColourOf(&menu, kExitButton), kExitIconColour);
    EXPECT_FALSE(Button(&menu, kSynchronizeButton)->isEnabled());
}

// Every button of both menus, and the Done of their title strips, against where it leads: a
// dialog opened, or the menu ended with a code. A control that leads nowhere fails its row.
TEST_F(MenusTest, WhereEveryButtonLeads) {
    // Defaults describe the plain case: main menu at start, tray present, map known, nothing
    // opened and no code given. A row names only what differs.
    struct Row {
        const char* legend;
        bool settingsMenu = false;
        std::intptr_t parameter = kMenuFromStartUp;
        bool tray = true;
        bool mapKnown = true;
        int control = 0;
        // The names of what opened, in order; a message box is entered as "message box".
        std::vector<QString> shown = {};               // after the menus themselves
        // kUnfinished is what a run gives when its steps are used up and no button ended the menu,
        // as in the rows that open a dialog.
        int code = ScriptedDialogRunner::kUnfinished;  // of the menu run
    };
    const Row rows[] = {
        {.legend = "Navigate ends the menu to drive", .control = kNavigateButton, .code = 1},
        {.legend = "Recorded POI's", .control = kRecordedPoisButton, .shown = {"119"}},
        {.legend = "Synchronize", .control = kSynchronizeButton, .shown = {"179"}},
        {.legend = "Synchronize before the map is known says so",
         .mapKnown = false,
         .control = kSynchronizeButton,
         .shown = {"message box"}},
        {.legend = "Settings", .control = kSettingsButton, .shown = {"120"}},
        {.legend = "About", .control = kAboutButton, .shown = {"103"}},
        {.legend = "Exit ends the program", .control = kExitButton, .code = 0},
        {.legend = "Back of a second start goes back to driving",
         .parameter = kMenuFromSecondCopy,
         .control = kExitButton,
         .code = 1},
        {.legend = "Exit of a second start without a tray ends the program",
         .parameter = kMenuFromSecondCopy,
         .tray = false,
         .control = kExitButton,
         .code = 0},
        {.legend = "General settings",
         .settingsMenu = true,
         .control = kGeneralSettingsButton,
         .shown = {"122"}},
        {.legend = "International settings",
         .settingsMenu = true,
         .control = kInternationalSettingsButton,
         .shown = {"145"}},
        {.legend = "Overlay settings",
         .settingsMenu = true,
         .control = kOverlaySettingsButton,
         .shown = {"121"}},
        {.legend = "Internet settings",
         .settingsMenu = true,
         .control = kInternetSettingsButton,
         .shown = {"197"}},
        {.legend = "Synchronization settings",
         .settingsMenu = true,
         .control = kSynchronizationSettingsButton,
         .shown = {"176"}},
        {.legend = "Driver aids",
         .settingsMenu = true,
         .control = kDriverAidsButton,
         .shown = {"230"}},
        {.legend = "Back of the settings",
         .settingsMenu = true,
         .control = kSettingsBackButton,
         .code = 0},
        {.legend = "the strip's Done of the settings goes back",
         .settingsMenu = true,
         .control = kIdOkCommand,
         .code = 0},
    };
    for (int id : {119, 103, 122, 145, 121, 197, 176, 230}) {
        RegisterStandIn(id);
    }
    RegisterStandIn(kSynchronizeDialog);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        // The two synchronization buttons have opposite rules: Synchronize is enabled with an
        // address, its settings page without one. Each row gets the address that enables its
        // button, or the tap would do nothing.
        CopyCut(AppSettings().EMailAddress,
                row.control == kSynchronizationSettingsButton ? u"" : u"driver@example.org");
        CopyCut(AppSettings().MapFolder, row.mapKnown ? u"\\TomTom\\Maps\\Demo\\" : u"");
        // The plus turns each lambda into a function pointer. Two lambdas have two different
        // types, and the conditional operator needs one common type.
        SetTrayAvailableQuery(row.tray ? +[] { return true; } : +[] { return false; });
        test::RecordingMessageBoxes boxes;
        // A box has to be announced in advance, and only the row that wants one does so.
        if (!row.shown.empty() && row.shown.front() == "message box") {
            boxes.Expect();
        }
        ScriptedDialogRunner runner;
        int settingsCode = ScriptedDialogRunner::kUnfinished;
        auto press = [&row, &settingsCode](QDialog& d) {
            // RunMainMenu returns the main menu's code, so the code of a settings menu has to be
            // caught from its own finished signal.
            QObject::connect(&d, &QDialog::finished, [&settingsCode](int r) { settingsCode = r; });
            // The Done of the title strip is not a picture button, so it is looked up by its base
            // class and clicked instead of tapped.
            if (row.control == kIdOkCommand) {
                auto* done = d.findChild<QAbstractButton*>(QString::number(kIdOkCommand));
                ASSERT_NE(done, nullptr);
                EXPECT_FALSE(done->isHidden());
                done->click();
            } else {
                ASSERT_NE(Button(&d, row.control), nullptr);
                ASSERT_TRUE(Button(&d, row.control)->isEnabled());
                Tap(&d, row.control);
            }
        };
        // A settings row needs one step more: the first opens the settings from the main menu, the
        // second presses the button under test in them.
        if (row.settingsMenu) {
            runner.Then([](QDialog& d) { Tap(&d, kSettingsButton); });
        }
        runner.Then(press);
        const int code = RunMainMenu(row.parameter);
        std::vector<QString> shown = runner.Shown();
        // Takes the menus on the way off the list. For General settings {"202", "120", "122"}
        // loses two and leaves {"122"}; for Settings itself {"202", "120"} loses one and leaves
        // {"120"}.
        shown.erase(shown.begin(), shown.begin() + (row.settingsMenu ? 2 : 1));
        // Message boxes do not go through the dialog runner, so they are added to the list here.
        if (!boxes.Boxes().empty()) {
            shown.push_back("message box");
        }
        EXPECT_EQ(shown, row.shown);
        EXPECT_EQ(row.settingsMenu ? settingsCode : code, row.code);
        EXPECT_EQ(OpenDialogCount(), 0);
    }
}

// Seven buttons on the settings menu: each whole inside the menu, none over another, and Back
// where the device's menu has it, so that a hand used to it (and a tap script) still finds it.
TEST_F(MenusTest, TheSettingsMenuHasRoomForEveryButtonAndBackKeepsItsPlace) {
    for (int scale : {1, 2}) {
        ScreenScaleScope fixed(scale);
        SCOPED_TRACE(scale);
        MainMenu menu(kMenuFromStartUp);
        SettingsMenu settings(&menu);
        settings.show();
        const QList<PicButton*> buttons = settings.findChildren<PicButton*>();
        // The count guards the loops below: with a button missing they would have less to check
        // and still pass.
        ASSERT_EQ(buttons.size(), 7);
        const QRect client = settings.Client()->rect();
        for (PicButton* b : buttons) {
            // Checked against the client area, not the whole window, so a button under the title
            // strip's share of the height does not pass as fitting.
            EXPECT_TRUE(client.contains(b->geometry())) << b->objectName().toStdString();
            for (PicButton* other : buttons) {
                if (other != b) {
                    EXPECT_FALSE(b->geometry().intersects(other->geometry()))
                        << b->objectName().toStdString() << " over "
                        << other->objectName().toStdString();
                }
            }
        }
        // Places are given in dialog units and converted at the current scale, so one set of
        // numbers serves both. Back ends at unit 86 + 20 = 106, and Driver aids starts at 116, ten
        // units lower.
        EXPECT_EQ(Button(&settings, kSettingsBackButton)->geometry(),
                  DialogUnitsToPixels(90, 86, 88, 20));
        EXPECT_EQ(Button(&settings, kDriverAidsButton)->geometry(),
                  DialogUnitsToPixels(2, 116, 88, 20));
        EXPECT_EQ(TextOf(&settings, kDriverAidsButton), u"Driver aids");
    }
}

// The pictures the program ships, not a test's: every button of both menus finds its own.
using MenuPictures = test::BuiltLanguagesTest;

TEST_F(MenuPictures, EveryButtonOfBothMenusHasItsShippedPicture) {
    MainMenu menu(kMenuFromStartUp);
    SettingsMenu settings(&menu);
    // The casts give the list one element type, since the two menus are different classes.
    for (QWidget* dialog : {static_cast<QWidget*>(&menu), static_cast<QWidget*>(&settings)}) {
        for (PicButton* b : dialog->findChildren<PicButton*>()) {
            ASSERT_NE(b->Data(), nullptr);
            EXPECT_FALSE(b->Data()->icon.isNull()) << b->objectName().toStdString() << " \""
                                                   << Utf16ToUtf8(b->Text()) << "\" has no picture";
        }
    }
}

TEST_F(MenusTest, TheMainMenusStripShowsNoDoneThatWouldDoNothing) {
    MainMenu menu(kMenuFromStartUp);
    auto* done = menu.findChild<QAbstractButton*>(QString::number(kIdOkCommand));
    ASSERT_NE(done, nullptr);
    // isHidden is asked, not isVisible: the menu has not been shown, so isVisible would be false
    // for a button that is about to appear too.
    EXPECT_TRUE(done->isHidden());
}

TEST_F(MenusTest, CommandsWithANotificationCodeAreIgnored) {
    ScriptedDialogRunner runner;
    runner.Then([](QDialog& d) {
        // The cast holds because the dialog shown first is the main menu itself, which is a
        // DeviceDialog.
        auto& menu = static_cast<DeviceDialog&>(d);
        // A tap comes with notification code 0. If the code were not looked at, the first command
        // would end the menu with 1 and the second with 0; kUnfinished shows that neither did.
        menu.SendCommand(kNavigateButton, 1);
        menu.SendCommand(kExitButton, 5);
    });
    EXPECT_EQ(RunMainMenu(kMenuFromStartUp), ScriptedDialogRunner::kUnfinished);
}

TEST_F(MenusTest, MenuCannotBeShownWithoutTheButtonClass) {
    // Undoes what SetUp registered, so that building the menu fails.
    UnregisterPicButtonClass();
    ScriptedDialogRunner runner;
    // The failure has a code of its own, -1, distinct from 0 for Exit and 1 for going on, and no
    // dialog is shown or left counted.
    EXPECT_EQ(RunMainMenu(kMenuFromStartUp), -1);
    EXPECT_TRUE(runner.Shown().empty());
    EXPECT_EQ(OpenDialogCount(), 0);
}

// The address enables the button, but a missing map folder turns the tap into a warning. The menu
// stays open after it, so the following tap on Navigate can end the run with 1.
TEST_F(MenusTest, SynchronizeNeedsTheMapFirst) {
    CopyCut(AppSettings().EMailAddress, u"driver@example.org");
    RegisterStandIn(kSynchronizeDialog);
    test::RecordingMessageBoxes boxes;
    ScriptedDialogRunner runner;
    boxes.Expect();
    runner.Then([](QDialog& d) {
        EXPECT_TRUE(Button(&d, kSynchronizeButton)->isEnabled());
        Tap(&d, kSynchronizeButton);
        Tap(&d, kNavigateButton);
    });
    EXPECT_EQ(RunMainMenu(kMenuFromStartUp), 1);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, LoadText(204));
    EXPECT_EQ(boxes.Boxes()[0].caption, u"Error");
    EXPECT_EQ(boxes.Boxes()[0].flags, unsigned{kMbIconWarning});
    EXPECT_EQ(runner.Shown(), std::vector<QString>{"202"}) << "nothing opened";

    // With the folder set, the same tap opens dialog 179 and shows no box.
    CopyCut(AppSettings().MapFolder, u"\\TomTom\\Maps\\Demo\\");
    runner.Then([](QDialog& d) {
        Tap(&d, kSynchronizeButton);
        Tap(&d, kNavigateButton);
    });
    // This step plays inside the first tap of the step before: the tap returns when the dialog is
    // done, and then Navigate is tapped.
    runner.Then([](QDialog& d) { d.done(1); });
    EXPECT_EQ(RunMainMenu(kMenuFromStartUp), 1);
    // The runner keeps its list over both runs, so the first "202" is from the run that opened
    // nothing.
    EXPECT_EQ(runner.Shown(), (std::vector<QString>{"202", "202", "179"}));
}

TEST_F(MenusTest, MenuButtonsOpenTheirDialogsWhenThereAreAny) {
    QWidget* aboutParent = nullptr;
    // Starts as a value that is not null, so that null afterwards proves the factory ran and was
    // given no parent.
    QWidget* pageParent = reinterpret_cast<QWidget*>(1);
    RegisterStandIn(kAboutDialog, &aboutParent);
    RegisterStandIn(kGeneralSettingsDialog, &pageParent);
    ScriptedDialogRunner runner;
    QWidget* menuSeen = nullptr;
    // The steps nest. Each tap that opens a dialog waits until that dialog's own step is over, so
    // About is closed before Settings is tapped, and the settings menu before Navigate.
    runner.Then([&](QDialog& d) {
        menuSeen = &d;
        Tap(&d, kRecordedPoisButton);  // not built: opens nothing
        Tap(&d, kAboutButton);
        Tap(&d, kSettingsButton);
        Tap(&d, kNavigateButton);
    });
    runner.Then([](QDialog& d) { d.done(1); });  // About
    runner.Then([](QDialog& d) {                 // settings menu
        Tap(&d, kOverlaySettingsButton);         // not built
        Tap(&d, kGeneralSettingsButton);
        Tap(&d, kSettingsBackButton);
    });
    runner.Then([](QDialog& d) { d.done(1); });  // General settings
    EXPECT_EQ(RunMainMenu(kMenuFromStartUp), 1);
    EXPECT_EQ(runner.Shown(), (std::vector<QString>{"202", "103", "120", "122"}));
    EXPECT_EQ(aboutParent, menuSeen) << "About is owned by the menu";
    EXPECT_EQ(pageParent, nullptr) << "settings pages have no parent";
    // Zero here means no dialog opened without a step waiting for it.
    EXPECT_EQ(runner.Unscripted(), 0);
}

TEST_F(MenusTest, DialogsTheLanguageModuleLacksAreNotTakenFromTheOwnResources) {
    // The module has one translated string and the template of dialog 119, and nothing else, so
    // strings and dialogs can be seen to behave differently: a missing string falls back to
    // English, a missing dialog stays closed.
    files_.PutProgramFile("Kerbsentry_NL.lng", "[strings]\n194=Navigeren\n[dialog 119]\n");
    ReleaseLanguageModule();
    ASSERT_EQ(LoadLanguageModule(kLanguageDutch, OwnTextModule()), 1);
    RegisterStandIn(kAboutDialog);
    RegisterStandIn(kRecordedPoisDialog);
    ScriptedDialogRunner runner;
    runner.Then([](QDialog& d) {
        EXPECT_EQ(TextOf(&d, kNavigateButton), u"Navigeren");
        EXPECT_EQ(TextOf(&d, kSettingsButton), u"Settings") << "English behind the module";
        Tap(&d, kAboutButton);         // the module has no template 103: nothing opens
        Tap(&d, kRecordedPoisButton);  // it has 119
        Tap(&d, kNavigateButton);
    });
    runner.Then([](QDialog& d) { d.done(1); });
    EXPECT_EQ(RunMainMenu(kMenuFromStartUp), 1);
    EXPECT_EQ(runner.Shown(), (std::vector<QString>{"202", "119"}));
}

// One address drives both menus in opposite directions: it enables Synchronize and disables the
// page of synchronization settings.
TEST_F(MenusTest, EnableRulesFollowTheEMailAddress) {
    MainMenu menu(kMenuFromStartUp);
    SettingsMenu settings(&menu);
    EXPECT_FALSE(Button(&menu, kSynchronizeButton)->isEnabled());
    EXPECT_TRUE(Button(&settings, kSynchronizationSettingsButton)->isEnabled());
    CopyCut(AppSettings().EMailAddress, u"driver@example.org");
    // Menus already open learn of a changed setting through this message, on which they work out
    // their enabled buttons again.
    SendPrivateMessage(&menu, kReloadMessage);
    SendPrivateMessage(&settings, kReloadMessage);
    EXPECT_TRUE(Button(&menu, kSynchronizeButton)->isEnabled());
    EXPECT_FALSE(Button(&settings, kSynchronizationSettingsButton)->isEnabled());
}

TEST_F(MenusTest, LanguageChangeReloadsBothMenus) {
    // The literal is split after \xbc because a hex escape takes in all hex digits that follow,
    // and the c of "ck" is one. The two bytes are the letter u with umlaut in UTF-8.
    files_.PutProgramFile("Kerbsentry_D.lng",
                          "[strings]\n194=Navigieren\n136=Zur\xc3\xbc"
                          "ck\n199=Allgemein\n"
                          "[dialog 145]\ncaption=Sprache\n");
    // The page is given a name but no title, so the title read below must have been set by the
    // code that opens it.
    RegisterDialogFactory(kInternationalSettingsDialog, [](QWidget* parent) {
        auto page = std::make_unique<QDialog>(parent);
        page->setObjectName("145");
        return page;
    });
    ScriptedDialogRunner runner;
    std::u16string mainAfter, backAfter, settingsAfter;
    runner.Then([](QDialog& d) { Tap(&d, kSettingsButton); });
    // The tap returns after the page has switched the language and closed. The labels are read
    // then, in this menu and in the main menu behind it, which is its parent.
    runner.Then([&](QDialog& d) {
        Tap(&d, kInternationalSettingsButton);
        settingsAfter = TextOf(&d, kGeneralSettingsButton);
        mainAfter = TextOf(d.parentWidget(), kNavigateButton);
        backAfter = TextOf(d.parentWidget(), kExitButton);
        Tap(&d, kSettingsBackButton);
    });
    QString pageCaption;
    // The title is read before the switch, so it is still the English one and not the "Sprache" of
    // the German module.
    runner.Then([&](QDialog& d) {
        pageCaption = d.windowTitle();
        AppSettings().Language = kLanguageGerman;
        ReleaseLanguageModule();
        LoadLanguageModule(kLanguageGerman, OwnTextModule());
        d.done(1);
    });
    // Run in reopened mode so that the last button is Back. The reload must keep that mode and not
    // fall back to Exit.
    RunMainMenu(kMenuFromSecondCopy);
    EXPECT_EQ(pageCaption, "International settings") << "texts of the module then in use";
    EXPECT_EQ(settingsAfter, u"Allgemein");
    EXPECT_EQ(mainAfter, u"Navigieren");
    EXPECT_EQ(backAfter, u"Zur\u00fcck") << "still Back in reopened mode";
}

TEST_F(MenusTest, HeaderAndVersionTextArePainted) {
    MainMenu menu(kMenuFromStartUp);
    // The client area is grabbed without the title strip, so y = 0 is the top of the header. The
    // fixed format makes the pixel values comparable.
    const QImage image = menu.Client()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // With this variable set, the whole menu is also saved to the file it names, for a look by
    // eye. It does not change the checks.
    if (const char* dump = std::getenv("KERBSENTRY_DUMP_MENU")) {
        menu.grab().save(dump);
    }
    // The test header is 240 x 34, so 2,2 and 230,30 lie on it and 2,40 lies below.
    EXPECT_EQ(image.pixelColor(2, 2), kHeaderColour);
    EXPECT_EQ(image.pixelColor(230, 30), kHeaderColour);
    EXPECT_EQ(image.pixelColor(2, 40), QColor(255, 255, 255)) << "below the header";
    int white = 0;
    for (int y = 9; y < 25; ++y) {
        for (int x = 138; x < 200; ++x) {
            // The header's red is 10, so red above 150 can come only from the light text drawn
            // over it.
            white += image.pixelColor(x, y).red() > 150 ? 1 : 0;  // anti-aliased white
        }
    }
    EXPECT_GT(white, 5) << "the version text";
    // The text starts at 138. A row of pixels before it must be plain header, which fails if the
    // text is drawn further left.
    for (int x = 100; x < 138; ++x) {
        ASSERT_EQ(image.pixelColor(x, 15), kHeaderColour) << "nothing left of the text at " << x;
    }
    // The version that --version prints ends where its text ends: the service's four-part
    // form would reach two characters further.
    int right = 0;
    // Finds the rightmost light pixel in the text's area. With no text it stays 0 and the last
    // check fails.
    for (int y = 9; y < 25; ++y) {
        for (int x = 138; x < 200; ++x) {
            right = image.pixelColor(x, y).red() > 150 ? std::max(right, x) : right;
        }
    }
    // Measured in the client's font at 11 pixels, so that the computed end can be compared with
    // the painted one.
    QFont font = menu.Client()->font();
    font.setPixelSize(11);
    const int end = 138 + QFontMetrics(font).horizontalAdvance(KERBSENTRY_VERSION_TEXT);
    // Two pixels of play allow for the space at the edge of the last letter and for smoothing. A
    // text 40 pixels wide would end at 178, and the last light pixel could lie from 176 to 180.
    EXPECT_NEAR(right, end, 2) << "the version text is " << KERBSENTRY_VERSION_TEXT;
}

}  // namespace
}  // namespace ks
