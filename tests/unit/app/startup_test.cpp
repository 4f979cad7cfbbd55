/*
 * Runs StartUp from end to end against a fake window system, a scripted navigator and program
 * parts that only log their calls. StartUp returns 0 when this copy has ended and 1 when it leaves
 * the main window running; a test then goes on with TheMainWindow(). Dialogs open inside StartUp,
 * so their answers are queued with runner_.Then beforehand and used up in the order in which the
 * dialogs appear. Settings, parts, navigator channel and language module are shared by the whole
 * process, which is why the fixture resets them around each test. Smaller tests check the instance
 * lock, the locale names and the version text on their own.
 */
#include "app/startup.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_language.h"
#include "app/disclaimer.h"
#include "app/file_chooser.h"
#include "app/instance_lock.h"
#include "app/main_window.h"
#include "app/menus.h"
#include "data/language_module.h"
#include "detect/recording_warning_windows.h"
#include "navlink/nav_presence.h"
#include "navlink/scripted_navigator.h"
#include "platform/dialog_count.h"
#include "platform/fake_window_system.h"
#include "platform/registry.h"
#include "platform/ui/device_dialog.h"
#include "platform/ui/dialog_runner.h"
#include "support/app_fixture.h"
#include "support/recording_message_boxes.h"
#include "ui/app_state.h"
#include "ui/pic_button.h"

namespace ks {
namespace {

// SetUp puts this file into the exchange folder before each test. Whether it is still there tells
// when the folder was emptied: it must outlive the building of the POI set and be gone after the
// program has ended.
constexpr char16_t kLeftOver[] = u"\\TomTom\\SdkFileCalls\\TTNKS-old.call";

// The cast is not checked at run time, so this may only be given dialogs that really are
// DeviceDialog objects. The scripts receive them as plain QDialog references.
void Command(QDialog& dialog, int id) {
    static_cast<DeviceDialog&>(dialog).SendCommand(id);
}

// The box is found by its object name, the control number as text. findChild returns null when no
// such check box exists, so this fits the disclaimer only. The tick is set before OK is sent,
// because the command is handled with the state the box has at that moment.
void AcceptDisclaimer(QDialog& dialog) {
    dialog.findChild<QCheckBox*>("1029")->setChecked(true);
    Command(dialog, kIdOkCommand);
}

// Every part handed to the program writes a line to calls_, so one vector shows both what was
// called and in which order. The lambdas hold a pointer to the fixture; they must be replaced
// before the fixture goes away, which TearDown does.
class StartUpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A desktop with a tray: the menu of a second start then offers Back.
        SetTrayAvailableQuery([] { return true; });
        // GTEST_SKIP leaves SetUp at once, yet TearDown still runs. It therefore has to cope with
        // parts that were never installed and a window that was never made.
        if (!files_.InstallChooser()) {
            GTEST_SKIP() << "the chooser library is not built";
        }
        AppSettings() = Settings{};
        files_.PutIcon(kTrayIconResource);
        ProgramParts parts;
        parts.loadCatalogue = [this](Settings&) { calls_.push_back("load catalogue"); };
        parts.freeCatalogue = [this](Settings&) { calls_.push_back("free catalogue"); };
        parts.rebuildPoiSet = [this] {
            calls_.push_back("rebuild poi set");
            // Sampled inside the call: once StartUp has returned the file is gone, and nothing
            // would show whether it went before or after the POI set was built.
            leftOverAtRebuild_ = files_.Root().Exists(kLeftOver);
        };
        parts.freePoiSet = [this] { calls_.push_back("free poi set"); };
        parts.attachSettings = [this](Settings* s) {
            // One callback serves both directions, and a null pointer means detach. The log gives
            // the two cases different names so that a list of calls can tell them apart.
            calls_.push_back(s != nullptr ? "attach settings" : "detach settings");
        };
        parts.recordPoi = [this] { calls_.push_back("record"); };
        // Each request gets a new recorder. Of its events only the destroy calls are kept, in the
        // order they arrive, since NavigateLeavesTheProgramRunningInTheBackground compares that
        // order at the end.
        parts.makeWarningWindows = [this]() -> std::unique_ptr<WarningWindows> {
            auto windows = std::make_unique<RecordingWarningWindows>();
            windows->SetListener([this](const RecordingWarningWindows::Event& e) {
                if (e.call == RecordingWarningWindows::Call::kDestroy) {
                    destroyed_.push_back(e.window);
                }
            });
            return windows;
        };
        SetProgramParts(parts);
        files_.Root().Put(kLeftOver, "stale");
    }
    // The window is destroyed first, while the logging parts, the scripted channel and the
    // settings are still in place, because its shutdown uses them. Only then are the shared pieces
    // reset one by one.
    void TearDown() override {
        SetTrayAvailableQuery(nullptr);
        if (MainWindow* window = TheMainWindow()) {
            window->Destroy();
        }
        QCoreApplication::processEvents();
        // processEvents called outside an event loop leaves deleteLater requests waiting, so they
        // are sent explicitly. Otherwise a window from this test could still exist in the next
        // one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetProgramParts({});
        ReleaseFileChooser();
        ReleaseLanguageModule();
        UnregisterPicButtonClass();
        ReplaceNavChannel(nullptr);
        CloseRegistry();
        AppSettings() = Settings{};
    }
    // Settings as a previous run left them.
    void Store(int disclaimerRead, int hotkey) {
        Settings s{};
        // Loads before it changes anything, so the fields not named here keep their stored or
        // default values when everything is written back.
        LoadSettings(s);
        s.DisclaimerRead = disclaimerRead;
        s.RecordingHotkey = hotkey;
        // Comes back as the interval of the detection timer, which shows that the running program
        // used the stored settings.
        s.DetectionInterval = 2000;
        SaveSettings(s);
    }
    // Puts up the navigator's windows and its channel together. Tests that need the program to go
    // on after the menu call it before StartUp; leaving it out is how
    // RecordingGateNeedsTheNavigatorAndNoDialog gets a device without a navigator.
    void Navigator() {
        nav_.ShowWindows(windows_);
        ReplaceNavChannel(nav_.MakeChannel());
    }

