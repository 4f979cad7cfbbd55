/*
 * Connects the X11 window system to Qt's event loop. Installing it creates the window system on
 * Qt's own X connection, makes it the current one and hooks a filter into the application, which
 * offers it each X event before Qt acts on it. Destroying the handle undoes this. Without X11, at
 * build time or at run time, the handle is null.
 */
#include "x11_bridge.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include "app/main_window.h"
#include "platform/window_system.h"

#ifdef KERBSENTRY_WITH_X11
#include <xcb/xcb.h>

#include "platform/x11/x11_window_system.h"
#endif

namespace ks {

#ifdef KERBSENTRY_WITH_X11
namespace {

// Hands Qt's X events to the window system; hot-key presses and private messages for us are
// then taken by the main window.
class X11EventBridge final : public QAbstractNativeEventFilter {
  public:
    explicit X11EventBridge(X11WindowSystem& ws) : ws_(ws) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        // The cast below holds only for this event type; other platforms pass messages of other
        // kinds.
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        if (!ws_.HandleEvent(static_cast<const xcb_generic_event_t*>(message))) {
            return false;
        }
        // The main window may not exist yet or any more; the event still counts as taken, and true
        // keeps Qt from handling it.
        if (MainWindow* window = TheMainWindow()) {
            window->Pump();
        }
        return true;
    }

  private:
    X11WindowSystem& ws_;
};

}  // namespace

class X11Installation {
  public:
    explicit X11Installation(std::unique_ptr<X11WindowSystem> ws)
        : ws_(std::move(ws)), bridge_(*ws_) {
        QCoreApplication::instance()->installNativeEventFilter(&bridge_);
        SetCurrentWindowSystem(ws_.get());
    }
    ~X11Installation() {
        // Withdrawn before the members are destroyed, so that the current window system never
        // points at a freed object. The application may already be gone, hence the check below.
        SetCurrentWindowSystem(nullptr);
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(&bridge_);
        }
    }
    // The application holds the address of bridge_, so the object must not be copied.
    X11Installation(const X11Installation&) = delete;
    X11Installation& operator=(const X11Installation&) = delete;

  private:
    // Must stay declared before bridge_, which keeps a reference to it: members are built in this
    // order and destroyed in reverse.
    std::unique_ptr<X11WindowSystem> ws_;
    X11EventBridge bridge_;
};

X11Handle InstallX11WindowSystem() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    // Null as well on a platform without X, such as offscreen.
    if (x11 == nullptr || x11->connection() == nullptr) {
        return nullptr;
    }
    int screen = 0;
    // The screen follows the last dot: ":0.1" gives 1, ":0" stays at 0. Text that is not a number,
    // as from "box.lan:0", also gives 0.
    if (const QByteArray display = qgetenv("DISPLAY"); display.contains('.')) {
        screen = display.mid(display.lastIndexOf('.') + 1).toInt();
    }
    return X11Handle(
        new X11Installation(std::make_unique<X11WindowSystem>(x11->connection(), screen)));
}

#else

// Empty, but it completes the type so that the deleter below compiles in both builds.
class X11Installation {};

X11Handle InstallX11WindowSystem() {
    return nullptr;
}

#endif

// Defined where X11Installation is complete; deleting an incomplete type would not run its
// destructor.
void X11InstallationDeleter::operator()(X11Installation* installation) const {
    delete installation;
}

}  // namespace ks
