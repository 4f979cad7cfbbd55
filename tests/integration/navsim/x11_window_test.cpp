// navsim's window and the X11 window system under a real (virtual) X server.

#include <gtest/gtest.h>
#include <unistd.h>

#include <signal.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "navlink/nav_presence.h"
#include "navlink/nav_requests.h"
#include "peers.h"
#include "platform/text.h"
#include "platform/x11/x11_window_system.h"
#include "support/temp_device_root.h"

namespace ks {
namespace {

using test::WaitFor;

// An upper limit for each wait; a condition that holds sooner ends it sooner.
constexpr int kWaitMs = 10000;

// Each test gets its own X server, device root and connection. Members are destroyed in reverse
// order: the connection goes first, then navsim, then its device folder, and the X server they
// depend on goes last.
class X11Test : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string reason;
        if (!display.Start(reason)) {
            // Skipping in SetUp also keeps the test body from running, so the tests can use ws
            // without checking it.
            GTEST_SKIP() << "no X server for this test: " << reason;
        }
        ws = X11WindowSystem::Open(display.Name().c_str());
        ASSERT_NE(ws, nullptr);
    }

    bool StartNavsim(const std::vector<std::string>& extra) {
        std::vector<std::string> args{"--device-root", root.HostRoot()};
        args.insert(args.end(), extra.begin(), extra.end());
        // The DISPLAY given here replaces an inherited one, so navsim opens its window on the
        // test's server and not on the user's desktop.
        return navsim.Start(test::NavsimPath(), args, {"DISPLAY=" + display.Name()});
    }

    // Polls because navsim needs time to create its window after the spawn. Returns 0 when none
    // appears in time, so callers check the handle first.
    WindowHandle WaitForNavigatorWindow() {
        WindowHandle found = 0;
        WaitFor(
            [&] {
                found = ws->FindTopLevelWindow(u"MunichWinClass", std::nullopt);
                return found != 0;
            },
            kWaitMs);
        return found;
    }

    test::XvfbDisplay display;
    test::TempDeviceRoot root;
    test::ChildProcess navsim;
    std::unique_ptr<X11WindowSystem> ws;
};

TEST_F(X11Test, NavsimWindowIsFoundByClassAndTitleWithItsClientRect) {
    ASSERT_TRUE(StartNavsim({"--geometry", "300x400+20+30", "--straight", "11,48,0,50"}));
    const WindowHandle byClass = WaitForNavigatorWindow();
    ASSERT_NE(byClass, 0u);
    EXPECT_EQ(ws->FindTopLevelWindow(std::nullopt, u"TomTom Navigator"), byClass);
    EXPECT_EQ(ws->FindTopLevelWindow(u"MunichWinClass", u"TomTom Navigator"), byClass);
    // Exact comparison: neither another case nor a part of the title matches.
    EXPECT_EQ(ws->FindTopLevelWindow(u"munichwinclass", std::nullopt), 0u);
    EXPECT_EQ(ws->FindTopLevelWindow(std::nullopt, u"TomTom"), 0u);
    EXPECT_EQ(ws->FindTopLevelWindow(u"navsim", std::nullopt), 0u);  // the instance part

    bool listed = false;
    for (const TopLevelWindow& w : ws->TopLevelWindows()) {
        listed = listed || (w.handle == byClass && w.className == u"MunichWinClass" &&
                            w.title == u"TomTom Navigator");
    }
    EXPECT_TRUE(listed);

    EXPECT_TRUE(ws->WindowExists(byClass));
    // The rectangle holds left, top, right and bottom: 300x400 at +20+30 ends at 20 + 300 = 320
    // and 30 + 400 = 430.
    EXPECT_EQ(ws->ClientRect(byClass), (ScreenRect{20, 30, 320, 430}));

    // The window takes the focus once the server has mapped it.
    EXPECT_TRUE(WaitFor([&] { return ws->SetForegroundWindow(byClass, true); }, kWaitMs));
    EXPECT_TRUE(WaitFor([&] { return ws->ForegroundWindow() == byClass; }, kWaitMs));

    navsim.Stop();
    // The X server removes the window when navsim's connection closes, which this connection may
    // notice a little later, hence the wait.
    EXPECT_TRUE(WaitFor([&] { return !ws->WindowExists(byClass); }, kWaitMs));
    EXPECT_EQ(ws->FindTopLevelWindow(u"MunichWinClass", std::nullopt), 0u);
    EXPECT_EQ(ws->ClientRect(byClass), std::nullopt);
}