    test::AppFixture files_;
    FakeWindowSystem windows_;
    ScriptedNavigator nav_;
    test::RecordingMessageBoxes boxes_;
    ScriptedDialogRunner runner_;
    std::vector<std::string> calls_;
    // Written only by rebuildPoiSet. A false value means that the exchange folder had been emptied
    // before the POI set was built.
    bool leftOverAtRebuild_ = true;
    std::vector<WarningWindow> destroyed_;
};

TEST_F(StartUpTest, SecondCopyAsksTheFirstToShowItsMenuAndEnds) {
    const WindowHandle first = windows_.AddWindow(u"Kerbsentry", u"Kerbsentry");
    // The same first name with another title: this window must get no message, so one matching
    // name is not enough to be taken for the running copy.
    windows_.AddWindow(u"Kerbsentry", u"Other title");
    EXPECT_EQ(StartUp({}), 0);
    ASSERT_EQ(windows_.PostedMessages().size(), 1u);
    // The 9999 in third place is the value TrayAndSecondCopyMessages sends to a running window to
    // get the menu with Back. Both tests have to change together if it does.
    EXPECT_EQ(windows_.PostedMessages()[0], (PrivateMessage{first, 2025, 9999, 514}));
    EXPECT_TRUE(runner_.Shown().empty());
    EXPECT_TRUE(calls_.empty());
    EXPECT_FALSE(FileChooserLoaded());
}

// Two copies started at one moment: the main window comes only after the start menu, so the
// lookup alone lets both run. Whoever holds the lock runs; the other hands over or ends.
TEST_F(StartUpTest, ACopyThatFindsTheLockHeldEndsWithoutShowingAnything) {
    const std::string lockFile = InstanceLockFile(files_.Root().HostRoot());
    // A second lock object in the same process is refused just like one in another process, so the
    // test can play both copies by itself.
    InstanceLock other;
    ASSERT_EQ(other.Take(lockFile), InstanceLockResult::kTaken);
    StartOptions options;
    options.instanceLockFile = lockFile;
    options.acceptDisclaimer = true;

    EXPECT_EQ(StartUp(options), 0) << "the other copy has no window yet";
    EXPECT_TRUE(runner_.Shown().empty());
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(windows_.PostedMessages().empty());

    // The lock is still held by the other object; only the window is new. The result is 0 in both
    // runs, so the posted message is what tells handing over from ending silently.
    const WindowHandle first = windows_.AddWindow(u"Kerbsentry", u"Kerbsentry");
    EXPECT_EQ(StartUp(options), 0);
    ASSERT_EQ(windows_.PostedMessages().size(), 1u) << "its window found: handed over";
    EXPECT_EQ(windows_.PostedMessages()[0], (PrivateMessage{first, 2025, 9999, 514}));
    EXPECT_TRUE(calls_.empty());
}

