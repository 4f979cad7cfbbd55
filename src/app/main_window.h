#pragma once
// The program's main window: never shown, found by other copies of the program by its class
// and title. It owns the timers that drive detection, the 250 ms timer that keeps the warning
// windows painted, the tray icon and the recording hot key.

#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/message_box.h"

namespace ks {

class PrivateMessageEvent;

inline constexpr std::uint32_t kTrayMessage = 2025;
inline constexpr std::uint32_t kTrayIconId = 101;
inline constexpr std::intptr_t kLeftButtonUp = 514;
inline constexpr int kTrayIconResource = 150;
inline constexpr int kTrayIconPixels = 16;
inline constexpr int kHotKeyId = 11;
inline constexpr int kRepaintTimerId = 99;
inline constexpr int kRepaintPeriodMs = 250;
inline constexpr int kCandidateTimerPeriodMs = 30000;
inline constexpr int kMapCheckTimerPeriodMs = 5000;
// The platform's shortest timer period: a detection interval of 0 does not spin.
inline constexpr int kShortestTimerMs = 10;

// What the main window's timers and hot key run.
struct MainWindowWork {
    std::function<void()> refreshCandidates;  // timer 1
    std::function<void()> mapCheck;           // timer 2
    std::function<void()> detectionTick;      // timer 3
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
    QTimer& Timer(int id);
    // Adds and removes the tray icon (identifier 101, icon 150, tip the title).
    void AddTrayIcon();
    void RemoveTrayIcon();
    bool HasTrayIcon() const { return tray_ != nullptr; }
    QSystemTrayIcon* TrayIcon() const { return tray_.get(); }

    // Takes what the window system has queued for us: hot-key presses, private messages.
    void Pump();
    // The window's destruction: timer 99 stops, shutdown runs, the message loop is told to
    // end with 0. The widget itself goes later.
    void Destroy();
    bool Destroyed() const { return destroyed_; }
    // Timer 99: repaints the visible warning windows so that they stay drawn over the
    // navigator.
    void RepaintWarningWindows();

  protected:
    bool event(QEvent* event) override;

  private:
    void OnTrayMessage(std::uintptr_t wParam, std::intptr_t lParam);

    MainWindowWork work_;
    WindowHandle handle_ = 0;
    QTimer timers_[4];  // 1, 2, 3, 99
    QTimer pump_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    bool destroyed_ = false;
};

// The main window while it exists.
MainWindow* TheMainWindow();

}  // namespace ks
