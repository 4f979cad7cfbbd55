#pragma once
// The warning windows on the screen: Qt tool windows placed over the navigator's window, owned
// by it (transient for it on X11), never taking the focus.

#include <QFont>
#include <QImage>
#include <functional>
#include <memory>

#include "detect/section_monitor.h"
#include "detect/warning_windows.h"

class QWindow;

namespace ks {

class WarningScreen;
class ProgressWindow;
class InfoScreen;
class SectionScreen;

// Bitmap resource 152 from the installed data folder; a null image when missing.
QImage LoadProgressBitmap();

// The detection cycle places the windows from the navigator's client area (in screen pixels)
// with the margins and sizes of the 240 x 320 screen; this is the place with those figures
// times scale, the parts that follow the client area's size kept.
WindowPlace ScaledWarningPlace(WarningWindow window, const WindowPlace& place, int scale);

class QtWarningWindows final : public WarningWindows {
  public:
    // progressBitmap: what the progress bar fills with (bitmap 152).
    explicit QtWarningWindows(QImage progressBitmap = LoadProgressBitmap());
    ~QtWarningWindows() override;
    QtWarningWindows(const QtWarningWindows&) = delete;
    QtWarningWindows& operator=(const QtWarningWindows&) = delete;

    void Create(WarningWindow window, WindowHandle owner, const WindowPlace& place) override;
    bool Exists(WarningWindow window) const override;
    void Destroy(WarningWindow window) override;
    void Move(WarningWindow window, const WindowPlace& place) override;
    void Show(WarningWindow window) override;
    void Hide(WarningWindow window) override;
    bool IsVisible(WarningWindow window) const override;
    void SetProgress(int percent) override;
    void SetInfo(const InfoScreenData& data) override;
    void SetSection(const SectionScreenData& data) override;
    void Invalidate(WarningWindow window) override;
    void RepaintNow(WarningWindow window) override;

    // What a tap on the section screen does; ResetSection (the next detection tick then hides
    // the screen with the end-of-section sound) unless a test says otherwise.
    void SetSectionTapHandler(std::function<void()> onTap) { onSectionTap_ = std::move(onTap); }

    // The widget of a window, or none (tests, screenshots).
    WarningScreen* Screen(WarningWindow window) const;
    ProgressWindow* Progress() const;
    InfoScreen* Info() const;
    SectionScreen* Section() const;

  private:
    struct Slot {
        std::unique_ptr<WarningScreen> screen;
        std::unique_ptr<QWindow> owner;  // the navigator's window as Qt knows a foreign one
    };
    Slot& SlotOf(WarningWindow window) { return slots_[static_cast<int>(window)]; }
    const Slot& SlotOf(WarningWindow window) const { return slots_[static_cast<int>(window)]; }

    QImage progressBitmap_;
    QFont font_;
    Slot slots_[kWarningWindowCount];
    InfoScreenData info_;
    SectionScreenData section_;
    std::function<void()> onSectionTap_ = &ResetSection;
};

}  // namespace ks