// Checks the lock in three states with a second lock object: after Exit in the start menu, while
// the menu is open and while the program runs in the background.
TEST_F(StartUpTest, TheLockIsHeldWhileTheProgramRunsAndGivenUpWhenItEnds) {
    Store(1, 0);
    Navigator();
    const std::string lockFile = InstanceLockFile(files_.Root().HostRoot());
    StartOptions options;
    options.instanceLockFile = lockFile;
    InstanceLock probe;

    runner_.Then([](QDialog& menu) { Command(menu, kExitButton); });
    EXPECT_EQ(StartUp(options), 0);
    EXPECT_EQ(probe.Take(lockFile), InstanceLockResult::kTaken) << "left by Exit at the start";
    // The probe got the lock, so it must give it back. If it kept it, the next StartUp would find
    // the lock held and end before its menu.
    probe.Release();

    // The script runs while StartUp is still inside the menu, the one moment at which this state
    // can be seen. The local lock goes out of scope with the script.
    runner_.Then([&](QDialog& menu) {
        InstanceLock during;
        EXPECT_EQ(during.Take(lockFile), InstanceLockResult::kHeldByOther) << "in the start menu";
        Command(menu, kNavigateButton);
    });
    ASSERT_EQ(StartUp(options), 1);
    EXPECT_EQ(probe.Take(lockFile), InstanceLockResult::kHeldByOther) << "while running";
    // Returning 1 from StartUp does not give up the lock; the shutdown of the main window does.
    TheMainWindow()->Destroy();
    EXPECT_EQ(probe.Take(lockFile), InstanceLockResult::kTaken) << "after the shutdown";
}

TEST(InstanceLock, WithoutAFileToLockTheAnswerIsUnavailable) {
    InstanceLock lock;
    // The folder does not exist, so no lock file can be created in it. That answer differs from
    // kHeldByOther, which would claim that another copy is running.
    EXPECT_EQ(lock.Take("/nonexistent-folder/kerbsentry.lock"), InstanceLockResult::kUnavailable);
    EXPECT_FALSE(lock.Held());
}

TEST_F(StartUpTest, RefusesToRunWithoutTheChooserLibrary) {
    // SetUp has installed the library; taking the file away again leaves everything else as in a
    // normal start, so the box can only come from the missing library.
    std::filesystem::remove(files_.Root().Host(kFileChooserLibrary));
    // Announces the box and so has to come before StartUp, which shows it.
    boxes_.Expect();
    EXPECT_EQ(StartUp({}), 0);
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    // The box names the folder where the library was looked for.
    const std::string host = files_.Root().Host(kFileChooserLibrary);
    EXPECT_EQ(boxes_.Boxes()[0].text,
              u"The tGetFile library 'tGetFile.dll' is not available\n\nLooked for in: " +
                  Utf8ToUtf16(host));
    EXPECT_EQ(boxes_.Boxes()[0].caption, u"Kerbsentry");
    EXPECT_EQ(boxes_.Boxes()[0].flags, unsigned{kMbIconWarning});
    EXPECT_TRUE(runner_.Shown().empty());
    EXPECT_TRUE(calls_.empty());
}

TEST(LanguageOfLocale, TheModuleThatMatchesTheLocaleElseEnglish) {
    struct Case {
        const char* legend;
        const char* name;
        std::int32_t language;
    };
    // Region, encoding and modifier make no difference: "de_DE.UTF-8" and "de_CH" both give
    // German, and "it_IT@euro" gives Italian. The language code has to match as a whole, and
    // whatever is not listed falls back to English, the empty name included.
    const Case cases[] = {
        {"German of Germany", "de_DE.UTF-8", kLanguageGerman},
        {"German of Switzerland", "de_CH", kLanguageGerman},
        {"bare French", "fr", kLanguageFrench},
        {"Italian with a modifier", "it_IT@euro", kLanguageItalian},
        {"Dutch of Belgium", "nl_BE.UTF-8", kLanguageDutch},
        {"English", "en_GB.UTF-8", kLanguageEnglish},
        {"a language without a module", "es_ES.UTF-8", kLanguageEnglish},
        {"the C locale", "C.UTF-8", kLanguageEnglish},
        {"a longer code that starts alike", "nds_DE", kLanguageEnglish},
        {"empty", "", kLanguageEnglish},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(LanguageOfLocaleName(c.name), c.language);
    }
}

