#include "navlink/nav_presence.h"

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/device_fs.h"
#include "platform/process.h"
#include "platform/text.h"

namespace ks {
namespace {

std::unique_ptr<CallChannel> g_channel;
WindowHandle g_mainWindow = 0;
WindowHandle g_titleWindow = 0;
std::u16string g_programPath;
std::u16string g_windowClass(kNavigatorWindowClass);
std::u16string g_windowTitle(kNavigatorWindowTitle);

// The device's path limit: no program path, and so no folder worth searching, is longer.
constexpr std::size_t kMaxPathChars = 259;
constexpr std::size_t kMaxProgramFileChars = 1024;

constexpr std::u16string_view kNavigatorProgramNames[] = {
    u"TomTom Navigator.exe", u"GPS Navigation.exe", u"TomTom Mobile.exe"};

bool IsNavigatorProgramName(std::u16string_view name) {
    for (std::u16string_view candidate : kNavigatorProgramNames) {
        if (EqualsNoCase(name, candidate)) {
            return true;
        }
    }
    return false;
}

std::u16string WithBackslash(std::u16string folder) {
    if (folder.empty() || folder.back() != u'\\') {
        folder += u'\\';
    }
    return folder;
}

struct ProgramSearch {
    int exeFiles = 0;
    bool stopped = false;

