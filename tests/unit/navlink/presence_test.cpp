// The navigator's presence, start and registration, on the in-memory desktop and a temporary
// device root.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "navlink/call_channel.h"
#include "navlink/nav_presence.h"
#include "navlink/nav_requests.h"
#include "navlink/scripted_navigator.h"
#include "platform/clock.h"
#include "platform/fake_window_system.h"
#include "platform/process.h"
#include "support/recording_message_boxes.h"
#include "support/temp_device_root.h"

namespace ks {
namespace {

using namespace std::string_literals;

// Makes itself the current process launcher for as long as it lives and starts nothing; it notes
// each path and plays the outcome set in succeed. Its destructor clears the global launcher, so
// two of these must not overlap.
class RecordingLauncher final : public ProcessLauncher {
  public:
    RecordingLauncher() { SetCurrentProcessLauncher(this); }
    ~RecordingLauncher() override { SetCurrentProcessLauncher(nullptr); }
    // The path is recorded even when the start is made to fail. onStart runs before Start returns,
    // so a window it shows is already there when the caller goes on.
    bool Start(std::u16string_view path, const std::vector<std::string>&) override {
        started.emplace_back(path);
        if (succeed && onStart) {
            onStart();
        }
        return succeed;
    }
    std::vector<std::u16string> started;
    bool succeed = true;
    std::function<void()> onStart;
};

// The clock, channel, navigator state and program path are global to the process, so TearDown puts
// them back; it runs before the members are destroyed, while nav and the clock still exist.
class PresenceTest : public ::testing::Test {
  protected:
    void SetUp() override { SetCurrentClock(&clock); }
    void TearDown() override {
        ReplaceNavChannel(nullptr);
        ResetNavigatorState();
        // RegisterWithNavigator takes its AppPath line from this path, so a test that changes it
        // would alter the registration the later tests expect.
        SetProgramFilePath(std::u16string(kProgramFolder) + u"\\Kerbsentry.exe");
        SetCurrentClock(nullptr);
    }
    // Installs a channel answered by nav and hands its ownership over. The reference is taken
    // before the move and is good only until ReplaceNavChannel is called again.
    ScriptedCallChannel& UseScriptedChannel() {
        auto channel = std::make_unique<ScriptedCallChannel>(nav);
        ScriptedCallChannel& ref = *channel;
        ReplaceNavChannel(std::move(channel));
        return ref;
    }
    // The navigator's window appears delayMs after the program was started.
    void AppearAfterStart(std::uint32_t delayMs) {
        launcher.onStart = [this, delayMs] {
            // The delay counts from the start of the program: started at tick 100 with 300 ms, the
            // window is due at tick 400.
            const std::uint32_t due = clock.TickCount() + delayMs;
            clock.SetSleepHook([this, due](std::uint32_t tick) {
                // The hook runs on each sleep of the fake clock, so the lookup keeps it from
                // adding the windows a second time.
                if (tick >= due && windows.FindTopLevelWindow(kNavigatorWindowClass, {}) == 0) {
                    nav.ShowWindows(windows);
                }
            });
        };
    }