// The locale variables of the process for one test.
class LocaleScope {
  public:
    explicit LocaleScope(const char* lang) {
        // LC_ALL and LC_MESSAGES take precedence over LANG. Unless they are cleared too, the
        // settings of the machine that runs the tests would decide the language.
        for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* old = std::getenv(v);
            // The value is copied before the environment is changed, because the pointer from
            // getenv need not stay valid after that. An unset variable is kept as nullopt, which
            // is not the same as one set to an empty text.
            saved_.emplace_back(v, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            unsetenv(v);
        }
        setenv("LANG", lang, 1);
    }
    // A variable that was unset before is removed again instead of being set to an empty text, so
    // later tests find the environment as it was.
    ~LocaleScope() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(StartUpTest, FirstStartSpeaksTheLanguageOfTheLocaleFromTheDisclaimerOn) {
    // Only the two texts this test looks at are translated: string 154, which the Exit button
    // shows, and the caption of dialog 136, the disclaimer.
    files_.PutProgramFile("Kerbsentry_FR.lng",
                          "[strings]\n154=Quitter\n[dialog 136]\ncaption=Avertissement\n");
    LocaleScope french("fr_FR.UTF-8");
    QString disclaimerCaption;
    std::u16string exitText;
    // The texts are copied inside the scripts because the dialogs can be relied on only while they
    // are being shown.
    runner_.Then([&](QDialog& d) {
        disclaimerCaption = d.windowTitle();
        AcceptDisclaimer(d);
    });
    runner_.Then([&](QDialog& menu) {
        exitText = menu.findChild<PicButton*>(QString::number(kExitButton))->Text();
        Command(menu, kExitButton);
    });
    EXPECT_EQ(StartUp({}), 0);
    EXPECT_EQ(disclaimerCaption, "Avertissement");
    EXPECT_EQ(exitText, u"Quitter");
    EXPECT_EQ(AppSettings().Language, kLanguageFrench);
    Settings stored{};
    LoadSettings(stored);

    // A language chosen and stored wins over the locale.
    stored.Language = kLanguageEnglish;
    SaveSettings(stored);
    // With the settings in memory cleared, the second start can know the language only from the
    // store. One script is enough this time, since the first run also stored that the disclaimer
    // was accepted.
    AppSettings() = Settings{};
    runner_.Then([&](QDialog& menu) {
        exitText = menu.findChild<PicButton*>(QString::number(kExitButton))->Text();
        Command(menu, kExitButton);
    });
    EXPECT_EQ(StartUp({}), 0);
    EXPECT_EQ(exitText, u"Exit");
}

TEST_F(StartUpTest, FirstStartShowsTheDisclaimerThenTheMenuAndExitFreesEverything) {
    runner_.Then(AcceptDisclaimer);
    runner_.Then([](QDialog& menu) { Command(menu, kExitButton); });
    EXPECT_EQ(StartUp({}), 0);
    EXPECT_EQ(runner_.Shown(), (std::vector<QString>{"136", "202"}));
    // The list is compared as a whole, so an extra, missing or moved call fails the test. Settings
    // are attached before the catalogue is loaded, and the POI set is built after it.
    EXPECT_EQ(calls_, (std::vector<std::string>{"attach settings", "load catalogue",
                                                "rebuild poi set", "free catalogue"}));
    EXPECT_FALSE(files_.Root().Exists(kLeftOver)) << "exchange folder emptied";
    EXPECT_TRUE(leftOverAtRebuild_) << "after the POI set was built";
    EXPECT_FALSE(IsPicButtonClassRegistered());
    EXPECT_FALSE(FileChooserLoaded());
    EXPECT_EQ(TheMainWindow(), nullptr);
    EXPECT_EQ(OpenDialogCount(), 0);

    // Accepted once: the next start goes straight to the menu.
    AppSettings() = Settings{};
    runner_.Then([](QDialog& menu) { Command(menu, kExitButton); });
    EXPECT_EQ(StartUp({}), 0);
    EXPECT_EQ(runner_.Shown(), (std::vector<QString>{"136", "202", "202"}));
}

TEST_F(StartUpTest, NavigateLeavesTheProgramRunningInTheBackground) {
    // The second value is the recording button; anything but 0 makes the program register a hot
    // key. Compare WithoutARecordingButtonNoHotKeyIsTouched.
    Store(1, 195);
    Navigator();
    runner_.Then([](QDialog& menu) { Command(menu, kNavigateButton); });
    ASSERT_EQ(StartUp({}), 1);
    MainWindow* window = TheMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Kerbsentry");
    EXPECT_TRUE(window->HasTrayIcon());
    EXPECT_EQ(window->TrayIcon()->toolTip(), "Kerbsentry");
    EXPECT_TRUE(window->Timer(kCandidateTimerId).isActive());
    EXPECT_EQ(window->Timer(kCandidateTimerId).interval(), 30000);
    EXPECT_EQ(window->Timer(kMapCheckTimerId).interval(), 5000);
    EXPECT_TRUE(window->Timer(kDetectionTimerId).isActive());
    // This is the 2000 written by Store. The other intervals checked here are not set by the test.
    EXPECT_EQ(window->Timer(kDetectionTimerId).interval(), 2000);
    EXPECT_EQ(window->Timer(kRepaintTimerId).interval(), 250);
    ASSERT_EQ(windows_.HotKeys().count(kHotKeyId), 1u);
    EXPECT_TRUE(files_.Root().Exists(kRegistrationFile)) << "registered with the navigator";
    EXPECT_GE(nav_.ForegroundRequests(), 1);

    // The hot key reaches the recording.
    ASSERT_TRUE(windows_.PressHotKey(kHotKeyId));
    // The log is read only after both calls, so the check holds whether the recording is started
    // directly or through a queued message.
    window->Pump();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls_.back(), "record");

