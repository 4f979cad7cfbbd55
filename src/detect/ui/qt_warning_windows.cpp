#include "detect/ui/qt_warning_windows.h"

#include <QWindow>

#include "detect/ui/warning_screens.h"
#include "detect/ui/x11_popup.h"
#include "platform/device_fs.h"
#include "platform/text.h"

namespace ks {
namespace {

constexpr std::u16string_view kProgressBitmapPath = u"\\bitmaps\\152.bmp";

QRect ToRect(const WindowPlace& place) {
    return {place.x, place.y, place.width, place.height};
}

}  // namespace

QImage LoadProgressBitmap() {
    std::u16string path(kProgramFolder);
    path += kProgressBitmapPath;
    return LoadBitmapFromDevice(path);
}

QtWarningWindows::QtWarningWindows(QImage progressBitmap)
    : progressBitmap_(std::move(progressBitmap)), font_(WarningFont()) {}

QtWarningWindows::~QtWarningWindows() {
    for (int i = 0; i < kWarningWindowCount; ++i) {
        Destroy(static_cast<WarningWindow>(i));
    }
}

void QtWarningWindows::Create(WarningWindow window, WindowHandle owner, const WindowPlace& place) {
    Destroy(window);
    Slot& slot = SlotOf(window);
    switch (window) {
        case WarningWindow::kProgress:
            slot.screen = std::make_unique<ProgressWindow>(font_, &progressBitmap_);
            break;
        case WarningWindow::kInfo: {
            auto info = std::make_unique<InfoScreen>(font_);
            info->SetData(info_);
            slot.screen = std::move(info);
            break;
        }
        case WarningWindow::kSection: {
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
    screen.setGeometry(ToRect(place));
    screen.SetFocusOwner(owner);
    // The native window exists from here on, hidden, so that its class and owner are set
    // before it is first mapped.
    screen.winId();
    if (OnX11()) {
        SetX11WindowClass(screen.winId(), Utf16ToUtf8(WarningWindowClass(window)));
        if (owner != 0) {
            slot.owner.reset(QWindow::fromWinId(static_cast<WId>(owner)));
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
        slot.screen->windowHandle()->setTransientParent(nullptr);
    }
    slot.screen.reset();
    slot.owner.reset();
}

void QtWarningWindows::Move(WarningWindow window, const WindowPlace& place) {
    if (WarningScreen* screen = Screen(window)) {
        screen->setGeometry(ToRect(place));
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
    if (ProgressWindow* progress = Progress()) {
        progress->SetPercent(percent);
    }
}

void QtWarningWindows::SetInfo(const InfoScreenData& data) {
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
    return static_cast<ProgressWindow*>(Screen(WarningWindow::kProgress));
}

InfoScreen* QtWarningWindows::Info() const {
    return static_cast<InfoScreen*>(Screen(WarningWindow::kInfo));
}

SectionScreen* QtWarningWindows::Section() const {
    return static_cast<SectionScreen*>(Screen(WarningWindow::kSection));
}

}  // namespace ks