// Plain ints, so that the differences taken in Near can be negative.
struct Rgb {
    int r, g, b;
};

// The colour of one pixel of a window (a 24-bit TrueColor screen, as the test's Xvfb has).
std::optional<Rgb> PixelAt(xcb_connection_t* c, WindowHandle window, int x, int y) {
    auto* image = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_window_t>(window),
                      static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 1, 1, ~0u),
        nullptr);
    // There is no image while the window is not viewable or once it is gone. Returning nothing
    // lets a caller inside WaitFor simply try again.
    if (image == nullptr) {
        return std::nullopt;
    }
    std::optional<Rgb> rgb;
    if (xcb_get_image_data_length(image) >= 4) {
        const std::uint8_t* d = xcb_get_image_data(image);
        // The server delivers the pixel with blue in the lowest byte, so red is read from index 2.
        rgb = Rgb{d[2], d[1], d[0]};
    }
    std::free(image);
    return rgb;
}

bool Near(std::optional<Rgb> got, Rgb want) {
    // Each channel may differ by up to 8. A missing pixel never matches, not even black.
    return got && std::abs(got->r - want.r) <= 8 && std::abs(got->g - want.g) <= 8 &&
           std::abs(got->b - want.b) <= 8;
}

TEST_F(X11Test, MapShowsTheCarItsRouteAndThePois) {
    // A POI 50 m east of the car; at 2 m a pixel it lies 25 pixels right of the middle.
    const std::int32_t east = static_cast<std::int32_t>(std::lround(
        (11.0 + 50.0 / (111319.49 * std::cos(48.0 * 3.14159265358979 / 180))) * 100000));
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end.
    std::string record("\x02\x0f\x00\x00\x00", 5);
    for (std::int32_t v : {east, 4800000}) {
        for (int i = 0; i < 4; ++i) {
            // Each value is written lowest byte first, longitude before latitude: 4800000 is
            // 0x493E00 and becomes 00 3E 49 00. The unsigned cast keeps the shifts well defined
            // for any sign.
            record.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
        }
    }
    record.append(" \0", 2);
    // The file is put in place before navsim starts, so the test does not depend on a later change
    // being noticed.
    root.Put(u"\\Maps\\Europe\\Cams.ov2", record);
    ASSERT_TRUE(StartNavsim({"--geometry", "200x200+0+0", "--straight", "11,48,0,0", "--map",
                             "Europe", "--zoom", "2"}));
    const WindowHandle window = WaitForNavigatorWindow();
    ASSERT_NE(window, 0u);
    xcb_connection_t* c = ws->Connection();
    const Rgb car{0x10, 0x90, 0x30}, poi{0xD0, 0x20, 0x20}, route{0x26, 0x4F, 0xA8},
        land{0xEE, 0xE8, 0xD5};
    // The car sits in the middle of the 200x200 window. This wait and the next cover startup and
    // the first drawing; the checks after them read their pixels just once.
    ASSERT_TRUE(WaitFor([&] { return Near(PixelAt(c, window, 100, 100), car); }, kWaitMs));
    EXPECT_TRUE(WaitFor([&] { return Near(PixelAt(c, window, 125, 100), poi); }, kWaitMs));
    // At heading 0 the road runs up the screen: 40 pixels above the middle is 80 m ahead at 2 m a
    // pixel.
    EXPECT_TRUE(Near(PixelAt(c, window, 100, 60), route)) << "the road ahead, north";
    EXPECT_TRUE(Near(PixelAt(c, window, 100, 140), land)) << "nothing behind";
    // The mirror image of the POI's place, 25 pixels left of the middle, which would catch a
    // swapped east and west.
    EXPECT_TRUE(Near(PixelAt(c, window, 75, 100), land)) << "no POI to the west";
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    // The 0 asks the server to create the atom when nobody has used the name yet, so a fresh
    // server gives a usable one too.
    auto* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r != nullptr ? r->atom : 0;
    std::free(r);
    return atom;
}