    // The detection cycle made the warning windows over the navigator.
    for (WarningWindow w :
         {WarningWindow::kProgress, WarningWindow::kSection, WarningWindow::kInfo}) {
        // The windows are made by hand, so that the shutdown below has all three to destroy.
        CurrentWarningWindows().Create(w, NavigatorWindow(), {});
    }

    // Exit from the tray-opened menu ends the program and releases everything.
    files_.Root().Put(kLeftOver, "stale");
    // Must be queued before the message is sent: the menu opens and is answered inside
    // SendPrivateMessage, and the program has ended when that returns.
    runner_.Then([](QDialog& menu) { Command(menu, kExitButton); });
    SendPrivateMessage(window, kTrayMessage, kTrayIconId, kLeftButtonUp);
    EXPECT_EQ(runner_.Shown().back(), "202");
    EXPECT_EQ(TheMainWindow(), nullptr);
    EXPECT_EQ(windows_.HotKeys().count(kHotKeyId), 0u) << "hot key released";
    EXPECT_FALSE(files_.Root().Exists(kLeftOver)) << "exchange folder emptied";
    EXPECT_EQ(NavChannel(), nullptr);
    // The window is still read although TheMainWindow() is already null. Its object must outlive
    // Destroy, and no events should be run before these checks, since they could delete it.
    EXPECT_FALSE(window->HasTrayIcon());
    EXPECT_EQ(calls_.back(), "free poi set");
    EXPECT_FALSE(window->Timer(kCandidateTimerId).isActive());
    EXPECT_FALSE(window->Timer(kDetectionTimerId).isActive());
    EXPECT_FALSE(window->Timer(kRepaintTimerId).isActive());
    // The order is part of the check and differs from the order of creation above, which was
    // progress, section, info.
    EXPECT_EQ(destroyed_,
              (std::vector<WarningWindow>{WarningWindow::kProgress, WarningWindow::kInfo,
                                          WarningWindow::kSection}));
    EXPECT_FALSE(CurrentWarningWindows().Exists(WarningWindow::kProgress)) << "set released";
}

TEST_F(StartUpTest, WithoutARecordingButtonNoHotKeyIsTouched) {
    Store(1, 0);
    Navigator();
    runner_.Then([](QDialog& menu) { Command(menu, kNavigateButton); });
    ASSERT_EQ(StartUp({}), 1);
    TheMainWindow()->Destroy();
    // Counts calls instead of looking at the registered keys: releasing a key that was never
    // registered would leave that set unchanged and go unnoticed.
    EXPECT_EQ(windows_.RegisterCalls(), 0);
    EXPECT_EQ(windows_.UnregisterCalls(), 0);
}

