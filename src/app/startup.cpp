/*
 * Brings the program up, hands over to a copy that already runs, and takes everything down again.
 * StartUp tries the instance lock and looks for another copy's window; if this copy goes on,
 * StartUpAlone loads the settings, shows the start menu, connects the navigator, makes the main
 * window and starts the timers. RunProgram then runs the event loop, and the main window reaches
 * ShutDown through its work callbacks. The stages share the objects below, and SetProgramParts has
 * to be called before StartUp for the parts to take effect.
 */
#include "app/startup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/app_language.h"
#include "app/disclaimer.h"
#include "app/file_chooser.h"
#include "app/instance_lock.h"
#include "app/main_window.h"
#include "app/menus.h"
#include "app/navigator_wait.h"
#include "app/settings_dialogs.h"
#include "data/language_module.h"
#include "data/string_table.h"
#include "data/text_ids.h"
#include "detect/poi_set.h"
#include "navlink/nav_presence.h"
#include "navlink/nav_requests.h"
#include "platform/dialog_count.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/ui/bold_font.h"
#include "platform/ui/dialog_runner.h"
#include "platform/ui/touch_style.h"
#include "platform/window_system.h"
#include "ui/app_state.h"
#include "ui/app_trace.h"
#include "ui/pic_button.h"

namespace ks {
namespace {

ProgramParts g_parts;
// Empty until StartUp fills it. It serves as the key for finding another copy's window as well as
// the title of this one's.
char16_t g_title[kWindowTitleChars + 1] = {};
std::unique_ptr<MainWindow> g_window;
std::unique_ptr<NavigatorWait> g_navigatorWait;
std::unique_ptr<WarningWindows> g_warningWindows;
bool g_hotKeyRegistered = false;
InstanceLock g_instanceLock;

// Stands where a tap on the tray icon carries kTrayIconId, so the two messages differ only in this
// value.
constexpr std::uint32_t kSecondCopyParameter = 9999;
// How long a second copy looks for the main window of a copy that holds the lock.
constexpr std::chrono::milliseconds kHandOverWait{2000};
// With a wait of 2000 ms this allows about 20 further lookups.
constexpr std::chrono::milliseconds kHandOverPoll{100};

// A part that was not supplied is skipped, so the program can start with only some of them set.
void Call(const std::function<void()>& f) {
    if (f) {
        f();
    }
}
void Call(const std::function<void(Settings&)>& f) {
    if (f) {
        f(AppSettings());
    }
}

// Sets the cursor both in Qt and in the window system. Qt stacks override cursors, so each call
// needs one RestoreCursor, which takes the shape returned here.
CursorShape ShowWaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    return CurrentWindowSystem().SetCursor(CursorShape::kWait);
}

void RestoreCursor(CursorShape previous) {
    CurrentWindowSystem().SetCursor(previous);
    QApplication::restoreOverrideCursor();
}

void Warn(const char16_t* text) {
    ShowMessageBox(0, text, g_title, kMbOk | kMbIconWarning);
}

int ShowDisclaimer(const StartOptions& options) {
    if (!options.acceptDisclaimer) {
        return RunDisclaimer();
    }
    // The dialog still runs, but a script answers it: the box is ticked first and then OK is sent.
    // The runner is a local and so lives until RunDisclaimer has returned.
    ScriptedDialogRunner runner;
    runner.Then([](QDialog& dialog) {
        if (auto* accept = dialog.findChild<QAbstractButton*>(QString::number(kAcceptCheckBox))) {
            accept->setChecked(true);
        }
        static_cast<DeviceDialog&>(dialog).SendCommand(kIdOkCommand);
    });
    return RunDisclaimer();
}

int ShowStartMenu(const StartOptions& options) {
    if (!options.navigateAtOnce) {
        return RunMainMenu(kMenuFromStartUp);
    }
    // The same method as for the disclaimer: the menu opens and the script presses Navigate, so
    // the caller gets its result in the usual way.
    ScriptedDialogRunner runner;
    runner.Then(
        [](QDialog& dialog) { static_cast<DeviceDialog&>(dialog).SendCommand(kNavigateButton); });
    return RunMainMenu(kMenuFromStartUp);
}

void DestroyWarningWindows() {
    // Works through the current set, so it has to run before ShutDown clears that pointer.
    WarningWindows& windows = CurrentWarningWindows();
    windows.Destroy(WarningWindow::kProgress);
    windows.Destroy(WarningWindow::kInfo);
    windows.Destroy(WarningWindow::kSection);
}

}  // namespace

