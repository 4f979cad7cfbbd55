/*
 * Turns timer ticks, tray clicks, hot keys and messages from the window system into calls on the
 * functions in MainWindowWork. The pump timer polls the window system and reposts what it finds as
 * Qt events, which event() then hands on. A tray click opens the main menu, whose result either
 * brings the navigator forward or leads to Destroy(). Once destroyed_ is set, the pump, the hot
 * key and the tray do nothing more, although the widget lives on until its deferred deletion.
 */
#include "app/main_window.h"

#include <QCoreApplication>
#include <QIcon>

#include "app/menus.h"
#include "detect/warning_windows.h"
#include "platform/dialog_count.h"
#include "platform/ui/device_dialog.h"
#include "platform/window_system.h"
#include "ui/app_resources.h"
#include "ui/app_trace.h"

namespace ks {
namespace {

MainWindow* g_main = nullptr;
constexpr int kPumpPeriodMs = 50;

// A hot-key press handed from the window system to the window's own event handling.
class HotKeyEvent final : public QEvent {
  public:
    explicit HotKeyEvent(int hotKeyId) : QEvent(EventType()), id(hotKeyId) {}
    static QEvent::Type EventType() {
        // Registered once and kept in a static, because registerEventType() hands out a new number
        // on every call and event() must compare against the same one.
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    int id;
};

int TimerSlot(int id) {
    // The loop covers the slots before the last, and an id not found there falls through to the
    // last. The assertion keeps that fallback slot the repaint timer if the id list is reordered.
    constexpr int kRepaintSlot = kMainWindowTimerCount - 1;
    static_assert(kMainWindowTimerIds[kRepaintSlot] == kRepaintTimerId);
    for (int slot = 0; slot < kRepaintSlot; ++slot) {
        if (kMainWindowTimerIds[slot] == id) {
            return slot;
        }
    }
    return kRepaintSlot;
}

// Connects a timer to one part of the work, which may be missing.
void RunOnTimeout(QTimer& timer, QObject* context, const std::function<void()>& work) {
    // The lambda holds a reference, not a copy, so the function passed in must outlive the
    // connection. Whether it is empty is tested at each timeout.
    QObject::connect(&timer, &QTimer::timeout, context, [&work] {
        if (work) {
            work();
        }
    });
}

}  // namespace

MainWindow* TheMainWindow() {
    return g_main;
}

MainWindow::MainWindow(const QString& title, MainWindowWork work)
    : QWidget(nullptr), work_(std::move(work)) {
    setObjectName(title);
    setWindowTitle(title);
    // A native window that is never mapped: other copies find it by class and title.
    handle_ = static_cast<WindowHandle>(winId());
    g_main = this;

    for (int slot = 0; slot < kMainWindowTimerCount; ++slot) {
        timers_[slot].setObjectName(QStringLiteral("timer %1").arg(kMainWindowTimerIds[slot]));
    }
    // These must be the members of work_: the constructor's own parameter has been moved from and
    // dies on return. The three timers are connected here but not started.
    RunOnTimeout(Timer(kCandidateTimerId), this, work_.refreshCandidates);
    RunOnTimeout(Timer(kMapCheckTimerId), this, work_.mapCheck);
    RunOnTimeout(Timer(kDetectionTimerId), this, work_.detectionTick);
    connect(&Timer(kRepaintTimerId), &QTimer::timeout, this, &MainWindow::RepaintWarningWindows);
    // On creation: the repaint timer.
    Timer(kRepaintTimerId).start(static_cast<int>(kRepaintPeriodMs));

    connect(&pump_, &QTimer::timeout, this, &MainWindow::Pump);
    pump_.start(kPumpPeriodMs);
}

MainWindow::~MainWindow() {
    // The comparison keeps an older window from clearing the pointer of a newer one.
    if (g_main == this) {
        g_main = nullptr;
    }
}

QTimer& MainWindow::Timer(int id) {
    return timers_[TimerSlot(id)];
}

void MainWindow::AddTrayIcon() {
    if (tray_) {
        return;
    }
    tray_ = std::make_unique<QSystemTrayIcon>();
    tray_->setObjectName(QString::number(kTrayIconId));
    tray_->setIcon(QIcon(LoadIconResource(kTrayIconResource, kTrayIconPixels)));
    tray_->setToolTip(windowTitle());
    connect(tray_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A plain click becomes a private message, so it takes the same path through
                // event() to OnTrayMessage as one sent from outside.
                if (reason == QSystemTrayIcon::Trigger) {
                    PostPrivateMessage(this, kTrayMessage, kTrayIconId, kLeftButtonUp);
                }
            });
    tray_->show();
    TraceEvent("tray",
               ",\"icon\":\"added\",\"available\":" +
                   std::string(QSystemTrayIcon::isSystemTrayAvailable() ? "true" : "false"));
}

void MainWindow::RemoveTrayIcon() {
    if (tray_) {
        tray_->hide();
        tray_.reset();
        TraceEvent("tray", ",\"icon\":\"removed\"");
    }
}

void MainWindow::Pump() {
    if (destroyed_) {
        return;
    }
    WindowSystem& ws = CurrentWindowSystem();
    int id = 0;
    // Presses and messages are posted, not handled here, so both queues are drained before a
    // handler can open a menu with its own event loop.
    while (ws.TakeHotKeyPress(id)) {
        QCoreApplication::postEvent(this, new HotKeyEvent(id));
    }
    PrivateMessage message;
    while (ws.TakePrivateMessage(handle_, message)) {
        QCoreApplication::postEvent(
            this, new PrivateMessageEvent(message.message, message.wParam,
                                          static_cast<std::intptr_t>(message.lParam)));
    }
}

bool MainWindow::event(QEvent* event) {
    if (event->type() == PrivateMessageEvent::EventType()) {
        const auto& message = static_cast<const PrivateMessageEvent&>(*event);
        if (message.message == kTrayMessage) {
            OnTrayMessage(message.wParam, message.lParam);
        }
        return true;
    }
    if (event->type() == HotKeyEvent::EventType()) {
        const auto& press = static_cast<const HotKeyEvent&>(*event);
        // An event posted before Destroy() can still arrive before the widget is deleted, hence
        // the check.
        if (press.id == kHotKeyId && !destroyed_) {
            TraceEvent("hotkey");
            if (work_.hotKey) {
                work_.hotKey();
            }
        }
        return true;
    }
    return QWidget::event(event);
}

void MainWindow::OnTrayMessage(std::uintptr_t wParam, std::intptr_t lParam) {
    // An open dialog blocks the menu, so a second click cannot stack another menu on top.
    if (destroyed_ || lParam != kLeftButtonUp || OpenDialogCount() != 0) {
        return;
    }
    TraceEvent("menu", ",\"parameter\":" + std::to_string(wParam));
    const int result = RunMainMenu(static_cast<std::intptr_t>(wParam));
    TraceEvent("menu closed", ",\"result\":" + std::to_string(result));
    // Only 0 ends the program. RunMainMenu's -1, for a menu that could not be shown, counts as
    // going on.
    if (result != 0) {
        if (work_.bringNavigatorToForeground) {
            work_.bringNavigatorToForeground();
        }
    } else {
        Destroy();
    }
}

void MainWindow::RepaintWarningWindows() {
    WarningWindows& windows = CurrentWarningWindows();
    // Without a progress window nothing is repainted, not even the section window. The info window
    // follows the visibility of the progress window.
    if (!windows.Exists(WarningWindow::kProgress)) {
        return;
    }
    if (windows.IsVisible(WarningWindow::kProgress)) {
        windows.RepaintNow(WarningWindow::kProgress);
        windows.RepaintNow(WarningWindow::kInfo);
    }
    if (windows.IsVisible(WarningWindow::kSection)) {
        windows.RepaintNow(WarningWindow::kSection);
    }
}

void MainWindow::Destroy() {
    if (destroyed_) {
        return;
    }
    // Set before shutDown runs, so a nested call to Destroy() returns at once.
    destroyed_ = true;
    Timer(kRepaintTimerId).stop();
    pump_.stop();
    if (work_.shutDown) {
        work_.shutDown();
    }
    if (g_main == this) {
        g_main = nullptr;
    }
    TraceEvent("quit");
    // Queued so that a running event loop delivers it; exit() called with no loop running has no
    // effect.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    // Deletion is deferred because Destroy() can be called from this window's own event(), which
    // still has to return through the object.
    deleteLater();
}

}  // namespace ks
