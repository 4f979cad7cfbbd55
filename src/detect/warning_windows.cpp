/*
 * Holds the process-wide pointer to the window set in use and implements the set that paints
 * nothing: it keeps the state of each window in memory and reports calls as events. Create has to
 * come first, because Destroy, Move, Show and Hide on a window that does not exist return without
 * an event. State is changed before the event is recorded, so a listener that queries the set sees
 * the new state.
 */
#include "detect/warning_windows.h"

#include "detect/recording_warning_windows.h"

namespace ks {

namespace {
// Read afresh at each CurrentWarningWindows() call, so an installed set must be replaced or reset
// to null before it is destroyed.
WarningWindows* g_windows = nullptr;
}  // namespace

std::string_view WarningWindowName(WarningWindow window) {
    switch (window) {
        case WarningWindow::kProgress:
            return "progress";
        case WarningWindow::kSection:
            return "section";
        case WarningWindow::kInfo:
            return "info";
    }
    // Reached only by a value outside the enumeration, such as a cast integer.
    return "?";
}

std::u16string_view WarningWindowClass(WarningWindow window) {
    switch (window) {
        case WarningWindow::kProgress:
            return u"KerbsentryProgress";
        case WarningWindow::kSection:
            return u"KerbsentrySectionScreen";
        case WarningWindow::kInfo:
            return u"KerbsentryInfoScreen";
    }
    return u"";
}

WarningWindows& CurrentWarningWindows() {
    static RecordingWarningWindows fallback = [] {
        RecordingWarningWindows windows;
        // The fallback lives as long as the program; with event keeping on, its list would grow
        // with each call.
        windows.SetKeepEvents(false);
        return windows;
    }();
    return g_windows != nullptr ? *g_windows : fallback;
}

void SetCurrentWarningWindows(WarningWindows* windows) {
    g_windows = windows;
}

void RecordingWarningWindows::Record(Call call, WarningWindow window) {
    Event event{call, window};
    if (keepEvents_) {
        events_.push_back(event);
    }
    // Runs whether or not events are kept.
    if (listener_) {
        listener_(event);
    }
}

void RecordingWarningWindows::Create(WarningWindow window, WindowHandle owner,
                                     const WindowPlace& place) {
    State& s = states_[Slot(window)];
    // A second Create starts over, so nothing of the earlier window's visibility or invalidation
    // count remains.
    s = State{};
    s.exists = true;
    s.owner = owner;
    s.place = place;
    if (window == WarningWindow::kProgress) {
        progress_ = 0;
    }
    Record(Call::kCreate, window);
}

bool RecordingWarningWindows::Exists(WarningWindow window) const {
    return states_[Slot(window)].exists;
}

void RecordingWarningWindows::Destroy(WarningWindow window) {
    if (!states_[Slot(window)].exists) {
        return;
    }
    states_[Slot(window)] = State{};
    Record(Call::kDestroy, window);
}

void RecordingWarningWindows::Move(WarningWindow window, const WindowPlace& place) {
    if (!states_[Slot(window)].exists) {
        return;
    }
    states_[Slot(window)].place = place;
    Record(Call::kMove, window);
}

void RecordingWarningWindows::Show(WarningWindow window) {
    State& s = states_[Slot(window)];
    if (!s.exists) {
        return;
    }
    s.visible = true;
    Record(Call::kShow, window);
}

void RecordingWarningWindows::Hide(WarningWindow window) {
    State& s = states_[Slot(window)];
    if (!s.exists) {
        return;
    }
    s.visible = false;
    Record(Call::kHide, window);
}

bool RecordingWarningWindows::IsVisible(WarningWindow window) const {
    const State& s = states_[Slot(window)];
    return s.exists && s.visible;
}

void RecordingWarningWindows::SetProgress(int percent) {
    progress_ = percent;
    // Counts as an invalidation but leaves a single kProgress event. There is no existence check
    // here: a percentage set before Create is accepted, then zeroed by Create, whereas info and
    // section data survive it.
    ++states_[Slot(WarningWindow::kProgress)].invalidations;
    Record(Call::kProgress, WarningWindow::kProgress);
}

void RecordingWarningWindows::SetInfo(const InfoScreenData& data) {
    info_ = data;
    Record(Call::kInfo, WarningWindow::kInfo);
}

void RecordingWarningWindows::SetSection(const SectionScreenData& data) {
    section_ = data;
    Record(Call::kSection, WarningWindow::kSection);
}

void RecordingWarningWindows::Invalidate(WarningWindow window) {
    ++states_[Slot(window)].invalidations;
    Record(Call::kInvalidate, window);
}

void RecordingWarningWindows::RepaintNow(WarningWindow window) {
    // Leaves just the event; the invalidation count stays as it is.
    Record(Call::kRepaint, window);
}

}  // namespace ks