// The server handles the requests of one connection in order, so once this reply arrives every
// earlier request on c has taken effect. Without it, a check made through another connection could
// run before the change it looks for.
void RoundTrip(xcb_connection_t* c) {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// With a window manager the top-level windows are the manager's list of clients, or, without
// that list, the windows carrying WM_STATE, which a reparenting manager keeps inside frames.
TEST_F(X11Test, UnderAWindowManagerItsClientsAreTheTopLevelWindows) {
    auto managerWs = X11WindowSystem::Open(display.Name().c_str());
    xcb_connection_t* m = managerWs->Connection();
    const xcb_window_t rootWindow = managerWs->Root();
    const std::uint32_t redirect =
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // The server grants substructure redirection on the root to one client at a time. Getting it
    // makes this connection the window manager, and the checked request shows that no other client
    // holds it.
    ASSERT_EQ(xcb_request_check(m, xcb_change_window_attributes_checked(
                                       m, rootWindow, XCB_CW_EVENT_MASK, &redirect)),
              nullptr);

    auto programWs = X11WindowSystem::Open(display.Name().c_str());
    xcb_connection_t* p = programWs->Connection();
    // The windows belong to the program's connection and are never mapped. WM_CLASS holds two
    // zero-terminated strings in a row, so the length is passed in: "navsim" and "MunichWinClass"
    // with their zeros make 7 + 15 = 22.
    auto make = [&](xcb_window_t parent, const char* wmClass, std::size_t classLength) {
        const xcb_window_t w = xcb_generate_id(p);
        xcb_create_window(p, XCB_COPY_FROM_PARENT, w, parent, 0, 0, 50, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (wmClass != nullptr) {
            xcb_change_property(p, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                static_cast<std::uint32_t>(classLength), wmClass);
        }
        return w;
    };
    const xcb_window_t navigator = make(rootWindow, "navsim\0MunichWinClass\0", 22);
    const xcb_window_t other = make(rootWindow, "x\0Other\0", 8);
    // The windows must exist at the server before the manager's connection lists them.
    RoundTrip(p);

    const xcb_atom_t clientList = Atom(m, "_NET_CLIENT_LIST");
    auto setList = [&](std::vector<xcb_window_t> list) {
        xcb_change_property(m, XCB_PROP_MODE_REPLACE, rootWindow, clientList, XCB_ATOM_WINDOW, 32,
                            static_cast<std::uint32_t>(list.size()), list.data());
        RoundTrip(m);
    };
    setList({other});
    // A window never shown is not in the manager's list, yet it is a program's (a hidden main
    // window): it is found among the root's children.
    EXPECT_EQ(ws->FindTopLevelWindow(u"MunichWinClass", std::nullopt), navigator);
    // The listed client comes first and the unlisted window after it, so index 0 is Other although
    // navigator was created earlier.
    ASSERT_EQ(ws->TopLevelWindows().size(), 2u);
    EXPECT_EQ(ws->TopLevelWindows()[0].className, u"Other");
    setList({other, navigator});
    EXPECT_EQ(ws->FindTopLevelWindow(u"MunichWinClass", std::nullopt), navigator);

    // No list: clients are found by WM_STATE, also inside a frame.
    xcb_delete_property(m, rootWindow, clientList);
    // The frame stands for a manager's decoration. It gets neither a class nor WM_STATE, and the
    // expected result below has no entry for it, only for the window inside.
    const xcb_window_t frame = make(rootWindow, nullptr, 0);
    const xcb_window_t framed = make(frame, "y\0Framed\0", 9);
    const xcb_atom_t wmState = Atom(p, "WM_STATE");
    // The state 1 is the normal state of the ICCCM, followed by 0 for no icon window.
    const std::uint32_t normal[2] = {1, 0};
    for (xcb_window_t w : {other, framed}) {
        xcb_change_property(p, XCB_PROP_MODE_REPLACE, w, wmState, wmState, 32, 2, normal);
    }
    // The properties were set on one connection and the list deleted on the other, so both must be
    // brought up to date before ws looks.
    RoundTrip(p);
    RoundTrip(m);
    std::vector<std::u16string> classes;
    for (const TopLevelWindow& w : ws->TopLevelWindows()) {
        classes.push_back(w.className);
    }
    // ...and the never-shown window after them.
    EXPECT_EQ(classes, (std::vector<std::u16string>{u"Other", u"Framed", u"MunichWinClass"}));

    // The manager says which window is active, and is asked to activate one.
    const xcb_atom_t active = Atom(m, "_NET_ACTIVE_WINDOW");
    xcb_change_property(m, XCB_PROP_MODE_REPLACE, rootWindow, active, XCB_ATOM_WINDOW, 32, 1,
                        &other);
    RoundTrip(m);
    EXPECT_EQ(ws->ForegroundWindow(), other);
    // Success means only that the request was sent: this manager does not act on it, so the test
    // looks for the message itself.
    EXPECT_TRUE(ws->SetForegroundWindow(navigator, false));
    bool asked = false;
    WaitFor(
        [&] {
            // The manager's connection also receives notices about the root's children, so the
            // queue is drained and other events are passed over. Each event is allocated by xcb
            // and must be freed.
            while (xcb_generic_event_t* e = xcb_poll_for_event(m)) {
                // The top bit marks an event sent by another client. Masking it off turns 161 into
                // 33, the client message type.
                if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                    auto* cm = reinterpret_cast<xcb_client_message_event_t*>(e);
                    asked = asked || (cm->type == active && cm->window == navigator);
                }
                std::free(e);
            }
            return asked;
        },
        kWaitMs);
    EXPECT_TRUE(asked);
}

TEST_F(X11Test, HeadlessNavsimShowsNoWindow) {
    ASSERT_TRUE(StartNavsim({"--headless"}));
    // The exchange folder appears once navsim is up; its window would come before that.
    ASSERT_TRUE(WaitFor([&] { return root.Exists(u"\\TomTom\\SdkFileCalls"); }, kWaitMs));
    // Absence cannot be waited for, so a short pause gives a wrongly shown window time to appear.
    usleep(200 * 1000);
    EXPECT_EQ(ws->FindTopLevelWindow(u"MunichWinClass", std::nullopt), 0u);
}

// Key grabs are exclusive between X clients, so a second connection plays the other program. Ids
// belong to one connection, while the key itself is shared across the server.
TEST_F(X11Test, HotKeyIsGrabbedOnceAndReportedHeldToOthers) {
    auto other = X11WindowSystem::Open(display.Name().c_str());
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(ws->RegisterHotKey(1, kModWin, kVkApplication1), HotKeyResult::kRegistered);
    // The key differs from the first call, so it is the id 1 that causes the refusal.
    EXPECT_EQ(ws->RegisterHotKey(1, kModWin, kVkApplication1 + 1), HotKeyResult::kFailed)
        << "an id in use";
    EXPECT_EQ(other->RegisterHotKey(7, kModWin, kVkApplication1), HotKeyResult::kHeldByOther);
    EXPECT_EQ(ws->RegisterHotKey(2, kModWin, 0xFF), HotKeyResult::kFailed) << "a key X lacks";

    // Pressing keys needs xdotool. Without it this part is left out and the registration checks
    // still run.
    if (::access("/usr/bin/xdotool", X_OK) == 0) {
        const std::string command =
            "DISPLAY=" + display.Name() + " /usr/bin/xdotool key super+XF86Launch5 >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        // Cleared first, so that the 1 expected below can only come from the reported press.
        int id = 0;
        EXPECT_TRUE(WaitFor([&] { return ws->TakeHotKeyPress(id); }, kWaitMs));
        EXPECT_EQ(id, 1);
        // The key without the Windows key is not the hot key.
        const std::string plain =
            "DISPLAY=" + display.Name() + " /usr/bin/xdotool key XF86Launch5 >/dev/null 2>&1";
        ASSERT_EQ(std::system(plain.c_str()), 0);
        usleep(200 * 1000);
        EXPECT_FALSE(ws->TakeHotKeyPress(id));
        // With NumLock and CapsLock on, the lock modifiers do not hide the hot key.
        const std::string locked = "DISPLAY=" + display.Name() +
                                   " /usr/bin/xdotool key Num_Lock Caps_Lock super+XF86Launch5"
                                   " Num_Lock Caps_Lock >/dev/null 2>&1";
        ASSERT_EQ(std::system(locked.c_str()), 0);
        id = 0;
        EXPECT_TRUE(WaitFor([&] { return ws->TakeHotKeyPress(id); }, kWaitMs));
        EXPECT_EQ(id, 1);
    }

    EXPECT_TRUE(ws->UnregisterHotKey(1));
    EXPECT_FALSE(ws->UnregisterHotKey(1));
    // The same request was refused as held by another client above. That it succeeds now shows
    // that unregistering released the grab at the server.
    EXPECT_EQ(other->RegisterHotKey(7, kModWin, kVkApplication1), HotKeyResult::kRegistered);
}

// The receiver is a separate connection that owns the target window, as another program would,
// while ws is the sender.
TEST_F(X11Test, PrivateMessageReachesTheClientOfTheWindow) {
    auto receiver = X11WindowSystem::Open(display.Name().c_str());
    ASSERT_NE(receiver, nullptr);
    xcb_connection_t* c = receiver->Connection();
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, receiver->Root(), 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    // A round trip: the window exists at the server before another client names it.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    const PrivateMessage sent{window, 2025, 9999, 514};
    ASSERT_TRUE(ws->PostPrivateMessage(sent));
    PrivateMessage got;
    ASSERT_TRUE(WaitFor([&] { return receiver->TakePrivateMessage(window, got); }, kWaitMs));
    EXPECT_EQ(got, sent);
    // Taking a message removes it, so the single one sent is not delivered twice.
    EXPECT_FALSE(receiver->TakePrivateMessage(window, got));

    EXPECT_FALSE(ws->PostPrivateMessage({0, 2025, 9999, 514}));
    xcb_destroy_window(c, window);
    // The destroy request is only buffered until the flush. The two connections are not ordered
    // with each other, so the post is repeated until it is refused.
    xcb_flush(c);
    EXPECT_TRUE(WaitFor([&] { return !ws->PostPrivateMessage(sent); }, kWaitMs))
        << "a window that is gone";
}

TEST_F(X11Test, WaitCursorComesAndGoes) {
    // SetCursor returns the shape that was set before, so the second call confirms what the first
    // one did.
    EXPECT_EQ(ws->SetCursor(CursorShape::kWait), CursorShape::kArrow);
    EXPECT_EQ(ws->SetCursor(CursorShape::kArrow), CursorShape::kWait);
}

// The process that owns a window, from the _NET_WM_PID navsim sets.
pid_t WindowPid(xcb_connection_t* c, xcb_window_t window) {
    const char name[] = "_NET_WM_PID";
    auto* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (atom == nullptr) {
        return -1;
    }
    auto* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::free(atom);
    pid_t pid = -1;
    // The property is one 32-bit value, so its length is 4 bytes. When it was not set the length
    // is 0 and the result stays -1.
    if (r != nullptr && xcb_get_property_value_length(r) == 4) {
        pid = static_cast<pid_t>(*static_cast<const std::uint32_t*>(xcb_get_property_value(r)));
    }
    std::free(r);
    return pid;
}

// Covers the whole way from an installed launcher to a running navigator. A first navsim process
// writes the launcher and exits, then EnsureNavigatorRunning has to start navsim from it, and the
// options given at installation must show up in the window and the answers.
TEST_F(X11Test, EnsureNavigatorRunningStartsNavsimThroughItsLauncher) {
    test::ChildProcess installer;
    ASSERT_TRUE(installer.Start(
        test::NavsimPath(),
        {"--device-root", root.HostRoot(), "--install-launcher", "\\Program Files\\Navigator",
         "--straight", "11,48,90,50", "--geometry", "240x320+10+12", "--map", "Europe"}));
    // WaitExit gives -1 on a timeout, so this also fails when the installer hangs.
    ASSERT_EQ(installer.WaitExit(kWaitMs), 0);
    ASSERT_TRUE(root.Exists(u"\\Program Files\\Navigator\\TomTom Navigator.exe"));
    ASSERT_EQ(
        ::access(root.Host(u"\\Program Files\\Navigator\\TomTom Navigator.exe").c_str(), X_OK), 0);

    // The program's own start: the child inherits the display from the environment.
    const char* previousDisplay = std::getenv("DISPLAY");
    // Copied now, because setenv may invalidate the text that getenv returned. The old pointer is
    // used later only to tell whether the variable was set.
    const std::string savedDisplay = previousDisplay != nullptr ? previousDisplay : "";
    ::setenv("DISPLAY", display.Name().c_str(), 1);
    // The fixture keeps ownership of the window system, so the pointer is cleared again at the
    // end, before ws is destroyed.
    SetCurrentWindowSystem(ws.get());
    ASSERT_EQ(ConnectNavigator(), 1);
    EXPECT_EQ(EnsureNavigatorRunning(), 0);
    const WindowHandle window = NavigatorMainWindow();
    EXPECT_NE(window, 0u);
    EXPECT_EQ(IsNavigatorPresent(), 1);
    EXPECT_EQ(NavigatorWindow(), window);
    // 240x320 at +10+12 gives a right edge of 250 and a bottom edge of 332.
    EXPECT_EQ(ws->ClientRect(window), (ScreenRect{10, 12, 250, 332}));
    EXPECT_EQ(NavigatorProgramPath(), u"\\Program Files\\Navigator\\TomTom Navigator.exe");

    // It serves the exchange of this device, with the options it was installed with.
    std::int32_t status = -100;
    NavPosition position{};
    EXPECT_EQ(NavGetCurrentPosition(status, position), 0);
    EXPECT_EQ(status, 0);
    // The third number of the --straight option given to the installer.
    EXPECT_EQ(position.heading, 90);
    NavDataSet dataSet{};
    EXPECT_EQ(NavGetDataSetInfo(dataSet), 0);
    EXPECT_EQ(FieldView(dataSet.name), u"Europe");
    // Running now: no second start.
    EXPECT_EQ(EnsureNavigatorRunning(), 0);
    EXPECT_EQ(ws->TopLevelWindows().size(), 1u);

    // EnsureNavigatorRunning started this process, so no ChildProcess here will end it. Its pid
    // has to come from the window.
    const pid_t pid =
        window != 0 ? WindowPid(ws->Connection(), static_cast<xcb_window_t>(window)) : -1;
    // The guard matters: kill with a pid of -1 would signal every process the user may signal.
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        EXPECT_TRUE(WaitFor([&] { return !ws->WindowExists(window); }, kWaitMs));
    }
    EXPECT_EQ(IsNavigatorPresent(), 0);
    DisconnectNavigator();
    ResetNavigatorState();
    SetCurrentWindowSystem(nullptr);
    // An unset variable is removed again instead of being left as an empty one, so later tests
    // find the environment as it was.
    if (previousDisplay != nullptr) {
        ::setenv("DISPLAY", savedDisplay.c_str(), 1);
    } else {
        ::unsetenv("DISPLAY");
    }
}

}  // namespace
}  // namespace ks