    test::TempDeviceRoot root;
    test::RecordingMessageBoxes boxes;
    FakeClock clock{100};
    FakeWindowSystem windows;
    RecordingLauncher launcher;
    ScriptedNavigator nav;
};

TEST_F(PresenceTest, PresentOnlyWithTheMainWindowAndTheTitleWindow) {
    struct Case {
        const char* legend;
        bool channel;
        std::vector<std::pair<std::u16string, std::u16string>> windows;  // class, title
        int present;
    };
    const Case cases[] = {
        {"one window with both", true, {{u"MunichWinClass", u"TomTom Navigator"}}, 1},
        {"class and title in two windows",
         true,
         {{u"MunichWinClass", u"Map"}, {u"Dialog", u"TomTom Navigator"}},
         1},
        {"title without the class", true, {{u"Other", u"TomTom Navigator"}}, 0},
        {"class without the title", true, {{u"MunichWinClass", u"Navigator"}}, 0},
        {"title compared with case", true, {{u"MunichWinClass", u"TomTom navigator"}}, 0},
        {"title compared exactly", true, {{u"MunichWinClass", u"TomTom Navigator "}}, 0},
        {"no channel", false, {{u"MunichWinClass", u"TomTom Navigator"}}, 0},
    };
    for (const Case& c : cases) {
        FakeWindowSystem desk;
        // Stays 0 when no window has exactly this title. Where it is set but the navigator is not
        // present, as with the right title on the wrong class, NavigatorWindow must still be 0.
        WindowHandle title = 0;
        for (const auto& [cls, text] : c.windows) {
            WindowHandle h = desk.AddWindow(cls, text);
            if (text == u"TomTom Navigator") {
                title = h;
            }
        }
        if (c.channel) {
            UseScriptedChannel();
        }
        EXPECT_EQ(IsNavigatorPresent(), c.present) << c.legend;
        EXPECT_EQ(NavigatorWindow(), c.present ? title : 0) << c.legend;
        ReplaceNavChannel(nullptr);
        // Handles kept from this desktop would otherwise be used for the next case.
        ResetNavigatorState();
    }
}

TEST_F(PresenceTest, AnotherNavigatorIsFoundByTheWindowNamesSet) {
    struct Window {
        std::u16string className;
        std::u16string title;
        bool visible = true;
    };
    struct Case {
        const char* legend;
        std::u16string className;  // as set; empty keeps the default
        std::u16string title;
        std::vector<Window> windows;
        int present;
        // Can be found while present is 0: the class alone picks the main window, and the title
        // decides separately.
        int mainIndex;   // of NavigatorMainWindow(), -1 for none
        int titleIndex;  // of NavigatorWindow(), -1 for none
    };
    const Case cases[] = {
        {"its hidden helper listed first, then its main window with the title",
         u"Navit",
         u"Navit",
         {{u"Navit", u"navit", false}, {u"Navit", u"Navit"}},
         1,
         1,
         1},
        {"the shown of two windows with the title",
         u"Navit",
         u"Navit",
         {{u"Navit", u"Navit", false}, {u"Navit", u"Navit"}},
         1,
         1,
         1},
        {"only hidden windows still count",
         u"Navit",
         u"Navit",
         {{u"Navit", u"Navit", false}},
         1,
         0,
         0},
        {"the title compared exactly", u"Navit", u"Navit", {{u"Navit", u"navit"}}, 0, 0, -1},
        {"the old names are no longer looked for",
         u"Navit",
         u"Navit",
         {{u"MunichWinClass", u"TomTom Navigator"}},
         0,
         -1,
         -1},
        {"the defaults do not take the other navigator",
         u"",
         u"",
         {{u"Navit", u"Navit"}},
         0,
         -1,
         -1},
        {"empty names keep the defaults",
         u"",
         u"",
         {{u"MunichWinClass", u"TomTom Navigator"}},
         1,
         0,
         0},
    };
    for (const Case& c : cases) {
        FakeWindowSystem desk;
        std::vector<WindowHandle> handles;
        for (const Window& w : c.windows) {
            // handles keeps the order of c.windows, so mainIndex and titleIndex can index it
            // directly.
            handles.push_back(desk.AddWindow(w.className, w.title));
            desk.SetVisible(handles.back(), w.visible);
        }
        UseScriptedChannel();
        // The names last until ResetNavigatorState, which ends each case.
        SetNavigatorWindowNames(c.className, c.title);
        EXPECT_EQ(IsNavigatorPresent(), c.present) << c.legend;
        EXPECT_EQ(NavigatorMainWindow(), c.mainIndex < 0 ? 0 : handles[c.mainIndex]) << c.legend;
        EXPECT_EQ(NavigatorWindow(), c.titleIndex < 0 ? 0 : handles[c.titleIndex]) << c.legend;
        ReplaceNavChannel(nullptr);
        ResetNavigatorState();
    }
}

TEST_F(PresenceTest, ForgettingTheStateBringsBackTheDefaultNames) {
    UseScriptedChannel();
    windows.AddWindow(u"MunichWinClass", u"TomTom Navigator");
    SetNavigatorWindowNames(u"Navit", u"Navit");
    EXPECT_EQ(IsNavigatorPresent(), 0);
    ResetNavigatorState();
    EXPECT_EQ(IsNavigatorPresent(), 1);
}

TEST_F(PresenceTest, TitleWindowIsKeptUntilTheMainWindowGoes) {
    UseScriptedChannel();
    WindowHandle main = windows.AddWindow(u"MunichWinClass", u"");
    WindowHandle title = windows.AddWindow(u"Frame", u"TomTom Navigator");
    ASSERT_EQ(IsNavigatorPresent(), 1);
    // The first call did its own lookups; only the difference from here on is checked.
    const int lookups = windows.LookupCount();
    // The window is remembered by its handle, so a new title does not lose it.
    windows.SetTitle(title, u"Renamed");
    EXPECT_EQ(IsNavigatorPresent(), 1) << "found once, kept";
    EXPECT_EQ(windows.LookupCount() - lookups, 1) << "only the main window is looked up";
    EXPECT_EQ(NavigatorWindow(), title);

    windows.RemoveWindow(title);
    EXPECT_EQ(IsNavigatorPresent(), 0) << "a title window that has gone is not kept";
    title = windows.AddWindow(u"Frame", u"TomTom Navigator");
    EXPECT_EQ(IsNavigatorPresent(), 1);
    EXPECT_EQ(NavigatorWindow(), title);

    windows.RemoveWindow(main);
    EXPECT_EQ(IsNavigatorPresent(), 0);
    EXPECT_EQ(NavigatorWindow(), 0u);
    // The renamed window still exists; had its handle been kept after the main window went, the
    // navigator would count as present again.
    windows.SetTitle(title, u"Renamed");
    windows.AddWindow(u"MunichWinClass", u"");
    EXPECT_EQ(IsNavigatorPresent(), 0) << "the title window is looked up afresh";
}

TEST_F(PresenceTest, EnsureWithTheNavigatorRunningDoesNothingElse) {
    UseScriptedChannel();
    WindowHandle main = nav.ShowWindows(windows);
    EXPECT_EQ(EnsureNavigatorRunning(), 0);
    EXPECT_EQ(NavigatorMainWindow(), main);
    EXPECT_TRUE(windows.CursorCalls().empty());
    EXPECT_TRUE(windows.ForegroundCalls().empty());
    EXPECT_TRUE(launcher.started.empty());
    EXPECT_TRUE(nav.Calls().empty());
}

TEST_F(PresenceTest, EnsureWithoutAProgramOnTheDeviceGivesNotRunningAndSearchesEachTime) {
    UseScriptedChannel();
    // A program file that is not the navigator, so the search has something to go through and
    // still finds nothing to start.
    root.Put(u"\\Windows\\calc.exe", "");
    EXPECT_EQ(EnsureNavigatorRunning(), NavErrNotRunning);
    EXPECT_EQ(windows.CursorCalls(),
              (std::vector<CursorShape>{CursorShape::kWait, CursorShape::kArrow}));
    EXPECT_TRUE(launcher.started.empty());
    // NavAddPoi goes through the same check as EnsureNavigatorRunning: a second wait and arrow
    // cursor make four calls in all, so the failed search was not remembered.
    EXPECT_EQ(NavAddPoi(u"A", 1, 2), NavErrNotRunning);
    EXPECT_EQ(windows.CursorCalls().size(), 4u) << "the next request searched again";
    EXPECT_TRUE(nav.Calls().empty());
}

TEST_F(PresenceTest, ProgramSearchIsDepthFirstWithFilesBeforeSubfolders) {
    struct Case {
        const char* legend;
        std::vector<std::u16string> files;
        std::u16string found;
    };
    const Case cases[] = {
        {"files of a folder before its subfolders",
         {u"\\A\\Sub\\TomTom Navigator.exe", u"\\A\\GPS Navigation.exe"},
         u"\\A\\GPS Navigation.exe"},
        {"a whole subtree before the next folder",
         {u"\\A\\Sub\\Deep\\TomTom Mobile.exe", u"\\B\\TomTom Navigator.exe"},
         u"\\A\\Sub\\Deep\\TomTom Mobile.exe"},
        {"root files first",
         {u"\\A\\TomTom Navigator.exe", u"\\GPS Navigation.exe"},
         u"\\GPS Navigation.exe"},
        {"names without regard to case",
         {u"\\Storage Card\\Navigator\\tomtom navigator.EXE"},
         u"\\Storage Card\\Navigator\\tomtom navigator.EXE"},
        {"other programs are not the navigator", {u"\\A\\TomTom.exe", u"\\A\\Navigator.exe"}, u""},
    };
    for (const Case& c : cases) {
        test::TempDeviceRoot fresh;
        for (const auto& f : c.files) {
            fresh.Put(f, "");
        }
        ResetNavigatorState();
        // Gives 1 even for the last case, where no navigator is found: the result says that there
        // were .exe files, not that one of them fits. Callers have to look at
        // NavigatorProgramPath.
        EXPECT_EQ(FindNavigatorProgram(), 1) << c.legend;
        EXPECT_EQ(NavigatorProgramPath(), c.found) << c.legend;
    }
}

TEST_F(PresenceTest, ProgramSearchCountsOnlyExeFilesAndSkipsLinkedFolders) {
    EXPECT_EQ(FindNavigatorProgram(), 0) << "an empty device";
    root.Put(u"\\Docs\\readme.txt", "");
    std::filesystem::create_directories(root.Host(u"\\Docs") + "/folder.exe");
    EXPECT_EQ(FindNavigatorProgram(), 0) << "a folder named *.exe is no file";

    // Lies beside the device root, not in it, so the test removes it itself at the end.
    const std::string outside = root.HostRoot() + "-outside";
    std::filesystem::create_directories(outside);
    { std::ofstream(outside + "/TomTom Navigator.exe") << ""; }
    std::filesystem::create_directory_symlink(outside, root.HostRoot() + "/Linked");
    // A link back to the root: a search that followed it would go round in circles.
    std::filesystem::create_directory_symlink(root.HostRoot(), root.HostRoot() + "/Loop");
    EXPECT_EQ(FindNavigatorProgram(), 0);
    EXPECT_EQ(NavigatorProgramPath(), u"");

    root.Put(u"\\Nav\\TomTom Navigator.exe", "");
    EXPECT_EQ(FindNavigatorProgram(), 1);
    EXPECT_EQ(NavigatorProgramPath(), u"\\Nav\\TomTom Navigator.exe");
    std::filesystem::remove_all(outside);
}

TEST_F(PresenceTest, LastFoundProgramStaysWhenALaterSearchFindsNone) {
    root.Put(u"\\Nav\\TomTom Navigator.exe", "");
    ASSERT_EQ(FindNavigatorProgram(), 1);
    std::filesystem::remove(root.Host(u"\\Nav\\TomTom Navigator.exe"));
    // Keeps the search result at 1, since an .exe file is still there; the path found earlier must
    // not be cleared by it.
    root.Put(u"\\Other\\x.exe", "");
    EXPECT_EQ(FindNavigatorProgram(), 1);
    EXPECT_EQ(NavigatorProgramPath(), u"\\Nav\\TomTom Navigator.exe");
}

TEST_F(PresenceTest, EnsureStartsTheNavigatorAndGivesTheFocusBack) {
    UseScriptedChannel();
    root.Put(u"\\Apps\\TomTom\\TomTom Navigator.exe", "");
    WindowHandle mine = windows.AddWindow(u"Kerbsentry", u"Kerbsentry");
    ASSERT_EQ(mine & 1u, 0u) << "the lowest bit is free, so (mine | 1) is no window";
    // Has the focus before the navigator starts, so it is the window that must get it back below.
    windows.SetFocusDirectly(mine);
    AppearAfterStart(300);

    EXPECT_EQ(EnsureNavigatorRunning(), 0);
    EXPECT_EQ(launcher.started,
              std::vector<std::u16string>{u"\\Apps\\TomTom\\TomTom Navigator.exe"});
    EXPECT_NE(NavigatorMainWindow(), 0u);
    EXPECT_EQ(nav.ForegroundRequests(), 1);
    ASSERT_EQ(windows.ForegroundCalls().size(), 1u);
    EXPECT_EQ(windows.ForegroundCalls()[0].window, mine);
    EXPECT_TRUE(windows.ForegroundCalls()[0].withOwnedWindows);
    EXPECT_EQ(windows.CursorCalls(),
              (std::vector<CursorShape>{CursorShape::kWait, CursorShape::kArrow}));
    EXPECT_GE(clock.TotalSlept(), 300u);
    // The window is due 300 ms after the start; less than 100 ms of extra sleep means the wait
    // ends soon after it appears.
    EXPECT_LT(clock.TotalSlept(), 400u);
}

TEST_F(PresenceTest, EnsureFailuresTable) {
    struct Case {
        const char* legend;
        bool launches;
        bool windowAppears;
        bool sendFails;
        int result;
        // An upper bound only. 0 means the failure is reported without sleeping at all.
        std::uint64_t maxSlept;
    };
    const Case cases[] = {
        {"program cannot be started", false, false, false, NavErrNotRunning, 0},
        {"window never appears", true, false, false, NavErrNotRunning, 25000},
        {"foreground request not sent", true, true, true, NavErrNoLink, 100},
    };
    for (const Case& c : cases) {
        // A clock of its own for each case, so TotalSlept starts from nothing.
        FakeClock local;
        SetCurrentClock(&local);
        FakeWindowSystem desk;
        ScriptedCallChannel& channel = UseScriptedChannel();
        ResetNavigatorState();
        root.Put(u"\\Nav\\TomTom Navigator.exe", "");
        launcher.succeed = c.launches;
        launcher.onStart = [&] {
            if (c.windowAppears) {
                nav.ShowWindows(desk);
            }
        };
        if (c.sendFails) {
            // Hits the foreground request, the first thing sent; the window is there by then, so
            // the result is NavErrNoLink and not NavErrNotRunning.
            channel.FailNextSends(1);
        }
        EXPECT_EQ(EnsureNavigatorRunning(), c.result) << c.legend;
        EXPECT_LE(local.TotalSlept(), c.maxSlept) << c.legend;
        EXPECT_EQ(desk.Cursor(), CursorShape::kArrow) << c.legend << ": cursor restored";
        SetCurrentClock(&clock);
    }
    // The last lambda holds a reference to desk, which is gone after the loop.
    launcher.onStart = nullptr;
}

TEST_F(PresenceTest, EnsureDoesNotWaitForeverForTheForegroundAnswer) {
    UseScriptedChannel();
    root.Put(u"\\Nav\\TomTom Navigator.exe", "");
    launcher.onStart = [&] { nav.ShowWindows(windows); };
    nav.SetFault("BringNavigatorToForegroundV01", ScriptedFault::kNoAnswer);
    EXPECT_EQ(EnsureNavigatorRunning(), 0);
    // The window appears at once, so all the sleeping is the wait for the answer: 5000 polls,
    // after which the start still counts as successful.
    EXPECT_EQ(clock.TotalSlept(), 5000u * kEnsurePollMs);
}

TEST_F(PresenceTest, RegistrationIsWrittenByteExactWithTheProgramsFolder) {
    SetProgramFilePath(u"\\Storage Card\\Apps\\Kerbsentry.exe");
    root.Put(u"\\Storage Card\\Apps\\Kerbsentry.bmp", "BMbitmap");
    // Longer than the new content, so a file written over without being cut would keep a tail of x
    // and fail the comparison.
    root.Put(u"\\TomTom\\SdkRegistry\\Kerbsentry.cap", std::string(2000, 'x'));
    RegisterWithNavigator();
    EXPECT_EQ(root.Get(u"\\TomTom\\SdkRegistry\\Kerbsentry.cap"),
              "Version|100|\r\n"
              "AppName|Kerbsentry.exe|\r\n"
              "AppPath|\\Storage Card\\Apps\\|\r\n"
              "AppbmpnFile|Kerbsentry.bmp|\r\n"
              "AppMainTitle|Kerbsentry|\r\n"
              "AppPort|2001|\r\n"
              "COMMAND|CMD||Kerbsentry.bmp|Kerbsentry|\r\n");
    EXPECT_EQ(root.Get(u"\\TomTom\\SdkRegistry\\Kerbsentry.bmp"), "BMbitmap");
}

TEST_F(PresenceTest, RegistrationWithoutTheBitmapStillWritesTheFile) {
    RegisterWithNavigator();
    std::string cap = root.Get(u"\\TomTom\\SdkRegistry\\Kerbsentry.cap");
    // The folder comes from the default program path, with its closing backslash and without the
    // file name.
    EXPECT_NE(cap.find("AppPath|\\Program Files\\Kerbsentry\\|\r\n"), std::string::npos);
    EXPECT_FALSE(root.Exists(u"\\TomTom\\SdkRegistry\\Kerbsentry.bmp"));
}

TEST_F(PresenceTest, ConnectAndDisconnect) {
    root.Put(u"\\TomTom\\SdkFileCalls\\Other.Peer.1.1.message", "left over");
    EXPECT_EQ(ConnectNavigator(), 1);
    // Shows that ConnectNavigator made the file-based channel itself; none was installed before.
    auto* channel = dynamic_cast<FileCallChannel*>(NavChannel());
    ASSERT_NE(channel, nullptr);
    EXPECT_STREQ(channel->OwnName(), "TTNKS");
    EXPECT_STREQ(channel->PeerName(), "TomTomNavigationServer");
    EXPECT_EQ(channel->ProcessId(), CurrentProcessId());
    EXPECT_TRUE(root.Exists(u"\\TomTom\\SdkRegistry\\Kerbsentry.cap"));

    EXPECT_EQ(ConnectNavigator(), 1);
    EXPECT_EQ(NavChannel(), channel) << "an existing channel is kept";

    channel->BeginCall();
    ASSERT_TRUE(channel->AddField("X"));
    // Nobody answers here, so the call is still open when DisconnectNavigator runs; its files and
    // the foreign leftover from the start must both be gone afterwards.
    channel->Send();
    DisconnectNavigator();
    EXPECT_EQ(NavChannel(), nullptr);
    EXPECT_TRUE(root.Fs().Find(u"\\TomTom\\SdkFileCalls\\*.*").empty());
    EXPECT_TRUE(root.Exists(u"\\TomTom\\SdkRegistry\\Kerbsentry.cap")) << "only calls are cleared";
}

TEST(SpawnLauncherTest, StartsTheHostProgramOnTheSameDeviceWithoutOurHandles) {
    test::TempDeviceRoot root;
    // A descriptor of ours without close-on-exec, as a library's socket may be.
    constexpr int kOurs = 200;
    const int opened = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(opened, 0);
    // A fixed number lets the script look for it under /proc, and a descriptor made by dup2 has no
    // close-on-exec flag, so only the launcher can keep it from the child.
    ASSERT_EQ(::dup2(opened, kOurs), kOurs);
    ::close(opened);
    // Writes what the child sees, its device root and whether descriptor 200 came along, to a
    // temporary name and then renames it, so the polling below cannot read a half-written file.
    const std::string script =
        "#!/bin/sh\n"
        "if [ -e /proc/$$/fd/200 ]; then h=inherited; else h=none; fi\n"
        "printf '%s %s' \"$KERBSENTRY_DEVICE_ROOT\" \"$h\" > "
        "\"$KERBSENTRY_DEVICE_ROOT/started.txt.tmp\"\n"
        "mv \"$KERBSENTRY_DEVICE_ROOT/started.txt.tmp\" \"$KERBSENTRY_DEVICE_ROOT/started.txt\"\n";
    root.Put(u"\\Nav\\TomTom Navigator.exe", script);
    SpawnLauncher launcher;
    EXPECT_FALSE(launcher.Start(u"\\Nav\\TomTom Navigator.exe", {})) << "not executable yet";
    ::chmod(root.Host(u"\\Nav\\TomTom Navigator.exe").c_str(), 0755);
    ASSERT_TRUE(launcher.Start(u"\\Nav\\TomTom Navigator.exe", {}));
    EXPECT_GT(launcher.LastPid(), 0);
    // A program that cannot be run is reported by Start itself, here as well as before the chmod.
    EXPECT_FALSE(launcher.Start(u"\\Nav\\missing.exe", {}));

    std::string seen;
    // Waits for a real process, so for real time: at most 500 x 10 ms = 5 s, less once the file
    // has content.
    for (int i = 0; i < 500 && seen.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        seen = root.Get(u"\\started.txt");
    }
    ::close(kOurs);
    EXPECT_EQ(seen, root.HostRoot() + " none");
}

}  // namespace
}  // namespace ks
