#pragma once
// An in-memory desktop for tests: windows are added, moved and removed by the test; the calls
// the system makes (foreground, cursor, hot keys, posted messages) are recorded. Installs
// itself as the current window system for its lifetime when asked to, restoring the one before.

#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "platform/window_system.h"

namespace ks {

class FakeWindowSystem final : public WindowSystem {
  public:
    // install: make this the current window system until it is destroyed.
    explicit FakeWindowSystem(bool install = true);
    ~FakeWindowSystem() override;
    FakeWindowSystem(const FakeWindowSystem&) = delete;
    FakeWindowSystem& operator=(const FakeWindowSystem&) = delete;

    // --- the desktop, as the test arranges it ---
    // Adds a top-level window at the end of the window list; returns its handle (never 0).
    WindowHandle AddWindow(std::u16string className, std::u16string title, ScreenRect client = {});
    void RemoveWindow(WindowHandle window);
    void MoveWindow(WindowHandle window, ScreenRect client);
    void SetTitle(WindowHandle window, std::u16string title);
    // Windows are added shown; a hidden one still exists and is listed.
    void SetVisible(WindowHandle window, bool visible);
    // Gives window the focus without recording a call.
    void SetFocusDirectly(WindowHandle window) { foreground_ = window; }
    // A key combination that "another program" already grabs.
    void HoldHotKeyElsewhere(unsigned modifiers, unsigned key);
    // Queues a press of the hot key registered with id (ignored when id is not registered).
    bool PressHotKey(int id);
    // Called whenever the system looks up windows (FindTopLevelWindow, TopLevelWindows):
    // lets a test make a window appear "while" the system waits for it.
    void SetLookupHook(std::function<void()> hook) { lookupHook_ = std::move(hook); }

    // --- what the system did ---
    struct ForegroundCall {
        WindowHandle window;
        bool withOwnedWindows;
    };
    const std::vector<ForegroundCall>& ForegroundCalls() const { return foregroundCalls_; }
    const std::vector<CursorShape>& CursorCalls() const { return cursorCalls_; }
    CursorShape Cursor() const { return cursor_; }
    struct HotKey {
        unsigned modifiers;
        unsigned key;
    };
    const std::map<int, HotKey>& HotKeys() const { return hotKeys_; }
    int RegisterCalls() const { return registerCalls_; }
    int UnregisterCalls() const { return unregisterCalls_; }
    // Every message posted, in order, whether or not its target existed.
    const std::vector<PrivateMessage>& PostedMessages() const { return posted_; }
    int LookupCount() const { return lookups_; }

    // --- WindowSystem ---
    WindowHandle FindTopLevelWindow(std::optional<std::u16string_view> className,
                                    std::optional<std::u16string_view> title) override;
    std::vector<TopLevelWindow> TopLevelWindows() override;
    [[nodiscard]] bool WindowExists(WindowHandle window) override;
    std::optional<ScreenRect> ClientRect(WindowHandle window) override;
    WindowHandle ForegroundWindow() override;
    bool SetForegroundWindow(WindowHandle window, bool withOwnedWindows) override;
    CursorShape SetCursor(CursorShape shape) override;
    HotKeyResult RegisterHotKey(int id, unsigned modifiers, unsigned key) override;
    bool UnregisterHotKey(int id) override;
    [[nodiscard]] bool TakeHotKeyPress(int& id) override;
    bool PostPrivateMessage(const PrivateMessage& message) override;
    [[nodiscard]] bool TakePrivateMessage(WindowHandle window, PrivateMessage& out) override;

  private:
    struct Window {
        TopLevelWindow info;
        ScreenRect client;
        std::deque<PrivateMessage> inbox;
    };
    Window* Lookup(WindowHandle window);
    void NoteLookup();

    bool installed_;
    WindowSystem* previous_ = nullptr;
    std::vector<Window> windows_;
    WindowHandle nextHandle_ = 0x400000;  // even: see AddWindow
    WindowHandle foreground_ = 0;
    CursorShape cursor_ = CursorShape::kArrow;
    std::vector<ForegroundCall> foregroundCalls_;
    std::vector<CursorShape> cursorCalls_;
    std::map<int, HotKey> hotKeys_;
    std::vector<HotKey> heldElsewhere_;
    std::deque<int> presses_;
    int registerCalls_ = 0;
    int unregisterCalls_ = 0;
    std::vector<PrivateMessage> posted_;
    std::function<void()> lookupHook_;
    bool inHook_ = false;
    int lookups_ = 0;
};

}  // namespace ks