    void Search(const std::u16string& folder) {
        const std::u16string prefix = WithBackslash(folder);
        for (const FindData& entry : Fs().Find(prefix + u"*.exe")) {
            if (entry.isDirectory) {
                continue;
            }
            ++exeFiles;
            if (!IsNavigatorProgramName(entry.name)) {
                continue;
            }
            std::u16string path = prefix + entry.name;
            if (path.size() > kMaxPathChars) {
                continue;
            }
            g_programPath = path;
            if (Fs().Attributes(path)) {
                stopped = true;
                return;
            }
        }
        for (const FindData& entry : Fs().Find(prefix + u"*.*")) {
            // A linked folder may lead back up the tree: whole-tree walks never follow one.
            if (!entry.isDirectory || entry.isLink) {
                continue;
            }
            std::u16string sub = prefix + entry.name;
            if (sub.size() + 1 >= kMaxPathChars) {
                continue;
            }
            Search(sub);
            if (stopped) {
                return;
            }
        }
    }
};

std::string RegistrationText(const std::string& programFolder) {
    std::string text;
    text += "Version|100|\r\n";
    text += "AppName|Kerbsentry.exe|\r\n";
    text += "AppPath|" + programFolder + "|\r\n";
    text += "AppbmpnFile|Kerbsentry.bmp|\r\n";
    text += "AppMainTitle|Kerbsentry|\r\n";
    text += "AppPort|2001|\r\n";
    text += "COMMAND|CMD||Kerbsentry.bmp|Kerbsentry|\r\n";
    return text;
}

// The first shown window that matches, else the first hidden one; 0 when none matches. A
// navigator may keep hidden helper windows of its main window's class.
template <typename Matches>
WindowHandle PreferShown(const std::vector<TopLevelWindow>& windows, Matches matches) {
    WindowHandle hidden = 0;
    for (const TopLevelWindow& w : windows) {
        if (!matches(w)) {
            continue;
        }
        if (w.visible) {
            return w.handle;
        }
        if (hidden == 0) {
            hidden = w.handle;
        }
    }
    return hidden;
}

// Polls for the navigator's main window; true when it appeared within the checks.
bool WaitForMainWindow() {
    int checks = 0;
    while (FindNavigatorMainWindow() != 0 && checks < kEnsureChecks) {
        SleepMs(kEnsurePollMs);
        ++checks;
    }
    return g_mainWindow != 0;
}

// The answer is not examined; one that has not come within the checks is abandoned rather
// than waited for, so starting the navigator is bounded by the two series of checks.
void TakeReplyIfItComes(CallChannel& channel, std::unique_ptr<CallTicket> ticket) {
    int ready = channel.IsReplyReady(*ticket);
    for (int checks = 0; ready == 0 && checks < kEnsureChecks; ++checks) {
        SleepMs(kEnsurePollMs);
        ready = channel.IsReplyReady(*ticket);
    }
    if (ready != 0) {
        channel.ReceiveReply(std::move(ticket));
    }
}

// False when the request could not be sent.
bool AskNavigatorToFront() {
    CallChannel* channel = NavChannel();
    if (channel == nullptr) {
        return false;
    }
    channel->BeginCall();
    std::unique_ptr<CallTicket> ticket =
        channel->AddField(kNavBringToForeground) ? channel->Send() : nullptr;
    if (!ticket) {
        return false;
    }
    TakeReplyIfItComes(*channel, std::move(ticket));
    return true;
}

// Starts the navigator and asks it to the front, then gives the front back to the window that
// had it before.
int StartNavigatorAndGiveBackFront(WindowSystem& ws, WindowHandle foreground) {
    if (FindNavigatorProgram() == 0 || StartNavigatorProgram() == 0 || !WaitForMainWindow()) {
        return -5;
    }
    if (!AskNavigatorToFront()) {
        return -1;
    }
    if (foreground != 0) {
        ws.SetForegroundWindow(foreground, true);
    }
    return g_mainWindow != 0 ? 0 : -5;
}

}  // namespace

CallChannel* NavChannel() {
    return g_channel.get();
}

std::unique_ptr<CallChannel> ReplaceNavChannel(std::unique_ptr<CallChannel> channel) {
    std::swap(g_channel, channel);
    return channel;
}

int ConnectNavigator() {
    if (!g_channel) {
        g_channel = FileCallChannel::Create(kOwnPartyName, kNavigatorPartyName);
    }
    RegisterWithNavigator();
    return g_channel ? 1 : 0;
}

void DisconnectNavigator() {
    g_channel.reset();
    ClearFileCalls();
}

void ClearFileCalls() {
    const std::u16string folder(kFixedFileCallsFolder);
    for (const FindData& entry : Fs().Find(folder + u"*.*")) {
        Fs().Delete(folder + entry.name);
    }
}

void RegisterWithNavigator() {
    std::u16string program = ProgramFilePath();
    if (program.size() > kMaxProgramFileChars) {
        program.resize(kMaxProgramFileChars);
    }
    std::size_t slash = program.rfind(u'\\');
    std::u16string folder = slash == std::u16string::npos ? u"" : program.substr(0, slash + 1);

    Fs().CreateDirectory(u"\\TomTom");
    Fs().CreateDirectory(u"\\TomTom\\SdkRegistry");
    // Replaced in one step, so the navigator never reads half a registration. Unchecked, as is
    // the icon: the connection does not depend on them.
    static_cast<void>(
        WriteWholeFileAtomically(kRegistrationFile, RegistrationText(Utf16ToCp1252(folder))));
    static_cast<void>(Fs().Copy(folder + u"Kerbsentry.bmp", kRegistrationBitmap, false));
}

void SetNavigatorWindowNames(std::u16string_view className, std::u16string_view title) {
    g_windowClass = className.empty() ? kNavigatorWindowClass : className;
    g_windowTitle = title.empty() ? kNavigatorWindowTitle : title;
    g_mainWindow = 0;
    g_titleWindow = 0;
}

int FindNavigatorMainWindow() {
    g_mainWindow =
        PreferShown(CurrentWindowSystem().TopLevelWindows(),
                    [](const TopLevelWindow& w) { return w.className == g_windowClass; });
    return g_mainWindow != 0 ? 0 : -5;
}

WindowHandle NavigatorMainWindow() {
    return g_mainWindow;
}

int IsNavigatorPresent() {
    if (!g_channel) {
        return 0;
    }
    if (FindNavigatorMainWindow() != 0) {
        g_titleWindow = 0;
        return 0;
    }
    WindowSystem& ws = CurrentWindowSystem();
    // The cached title window is kept while the main window lives, unless it has itself gone:
    // a dead handle would make a poor owner for the warning windows.
    if (g_titleWindow != 0 && ws.WindowExists(g_titleWindow)) {
        return 1;
    }
    g_titleWindow = PreferShown(ws.TopLevelWindows(),
                                [](const TopLevelWindow& w) { return w.title == g_windowTitle; });
    return g_titleWindow != 0 ? 1 : 0;
}

WindowHandle NavigatorWindow() {
    return g_channel ? g_titleWindow : 0;
}

int FindNavigatorProgram() {
    ProgramSearch search;
    search.Search(u"\\");
    return search.exeFiles > 0 ? 1 : 0;
}

const std::u16string& NavigatorProgramPath() {
    return g_programPath;
}

int StartNavigatorProgram() {
    if (g_programPath.empty()) {
        return 0;
    }
    return StartProgram(g_programPath) ? 1 : 0;
}

int EnsureNavigatorRunning() {
    WindowSystem& ws = CurrentWindowSystem();
    const WindowHandle foreground = ws.ForegroundWindow();
    if (FindNavigatorMainWindow() == 0) {
        return 0;
    }
    const CursorShape previous = ws.SetCursor(CursorShape::kWait);
    const int result = StartNavigatorAndGiveBackFront(ws, foreground);
    ws.SetCursor(previous);
    return result;
}

void ResetNavigatorState() {
    g_mainWindow = 0;
    g_titleWindow = 0;
    g_programPath.clear();
    g_windowClass = kNavigatorWindowClass;
    g_windowTitle = kNavigatorWindowTitle;
}

}  // namespace ks
