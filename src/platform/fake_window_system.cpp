/*
 * Simulates a desktop in memory: a list of windows in the order they were added, a foreground
 * handle, a cursor, a hot key table and message queues. The test changes this state through its
 * own methods, and the WindowSystem overrides read and change the same state while logging or
 * counting many of the calls. Hot key presses and private messages wait in first-in, first-out
 * queues until they are taken.
 */
#include "platform/fake_window_system.h"

#include <algorithm>
#include <utility>

namespace ks {

FakeWindowSystem::FakeWindowSystem(bool install) : installed_(install) {
    if (installed_) {
        // The earlier system must be read before this one replaces it, or the destructor would
        // have nothing to restore.
        previous_ = &CurrentWindowSystem();
        SetCurrentWindowSystem(this);
    }
}

FakeWindowSystem::~FakeWindowSystem() {
    // Restores only while this object is still the current one, so a system installed later is not
    // displaced.
    if (installed_ && &CurrentWindowSystem() == this) {
        SetCurrentWindowSystem(previous_);
    }
}

WindowHandle FakeWindowSystem::AddWindow(std::u16string className, std::u16string title,
                                         ScreenRect client) {
    Window w;
    // The first window gets 0x400000, the next 0x400002; handles are not reused after a removal.
    w.info.handle = nextHandle_;
    // Even handles with steps of two keep the lowest bit free, as real handles do, so a
    // handle passed on with that bit set is never taken for the window itself.
    nextHandle_ += 2;
    w.info.className = std::move(className);
    w.info.title = std::move(title);
    w.client = client;
    windows_.push_back(std::move(w));
    return windows_.back().info.handle;
}

void FakeWindowSystem::RemoveWindow(WindowHandle window) {
    // The window's inbox goes with it, so messages not yet taken are lost.
    std::erase_if(windows_, [&](const Window& w) { return w.info.handle == window; });
    if (foreground_ == window) {
        foreground_ = 0;
    }
}

void FakeWindowSystem::MoveWindow(WindowHandle window, ScreenRect client) {
    if (Window* w = Lookup(window)) {
        w->client = client;
    }
}

void FakeWindowSystem::SetTitle(WindowHandle window, std::u16string title) {
    if (Window* w = Lookup(window)) {
        w->info.title = std::move(title);
    }
}

void FakeWindowSystem::SetVisible(WindowHandle window, bool visible) {
    if (Window* w = Lookup(window)) {
        w->info.visible = visible;
    }
}

void FakeWindowSystem::HoldHotKeyElsewhere(unsigned modifiers, unsigned key) {
    // Affects later registrations only; a hot key already in hotKeys_ keeps its combination.
    heldElsewhere_.push_back({modifiers, key});
}

bool FakeWindowSystem::PressHotKey(int id) {
    if (hotKeys_.count(id) == 0) {
        return false;
    }
    presses_.push_back(id);
    return true;
}

// The pointer goes into windows_, so it must not be kept across AddWindow or RemoveWindow, which
// can move the elements.
FakeWindowSystem::Window* FakeWindowSystem::Lookup(WindowHandle window) {
    for (Window& w : windows_) {
        if (w.info.handle == window) {
            return &w;
        }
    }
    return nullptr;
}

void FakeWindowSystem::NoteLookup() {
    ++lookups_;
    // inHook_ keeps a hook that itself looks up windows from calling itself without end; such
    // nested lookups are still counted.
    if (lookupHook_ && !inHook_) {
        inHook_ = true;
        lookupHook_();
        inHook_ = false;
    }
}

WindowHandle FakeWindowSystem::FindTopLevelWindow(std::optional<std::u16string_view> className,
                                                  std::optional<std::u16string_view> title) {
    // Runs the hook before the scan, so a window it adds is found by this same call and the loop
    // never sees the list change.
    NoteLookup();
    for (const Window& w : windows_) {
        // A criterion left out matches every window; with both left out the first window in the
        // list is returned.
        if ((!className || w.info.className == *className) && (!title || w.info.title == *title)) {
            return w.info.handle;
        }
    }
    return 0;
}

std::vector<TopLevelWindow> FakeWindowSystem::TopLevelWindows() {
    NoteLookup();
    std::vector<TopLevelWindow> list;
    for (const Window& w : windows_) {
        list.push_back(w.info);
    }
    return list;
}

bool FakeWindowSystem::WindowExists(WindowHandle window) {
    return Lookup(window) != nullptr;
}

std::optional<ScreenRect> FakeWindowSystem::ClientRect(WindowHandle window) {
    if (Window* w = Lookup(window)) {
        return w->client;
    }
    return std::nullopt;
}

WindowHandle FakeWindowSystem::ForegroundWindow() {
    return foreground_;
}

bool FakeWindowSystem::SetForegroundWindow(WindowHandle window, bool withOwnedWindows) {
    // Logged before the check, so attempts on a missing window are recorded too, though they leave
    // the foreground unchanged.
    foregroundCalls_.push_back({window, withOwnedWindows});
    if (Lookup(window) == nullptr) {
        return false;
    }
    foreground_ = window;
    return true;
}

CursorShape FakeWindowSystem::SetCursor(CursorShape shape) {
    cursorCalls_.push_back(shape);
    return std::exchange(cursor_, shape);
}

HotKeyResult FakeWindowSystem::RegisterHotKey(int id, unsigned modifiers, unsigned key) {
    ++registerCalls_;
    // An id in use fails before the combination is looked at, so it gives kFailed even for a
    // combination held elsewhere.
    if (hotKeys_.count(id) != 0) {
        return HotKeyResult::kFailed;
    }
    for (const HotKey& held : heldElsewhere_) {
        if (held.modifiers == modifiers && held.key == key) {
            return HotKeyResult::kHeldByOther;
        }
    }
    hotKeys_[id] = {modifiers, key};
    return HotKeyResult::kRegistered;
}

bool FakeWindowSystem::UnregisterHotKey(int id) {
    ++unregisterCalls_;
    if (hotKeys_.erase(id) == 0) {
        return false;
    }
    // Drops presses still queued, so that TakeHotKeyPress does not report an id after its hot key
    // is gone.
    std::erase(presses_, id);
    return true;
}

bool FakeWindowSystem::TakeHotKeyPress(int& id) {
    if (presses_.empty()) {
        return false;
    }
    id = presses_.front();
    presses_.pop_front();
    return true;
}

bool FakeWindowSystem::PostPrivateMessage(const PrivateMessage& message) {
    posted_.push_back(message);
    Window* w = Lookup(message.target);
    if (w == nullptr) {
        return false;
    }
    w->inbox.push_back(message);
    return true;
}

bool FakeWindowSystem::TakePrivateMessage(WindowHandle window, PrivateMessage& out) {
    Window* w = Lookup(window);
    if (w == nullptr || w->inbox.empty()) {
        return false;
    }
    out = w->inbox.front();
    w->inbox.pop_front();
    return true;
}

}  // namespace ks