void SetProgramParts(ProgramParts parts) {
    g_parts = std::move(parts);
}

const char16_t* MainWindowTitle() {
    return g_title;
}

namespace {

WindowHandle RunningCopysWindow() {
    return CurrentWindowSystem().FindTopLevelWindow(std::u16string_view(g_title),
                                                    std::u16string_view(g_title));
}

// Another copy runs: it is told to show its menu, and this one ends without showing anything.
// When another copy holds the lock but has no main window yet (it is loading, or shows its
// start menu), this one waits a little for the window and ends either way.
bool HandedToRunningCopy(bool otherHoldsTheLock) {
    // Looked up even when the lock was free: a copy started without a lock file can be found only
    // by its window.
    WindowHandle other = RunningCopysWindow();
    if (other == 0 && otherHoldsTheLock) {
        const auto giveUp = std::chrono::steady_clock::now() + kHandOverWait;
        while (other == 0 && std::chrono::steady_clock::now() < giveUp) {
            // Sleeps before looking, because the lookup just made found nothing.
            std::this_thread::sleep_for(kHandOverPoll);
            other = RunningCopysWindow();
        }
        if (other == 0) {
            TraceStep("another copy starting");
            // No message could be posted, yet this copy still ends, because the lock shows that
            // another one is under way.
            return true;
        }
    }
    if (other == 0) {
        return false;
    }
    CurrentWindowSystem().PostPrivateMessage(PrivateMessage{
        other, kTrayMessage, kSecondCopyParameter, static_cast<std::uint32_t>(kLeftButtonUp)});
    TraceStep("second copy");
    return true;
}

void LoadStartSettings(const StartOptions& options) {
    Settings& settings = AppSettings();
    settings.Countries = nullptr;
    settings.TypeCategories = nullptr;
    settings.Types = nullptr;
    // Asked before the settings are loaded; on a first start the language of the environment then
    // replaces the loaded one.
    const bool firstStart = !LanguageStored();
    LoadSettings(settings);
    SetNavigatorWindowNames(FieldView(settings.NavigatorWindowClass),
                            FieldView(settings.NavigatorWindowTitle));
    if (firstStart) {
        settings.Language = LanguageOfEnvironment();
    }
    // Given the address of the shared settings after the language is decided, so the part sees the
    // final value.
    if (g_parts.attachSettings) {
        g_parts.attachSettings(&settings);
    }
    TraceStep("settings");

    // The disclaimer speaks the driver's language, so the module comes first.
    ApplyLanguage(settings.Language);
    if (settings.DisclaimerRead == 0) {
        TraceStep("disclaimer");
        ShowDisclaimer(options);
    }
}

// Classes, font, texts, catalogue and POI set, behind the wait cursor.
void PrepareToRun() {
    const CursorShape cursor = ShowWaitCursor();
    // The class and the dialog factories must be there before the start menu opens, since picture
    // buttons cannot be created without the class.
    RegisterPicButtonClass();
    RegisterSettingsDialogs();
    CreateBoldFont();
    ApplyLanguage(AppSettings().Language);
    TraceStep("language");
    Call(g_parts.loadCatalogue);
    TraceStep("catalogue");
    Call(g_parts.rebuildPoiSet);
    TraceEvent("startup", ",\"step\":\"poi set\",\"pois\":" + std::to_string(PoiCount()));
    ClearFileCalls();
    RestoreCursor(cursor);
}

// The start menu was left without Navigate: what PrepareToRun took is given back.
void ReleaseAfterStartMenu() {
    // Only the early stages have run here: there is no main window, timer, tray icon or navigator
    // connection to undo, which is why this is shorter than ShutDown.
    DeleteBoldFont();
    Call(g_parts.freeCatalogue);
    ReleaseLanguageModule();
    UnregisterPicButtonClass();
    UnregisterSettingsDialogs();
    ReleaseFileChooser();
    TraceStep("exit");
}

// The callbacks read g_parts when they are called, not when the window is made, and missing parts
// are skipped.
MainWindowWork MainWindowParts() {
    MainWindowWork work;
    work.refreshCandidates = [] { Call(g_parts.refreshCandidates); };
    work.mapCheck = [] { Call(g_parts.mapCheck); };
    work.detectionTick = [] { Call(g_parts.detectionTick); };
    work.hotKey = [] {
        // A supplied recorder replaces RecordingGate completely; the gate runs only when there is
        // none.
        if (g_parts.recordPoi) {
            g_parts.recordPoi();
        } else {
            RecordingGate();
        }
    };
    work.bringNavigatorToForeground = [] { return NavBringToForeground(); };
    work.shutDown = [] { ShutDown(); };
    return work;
}

// False when the window could not be made.
bool CreateMainWindow() {
    g_window = std::make_unique<MainWindow>(QString::fromUtf16(g_title), MainWindowParts());
    // A zero handle means that the window was not made. The pointer is cleared, and StartRunning,
    // which uses it without a test, is not reached.
    if (g_window->Handle() == 0) {
        g_window.reset();
        return false;
    }
    // The window is looked up at the time of the call, so a request that comes when there is no
    // window does nothing.
    if (g_parts.setEndProgramHandler) {
        g_parts.setEndProgramHandler([] {
            if (MainWindow* window = TheMainWindow()) {
                window->Destroy();
            }
        });
    }
    TraceStep("main window");
    return true;
}

// Warning windows, tray icon, the navigator in front, then the timers.
void StartRunning() {
    if (g_parts.makeWarningWindows) {
        // g_warningWindows owns the set and the current pointer only borrows it, so the pointer
        // has to be cleared before the set is destroyed.
        g_warningWindows = g_parts.makeWarningWindows();
        SetCurrentWarningWindows(g_warningWindows.get());
    }
    g_window->AddTrayIcon();

    // A tap on the waiting box posts the same message as a tap on the tray icon, so both take one
    // path to the menu.
    g_navigatorWait = std::make_unique<NavigatorWait>(
        [] { return IsNavigatorPresent() != 0; },
        [] {
            if (MainWindow* window = TheMainWindow()) {
                PostPrivateMessage(window, kTrayMessage, kTrayIconId, kLeftButtonUp);
            }
        });
    // Shows nothing if the navigator already runs; otherwise the box hides itself once its own
    // timer finds the navigator.
    g_navigatorWait->Begin();
    const CursorShape before = ShowWaitCursor();
    // Without the navigator in front the program still runs: each detection tick asks again and
    // stands down while it does not answer.
    static_cast<void>(EnsureNavigatorRunning());
    static_cast<void>(NavBringToForeground());
    RestoreCursor(before);
    TraceStep("navigator");

    // Started last, when the warning windows, the tray icon and the navigator request are in place
    // for the ticks to work with.
    g_window->Timer(kCandidateTimerId).start(static_cast<int>(kCandidateRefreshPeriodMs));
    g_window->Timer(kMapCheckTimerId).start(static_cast<int>(kMapCheckPeriodMs));
    ArmDetection();
    TraceStep("running");
}

int StartUpAlone(const StartOptions& options) {
    // Tried before anything else is loaded, so a failure here can return without giving anything
    // back.
    if (LoadFileChooser() == 0) {
        TraceStep("no file chooser");
        // Which data folder was searched is what the user needs to mend it.
        const std::string place = FileChooserLibraryPlace();
        std::fprintf(stderr, "%s: %s\n", Utf16ToUtf8(kFileChooserMissing).c_str(), place.c_str());
        // The console gets the message in UTF-8, the box in UTF-16. The joined text is a temporary
        // that lives until Warn returns, so its c_str() may be passed on.
        Warn((std::u16string(kFileChooserMissing) + u"\n\n" + kFileChooserLookedIn +
              Utf8ToUtf16(place))
                 .c_str());
        return 0;
    }
    FillSharedVersionText();
    LoadStartSettings(options);
    PrepareToRun();

    TraceStep("main menu");
    const int menu = ShowStartMenu(options);
    TraceEvent("menu closed", ",\"result\":" + std::to_string(menu));
    // Only a positive result means Navigate; zero and negative results both end the program.
    if (menu <= 0) {
        ReleaseAfterStartMenu();
        return 0;
    }
    if (ConnectNavigator() == 0) {
        Warn(kNavigatorInaccessible);
        return 0;
    }
    TraceStep("connected");
    if (!CreateMainWindow()) {
        return 0;
    }
    StartRunning();
    return 1;
}

}  // namespace