TEST_F(StartUpTest, TrayAndSecondCopyMessages) {
    Store(1, 0);
    Navigator();
    runner_.Then([](QDialog& menu) { Command(menu, kNavigateButton); });
    ASSERT_EQ(StartUp({}), 1);
    MainWindow* window = TheMainWindow();
    // StartUp has already shown the start menu, so the ignored messages are judged by this count
    // staying the same.
    const std::size_t shown = runner_.Shown().size();

    // Not a release of the left button, or a dialog is open: ignored.
    SendPrivateMessage(window, kTrayMessage, kTrayIconId, 513);
    {
        // Counts as an open dialog until the end of the block. The same message that would
        // normally open the menu is then ignored.
        OpenDialogScope somethingOpen;
        SendPrivateMessage(window, kTrayMessage, kTrayIconId, kLeftButtonUp);
    }
    EXPECT_EQ(runner_.Shown().size(), shown);

    // A second copy: the menu with Back, which keeps the program and brings the navigator up.
    const int foreground = nav_.ForegroundRequests();
    bool reopened = false;
    std::u16string last;
    runner_.Then([&](QDialog& menu) {
        reopened = ReopenedMenuFlag();
        last = menu.findChild<PicButton*>("1091")->Text();
        // The same command ends the program in the menu opened with kTrayIconId. Here, with 9999,
        // it works as Back and the window stays, so its effect depends on how the menu was opened.
        Command(menu, kExitButton);
    });
    SendPrivateMessage(window, kTrayMessage, 9999, kLeftButtonUp);
    EXPECT_TRUE(reopened);
    EXPECT_EQ(last, u"Back");
    EXPECT_EQ(TheMainWindow(), window) << "still running";
    EXPECT_EQ(nav_.ForegroundRequests(), foreground + 1);
}

TEST_F(StartUpTest, HeadlessOptionsAcceptTheDisclaimerAndNavigate) {
    Navigator();
    StartOptions options;
    // The two options stand for the user's answers to the two dialogs. No script is queued, and
    // Unscripted() staying 0 shows that no dialog waited for one.
    options.acceptDisclaimer = true;
    options.navigateAtOnce = true;
    ASSERT_EQ(StartUp(options), 1);
    EXPECT_EQ(AppSettings().DisclaimerRead, 1);
    EXPECT_EQ(runner_.Unscripted(), 0);
}

TEST_F(StartUpTest, RecordingGateNeedsTheNavigatorAndNoDialog) {
    EXPECT_EQ(RecordingGate(), 0) << "no navigator";
    Navigator();
    EXPECT_EQ(RecordingGate(), 1);
    {
        OpenDialogScope somethingOpen;
        EXPECT_EQ(RecordingGate(), 0);
    }
    // The dialog scope has ended by now, so the missing position is the only thing left that can
    // close the gate. Each condition is tried alone in this way.
    nav_.Model().positionStatus = -1;
    EXPECT_EQ(RecordingGate(), 0) << "no position";
}

TEST(VersionTextTest, FourPartsOfTheProductVersion) {
    struct Case {
        const char* version;
        std::u16string text;
    };
    // Missing parts are filled with zeros, so "1" becomes 1.0.0.0. A part that is empty, not a
    // number or as large as 70000, or a fifth part, makes the whole text empty; nothing is cut
    // down to fit.
    const Case cases[] = {
        {"5.0.2.0", u"5.0.2.0"}, {"5.0.2", u"5.0.2.0"}, {"1", u"1.0.0.0"}, {"", u""}, {"1.x", u""},
        {"70000.1", u""},        {"1.2.3.4.5", u""},    {"1..2", u""},
    };
    for (const Case& c : cases) {
        // Filled beforehand to show that refused input writes an empty text and does not just
        // leave the buffer alone.
        char16_t text[kVersionTextChars] = u"junk";
        FormatVersionText(c.version, text, kVersionTextChars);
        EXPECT_EQ(std::u16string(text), c.text) << c.version;
    }
    char16_t own[kVersionTextChars] = {};
    VersionText(own, kVersionTextChars);
    // The text changes with each build, so only its presence is checked.
    EXPECT_NE(own[0], 0) << "the build's version";
}

}  // namespace
}  // namespace ks
