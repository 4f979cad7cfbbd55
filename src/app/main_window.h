#pragma once
// The program's main window: never shown, found by other copies of the program by its class
// and title. It owns the timers that drive detection and keep the warning windows painted
// (detection_cycle.h names them), the tray icon and the recording hot key.

#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>

#include "detect/detection_cycle.h"
#include "platform/message_box.h"

namespace ks {

class PrivateMessageEvent;

inline constexpr std::uint32_t kTrayMessage = 2025;
inline constexpr std::uint32_t kTrayIconId = 101;
inline constexpr std::intptr_t kLeftButtonUp = 514;
inline constexpr int kTrayIconResource = 150;
inline constexpr int kTrayIconPixels = 16;
inline constexpr int kHotKeyId = 11;

// The timers the window owns, in the order of its timer slots.
inline constexpr int kMainWindowTimerIds[] = {kCandidateTimerId, kMapCheckTimerId,
                                              kDetectionTimerId, kRepaintTimerId};
inline constexpr int kMainWindowTimerCount = static_cast<int>(std::size(kMainWindowTimerIds));

// What the main window's timers and hot key run.
struct MainWindowWork {
    std::function<void()> refreshCandidates;  // kCandidateTimerId
    std::function<void()> mapCheck;           // kMapCheckTimerId
    std::function<void()> detectionTick;      // kDetectionTimerId
    std::function<void()> hotKey;             // the recording hot key
    std::function<int()> bringNavigatorToForeground;
    std::function<void()> shutDown;  // when the window is destroyed
};

class MainWindow final : public QWidget {
    Q_OBJECT
  public:
    MainWindow(const QString& title, MainWindowWork work);
    ~MainWindow() override;

    WindowHandle Handle() const { return handle_; }
    // The timer with that id; an id the window does not own gives the repaint timer.
    QTimer& Timer(int id);
    // Adds and removes the tray icon (identifier 101, icon 150, tip the title).
    void AddTrayIcon();
    void RemoveTrayIcon();
    bool HasTrayIcon() const { return tray_ != nullptr; }
    QSystemTrayIcon* TrayIcon() const { return tray_.get(); }

    // Takes what the window system has queued for us: hot-key presses, private messages.
    void Pump();
    // The window's destruction: the repaint timer stops, shutdown runs, the message loop is told to
    // end with 0. The widget itself goes later.
    void Destroy();
    bool Destroyed() const { return destroyed_; }
    // kRepaintTimerId: repaints the visible warning windows so that they stay drawn over the
    // navigator.
    void RepaintWarningWindows();

  protected:
    bool event(QEvent* event) override;

  private:
    void OnTrayMessage(std::uintptr_t wParam, std::intptr_t lParam);

    MainWindowWork work_;
    WindowHandle handle_ = 0;
    QTimer timers_[kMainWindowTimerCount];
    QTimer pump_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    bool destroyed_ = false;
};

// The main window while it exists.
MainWindow* TheMainWindow();

}  // namespace ks
