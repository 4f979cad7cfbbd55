/*
 * Carries out the detection cycle's window calls on Qt widgets, with one slot per window holding
 * the widget and a wrapper for its owner's native window. Places arrive in the unscaled layout and
 * are scaled on the way in, by both Create and Move. Calls for a window that has not been created
 * do nothing visible, but info and section data are kept and handed to the screen when it is
 * created. Destroy takes a slot apart in a fixed order, and both Create and the destructor rely on
 * it.
 */
#include "detect/ui/qt_warning_windows.h"

#include <QWindow>
#include <algorithm>

#include "detect/ui/warning_screens.h"
#include "detect/ui/x11_popup.h"
#include "platform/device_fs.h"
#include "platform/text.h"
#include "platform/ui/screen_scale.h"

namespace ks {
namespace {

constexpr std::u16string_view kProgressBitmapPath = u"\\bitmaps\\152.bmp";

// The cycle's figures: insets from the client area's edges and the fixed sizes.
constexpr int kTopInset = 3;
// Distance from the bar's left edge to the client area's right edge: 16 of width plus a margin of
// 3.
constexpr int kProgressRightInset = 19;
constexpr int kProgressWidth = 16;
// Total taken off the client area's height, top inset included.
constexpr int kProgressBottomInset = 78;
constexpr int kSectionLeft = 3;
constexpr int kSectionWidth = 42;
constexpr int kScreenHeight = 60;
// The section screen's left margin of 3, its width of 42 and a gap of 3.
constexpr int kInfoLeft = 48;
// Taken off the client area's width: 48 to the left of the screen and 22 to its right, which
// clears the progress bar's 19 by a gap of 3.
constexpr int kInfoRightInset = 70;

QRect ToRect(const WindowPlace& place) {
    return {place.x, place.y, place.width, place.height};
}

QRect ScaledRect(WarningWindow window, const WindowPlace& place) {
    return ToRect(ScaledWarningPlace(window, place, ScreenScale()));
}

}  // namespace

WindowPlace ScaledWarningPlace(WarningWindow window, const WindowPlace& p, int scale) {
    if (scale <= 1) {
        return p;
    }
    // Back to the client area's edges, then out again with the bigger figures.
    const int top = p.y - kTopInset;
    WindowPlace scaled = p;
    // The height of the client area's top edge is the same for all three windows, so y is settled
    // before the switch.
    scaled.y = top + kTopInset * scale;
    switch (window) {
        // For a client area 240 wide starting at x 0, p.x is 221 and right comes out as 240. Scale
        // 2 then gives x 202 and width 32, which leaves a margin of 6.
        case WarningWindow::kProgress: {
            const int right = p.x + kProgressRightInset;
            const int height = p.height + kProgressBottomInset;
            scaled.x = right - kProgressRightInset * scale;
            scaled.width = kProgressWidth * scale;
            // A client area lower than the scaled inset gives an empty bar instead of a negative
            // height.
            scaled.height = std::max(0, height - kProgressBottomInset * scale);
            break;
        }
        case WarningWindow::kSection: {
            const int left = p.x - kSectionLeft;
            scaled.x = left + kSectionLeft * scale;
            scaled.width = kSectionWidth * scale;
            scaled.height = kScreenHeight * scale;
            break;
        }
        // In the same 240-wide area p.x is 48 and p.width 170. Scale 2 gives x 96 and width 100,
        // so the screen ends at 196, 6 short of the progress bar at 202.
        case WarningWindow::kInfo: {
            const int left = p.x - kInfoLeft;
            const int width = p.width + kInfoRightInset;
            scaled.x = left + kInfoLeft * scale;
            scaled.width = std::max(0, width - kInfoRightInset * scale);
            scaled.height = kScreenHeight * scale;
            break;
        }
    }
    return scaled;
}

QImage LoadProgressBitmap() {
    std::u16string path(kProgramFolder);
    path += kProgressBitmapPath;
    return LoadBitmapFromDevice(path);
}

QtWarningWindows::QtWarningWindows(QImage progressBitmap)
    : progressBitmap_(std::move(progressBitmap)), font_(WarningFont()) {}

QtWarningWindows::~QtWarningWindows() {
    // Left to the members, each slot would free its owner wrapper before its screen, because
    // members are destroyed in reverse order. Destroy does it the other way round.
    for (int i = 0; i < kWarningWindowCount; ++i) {
        Destroy(static_cast<WarningWindow>(i));
    }
}

void QtWarningWindows::Create(WarningWindow window, WindowHandle owner, const WindowPlace& place) {
    // Creating a window again replaces the old widget, and the new one stays hidden until Show.
    Destroy(window);
    Slot& slot = SlotOf(window);
    switch (window) {
        case WarningWindow::kProgress:
            // The widget keeps a pointer to this object's bitmap, so it must not outlive the
            // object; the destructor sees to that.
            slot.screen = std::make_unique<ProgressWindow>(font_, &progressBitmap_);
            break;
        case WarningWindow::kInfo: {
            auto info = std::make_unique<InfoScreen>(font_);
            info->SetData(info_);
            slot.screen = std::move(info);
            break;
        }
        case WarningWindow::kSection: {
            // The handler is looked up at the moment of the tap, so one set after the screen was
            // created still takes effect, and an empty one makes the tap do nothing.
            auto section = std::make_unique<SectionScreen>(font_, [this] {
                if (onSectionTap_) {
                    onSectionTap_();
                }
            });
            section->SetData(section_);
            slot.screen = std::move(section);
            break;
        }
    }
    WarningScreen& screen = *slot.screen;
    screen.setGeometry(ScaledRect(window, place));
    screen.SetFocusOwner(owner);
    // The native window exists from here on, hidden, so that its class and owner are set
    // before it is first mapped.
    screen.winId();
    if (OnX11()) {
        SetX11WindowClass(screen.winId(), Utf16ToUtf8(WarningWindowClass(window)));
        if (owner != 0) {
            slot.owner.reset(QWindow::fromWinId(static_cast<WId>(owner)));
            // Qt can return no wrapper for a foreign window; the screen then works without a
            // transient parent.
            if (slot.owner != nullptr && screen.windowHandle() != nullptr) {
                screen.windowHandle()->setTransientParent(slot.owner.get());
            }
        }
    }
}

bool QtWarningWindows::Exists(WarningWindow window) const {
    return SlotOf(window).screen != nullptr;
}

void QtWarningWindows::Destroy(WarningWindow window) {
    Slot& slot = SlotOf(window);
    if (slot.screen != nullptr && slot.screen->windowHandle() != nullptr) {
        // The link to the owner is cut while both windows still exist, before the wrapper it
        // points to is freed below. An empty slot passes through unharmed.
        slot.screen->windowHandle()->setTransientParent(nullptr);
    }
    slot.screen.reset();
    slot.owner.reset();
}

void QtWarningWindows::Move(WarningWindow window, const WindowPlace& place) {
    if (WarningScreen* screen = Screen(window)) {
        screen->setGeometry(ScaledRect(window, place));
        screen->repaint();
    }
}

void QtWarningWindows::Show(WarningWindow window) {
    if (WarningScreen* screen = Screen(window)) {
        screen->show();
        screen->raise();
    }
}

void QtWarningWindows::Hide(WarningWindow window) {
    if (WarningScreen* screen = Screen(window)) {
        screen->hide();
    }
}

bool QtWarningWindows::IsVisible(WarningWindow window) const {
    const WarningScreen* screen = Screen(window);
    return screen != nullptr && screen->isVisible();
}

void QtWarningWindows::SetProgress(int percent) {
    // Unlike the info and section data, the percentage is not kept here: without a progress window
    // it is dropped.
    if (ProgressWindow* progress = Progress()) {
        progress->SetPercent(percent);
    }
}

void QtWarningWindows::SetInfo(const InfoScreenData& data) {
    // Stored even when there is no screen, so that a later Create starts with the latest data.
    info_ = data;
    if (InfoScreen* info = Info()) {
        info->SetData(data);
    }
}

void QtWarningWindows::SetSection(const SectionScreenData& data) {
    section_ = data;
    if (SectionScreen* section = Section()) {
        section->SetData(data);
    }
}

void QtWarningWindows::Invalidate(WarningWindow window) {
    if (WarningScreen* screen = Screen(window)) {
        // Only queues a paint, and Qt merges several requests into one. RepaintNow paints before
        // it returns.
        screen->update();
    }
}

void QtWarningWindows::RepaintNow(WarningWindow window) {
    WarningScreen* screen = Screen(window);
    if (screen == nullptr || !screen->isVisible()) {
        return;
    }
    // Without a window manager nothing keeps an owned window above its owner: the navigator
    // coming to the front would cover the screens until they are raised again.
    screen->raise();
    screen->repaint();
}

WarningScreen* QtWarningWindows::Screen(WarningWindow window) const {
    return SlotOf(window).screen.get();
}

ProgressWindow* QtWarningWindows::Progress() const {
    // The cast holds because Create puts nothing but a ProgressWindow into this slot; an empty
    // slot gives null. The two functions below rely on the same pairing.
    return static_cast<ProgressWindow*>(Screen(WarningWindow::kProgress));
}

InfoScreen* QtWarningWindows::Info() const {
    return static_cast<InfoScreen*>(Screen(WarningWindow::kInfo));
}

SectionScreen* QtWarningWindows::Section() const {
    return static_cast<SectionScreen*>(Screen(WarningWindow::kSection));
}

}  // namespace ks