int StartUp(const StartOptions& options) {
    InstallTouchStyle();
    // The program's own string 1 names the main window's class and its title alike.
    const char16_t* own = EnglishText(kTextProgramName);
    // Has to be set before HandedToRunningCopy, which searches by it. The literal stands in when
    // the string table has no text.
    CopyCut(g_title, own != nullptr ? own : u"Kerbsentry");
    TraceStep("begin");

    // Taken before the lookup: of two copies started at once, only one can hold it.
    const bool otherHoldsTheLock =
        !options.instanceLockFile.empty() &&
        g_instanceLock.Take(options.instanceLockFile) == InstanceLockResult::kHeldByOther;
    // Without a lock file name the lock is not tried, and only the window lookup can reveal
    // another copy.
    if (HandedToRunningCopy(otherHoldsTheLock)) {
        // This copy may hold the lock itself when the other one was started without it.
        g_instanceLock.Release();
        return 0;
    }
    const int started = StartUpAlone(options);
    // After a successful start the lock stays held until ShutDown.
    if (started == 0) {
        g_instanceLock.Release();
    }
    return started;
}

int RunProgram(const StartOptions& options) {
    if (StartUp(options) == 0) {
        return 0;
    }
    const int code = QApplication::exec();
    // ShutDown has already let go of the pointer, which makes this a no-op; if the loop ended
    // without ShutDown, the window is deleted here.
    g_window.reset();
    return code;
}

