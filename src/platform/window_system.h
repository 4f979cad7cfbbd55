#pragma once
// Other programs' windows as the system needs them: find the navigator's top-level windows,
// follow their size, bring them to the front, the system-wide hot key and the private message a
// second copy of the program posts to the first. The X11 backend lives in platform/x11; tests
// use the in-memory desktop of fake_window_system.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_box.h"  // WindowHandle

namespace ks {

// A rectangle in screen pixels, right and bottom exclusive.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

struct TopLevelWindow {
    WindowHandle handle = 0;
    std::u16string className;  // the class part of WM_CLASS
    std::u16string title;
    bool visible = true;  // shown on the screen (mapped), not merely existing
};

// Hot-key modifiers, combinable. The system uses only the Windows (Super) key.
enum HotKeyModifier : unsigned {
    kModAlt = 0x1,
    kModControl = 0x2,
    kModShift = 0x4,
    kModWin = 0x8,
};

enum class HotKeyResult {
    kRegistered,
    kHeldByOther,  // another client already grabs this key combination
    kFailed,       // unknown key, no display, or the id is already in use
};

// A private message posted to one of the program's own windows.
struct PrivateMessage {
    WindowHandle target = 0;
    std::uint32_t message = 0;  // e.g. 2025, the tray message
    std::uint32_t wParam = 0;
    std::uint32_t lParam = 0;
    friend bool operator==(const PrivateMessage&, const PrivateMessage&) = default;
};

enum class CursorShape { kArrow, kWait };

class WindowSystem {
  public:
    virtual ~WindowSystem() = default;

    // The first top-level window whose class and/or title equal the given ones exactly
    // (nullopt: any); 0 when there is none.
    virtual WindowHandle FindTopLevelWindow(std::optional<std::u16string_view> className,
                                            std::optional<std::u16string_view> title) = 0;
    // Every top-level window in the order the window system lists them.
    virtual std::vector<TopLevelWindow> TopLevelWindows() = 0;
    [[nodiscard]] virtual bool WindowExists(WindowHandle window) = 0;
    // The client area in screen coordinates; nullopt when the window is gone.
    virtual std::optional<ScreenRect> ClientRect(WindowHandle window) = 0;

    // 0 when no window has the focus or it cannot be told.
    virtual WindowHandle ForegroundWindow() = 0;
    // Raises window and gives it the focus; withOwnedWindows also raises its owned pop-ups
    // (the device's "handle with the lowest bit set").
    virtual bool SetForegroundWindow(WindowHandle window, bool withOwnedWindows) = 0;

    // The program's cursor; returns the shape it replaces.
    virtual CursorShape SetCursor(CursorShape shape) = 0;

    // A system-wide hot key. key is the device's virtual-key code (e.g. 193..196 for the
    // application buttons); the backend maps it to a key of its own.
    virtual HotKeyResult RegisterHotKey(int id, unsigned modifiers, unsigned key) = 0;
    virtual bool UnregisterHotKey(int id) = 0;
    // Takes the oldest pending press of a registered hot key; false when there is none.
    [[nodiscard]] virtual bool TakeHotKeyPress(int& id) = 0;

    // Posts message to a window of another program (or of another copy of this one).
    virtual bool PostPrivateMessage(const PrivateMessage& message) = 0;
    // Takes the oldest private message that arrived for window (one of ours); false when none.
    [[nodiscard]] virtual bool TakePrivateMessage(WindowHandle window, PrivateMessage& out) = 0;
};

// A window system without windows: what the system sees when no backend is installed.
class NoWindowSystem final : public WindowSystem {
  public:
    WindowHandle FindTopLevelWindow(std::optional<std::u16string_view>,
                                    std::optional<std::u16string_view>) override {
        return 0;
    }
    std::vector<TopLevelWindow> TopLevelWindows() override { return {}; }
    [[nodiscard]] bool WindowExists(WindowHandle) override { return false; }
    std::optional<ScreenRect> ClientRect(WindowHandle) override { return std::nullopt; }
    WindowHandle ForegroundWindow() override { return 0; }
    bool SetForegroundWindow(WindowHandle, bool) override { return false; }
    CursorShape SetCursor(CursorShape) override { return CursorShape::kArrow; }
    HotKeyResult RegisterHotKey(int, unsigned, unsigned) override { return HotKeyResult::kFailed; }
    bool UnregisterHotKey(int) override { return false; }
    [[nodiscard]] bool TakeHotKeyPress(int&) override { return false; }
    bool PostPrivateMessage(const PrivateMessage&) override { return false; }
    [[nodiscard]] bool TakePrivateMessage(WindowHandle, PrivateMessage&) override { return false; }
};

// The window system the system uses; a NoWindowSystem until a backend or test installs one.
WindowSystem& CurrentWindowSystem();
// Installs ws (not owned); nullptr restores the window-less default.
void SetCurrentWindowSystem(WindowSystem* ws);

}  // namespace ks
