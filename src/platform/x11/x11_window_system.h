#pragma once
// The window system over X11 through xcb. Inside the application it works on Qt's own
// connection, and the application hands it the events that concern it (hot-key presses,
// private messages) from its native event filter; with a connection of its own (tools, tests)
// it reads them itself.

#include <xcb/xcb.h>

#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "platform/window_system.h"

namespace ks {

// The device's virtual-key codes of the four application buttons. They are grabbed as the X keys
// XF86Launch5 to XF86Launch8 (the usual keyboard maps, Xvfb's among them, have these), or F13 to
// F16 where the map lacks those: "xdotool key super+XF86Launch5" presses the first application
// button with the Windows key.
inline constexpr unsigned kVkApplication1 = 193;
inline constexpr unsigned kVkApplication4 = 196;

class X11WindowSystem final : public WindowSystem {
  public:
    // Opens a connection of its own to displayName (nullptr: $DISPLAY); none when that fails.
    static std::unique_ptr<X11WindowSystem> Open(const char* displayName = nullptr);
    // Works on connection, which stays the caller's (Qt's, in the application).
    X11WindowSystem(xcb_connection_t* connection, int screenNumber);
    ~X11WindowSystem() override;
    X11WindowSystem(const X11WindowSystem&) = delete;
    X11WindowSystem& operator=(const X11WindowSystem&) = delete;

    xcb_connection_t* Connection() const { return c_; }
    xcb_window_t Root() const { return root_; }
    // True when event was a hot-key press or a private message of ours (it is then queued for
    // TakeHotKeyPress / TakePrivateMessage). Call it for every event of a shared connection.
    bool HandleEvent(const xcb_generic_event_t* event);
    // The X keysyms a virtual-key code may be grabbed as, the first one mapped winning.
    static std::vector<std::uint32_t> KeysymsOfVirtualKey(unsigned key);

    WindowHandle FindTopLevelWindow(std::optional<std::u16string_view> className,
                                    std::optional<std::u16string_view> title) override;
    std::vector<TopLevelWindow> TopLevelWindows() override;
    bool WindowExists(WindowHandle window) override;
    std::optional<ScreenRect> ClientRect(WindowHandle window) override;
    WindowHandle ForegroundWindow() override;
    bool SetForegroundWindow(WindowHandle window, bool withOwnedWindows) override;
    CursorShape SetCursor(CursorShape shape) override;
    HotKeyResult RegisterHotKey(int id, unsigned modifiers, unsigned key) override;
    bool UnregisterHotKey(int id) override;
    bool TakeHotKeyPress(int& id) override;
    bool PostPrivateMessage(const PrivateMessage& message) override;
    bool TakePrivateMessage(WindowHandle window, PrivateMessage& out) override;

  private:
    struct Grab {
        xcb_keycode_t keycode;
        std::uint16_t modifiers;
    };
    X11WindowSystem(xcb_connection_t* connection, int screenNumber, bool owned);
    void Pump();
    bool ManagerRunning();
    std::vector<xcb_window_t> ClientWindows();
    xcb_window_t ClientOf(xcb_window_t frame, int depth);
    // Children of the root that name their class and are not in known; with unmappedOnly, only
    // those a manager never saw because they were never shown.
    std::vector<xcb_window_t> ClassedRootChildren(const std::vector<xcb_window_t>& known,
                                                  bool unmappedOnly);
    xcb_window_t TopLevelOf(xcb_window_t window);
    bool HasProperty(xcb_window_t window, xcb_atom_t property);
    void ReadModifiers();
    std::vector<std::uint16_t> GrabVariants(std::uint16_t modifiers) const;

    xcb_connection_t* c_;
    bool owned_;
    xcb_window_t root_ = 0;
    struct Atoms;
    std::unique_ptr<Atoms> atoms_;
    std::uint16_t numLockMask_ = 0;
    std::uint16_t superMask_ = XCB_MOD_MASK_4;
    std::uint16_t altMask_ = XCB_MOD_MASK_1;
    std::map<int, Grab> grabs_;
    std::deque<int> presses_;
    std::deque<PrivateMessage> messages_;
    CursorShape cursor_ = CursorShape::kArrow;
    xcb_cursor_t waitCursor_ = 0;
};

}  // namespace ks