void ArmDetection() {
    const Settings& settings = AppSettings();
    // A key value of 0 means no hot key. A failed registration is only traced, and detection
    // starts all the same.
    if (settings.RecordingHotkey != 0) {
        const HotKeyResult result = CurrentWindowSystem().RegisterHotKey(
            kHotKeyId, kModWin, static_cast<unsigned>(settings.RecordingHotkey));
        g_hotKeyRegistered = result == HotKeyResult::kRegistered;
        TraceEvent("hotkey registered",
                   ",\"key\":" + std::to_string(settings.RecordingHotkey) + ",\"result\":\"" +
                       (result == HotKeyResult::kRegistered    ? "registered"
                        : result == HotKeyResult::kHeldByOther ? "held by another program"
                                                               : "failed") +
                       "\"");
    }
    // An interval below kShortestTimerMs is raised to it; a QTimer set to 0 would fire on every
    // turn of the event loop.
    if (MainWindow* window = TheMainWindow()) {
        window->Timer(kDetectionTimerId)
            .start(std::max(kShortestTimerMs, settings.DetectionInterval));
    }
}

void DisarmDetection() {
    if (MainWindow* window = TheMainWindow()) {
        window->Timer(kDetectionTimerId).stop();
    }
    // Tests the current setting, so disarm before changing RecordingHotkey and arm again
    // afterwards; otherwise the test no longer speaks of the key that was registered.
    if (AppSettings().RecordingHotkey != 0) {
        CurrentWindowSystem().UnregisterHotKey(kHotKeyId);
        g_hotKeyRegistered = false;
    }
}

void ShutDown() {
    TraceStep("shutdown");
    MainWindow* window = TheMainWindow();
    // The window's timers stop before the catalogue and POI set are freed, so no tick runs on
    // released data. The window may be null, so it is tested at each use.
    if (window != nullptr) {
        window->Timer(kCandidateTimerId).stop();
        window->Timer(kMapCheckTimerId).stop();
    }
    ReleaseFileChooser();
    DisarmDetection();
    Call(g_parts.freeCatalogue);
    ReleaseLanguageModule();
    Call(g_parts.freePoiSet);
    UnregisterPicButtonClass();
    UnregisterSettingsDialogs();
    DestroyWarningWindows();
    g_navigatorWait.reset();
    // The warning windows hold the progress bitmap and the cached type images.
    SetCurrentWarningWindows(nullptr);
    g_warningWindows.reset();
    DeleteBoldFont();
    DisconnectNavigator();
    if (window != nullptr) {
        window->RemoveTrayIcon();
    }
    if (g_parts.setEndProgramHandler) {
        // An empty handler replaces the one from CreateMainWindow, so later end requests no longer
        // reach this code.
        g_parts.setEndProgramHandler({});
    }
    // The widget goes with the next turn of the loop; forget it here without deleting.
    static_cast<void>(g_window.release());
    // Released near the end, so a copy started during the shutdown still finds the lock held and
    // does not load beside this one.
    g_instanceLock.Release();
    TraceStep("done");
}

// Returns 1 only when no dialog is open, the navigator is present and it gave a position; any
// other case returns 0 without a beep.
int RecordingGate() {
    if (OpenDialogCount() != 0) {
        return 0;
    }
    if (IsNavigatorPresent() == 0) {
        return 0;
    }
    // Starts negative, so a call that reports success but leaves the status untouched is still
    // refused.
    std::int32_t status = -1;
    NavPosition position{};
    if (NavGetCurrentPosition(status, position) != 0 || status < 0) {
        return 0;
    }
    QApplication::beep();
    TraceEvent("recording",
               ",\"x\":" + std::to_string(position.x) + ",\"y\":" + std::to_string(position.y));
    return 1;
}

}  // namespace ks
