/*
 * Reaches the X11 connection that Qt already holds and writes WM_CLASS through it with xcb.
 * Without such a connection, as on another platform or before the application object exists, the
 * query answers false and the setter does nothing.
 */
#include "detect/ui/x11_popup.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdint>
#include <string>

namespace ks {
namespace {

xcb_connection_t* Connection() {
    auto* x11 =
        qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace

bool OnX11() {
    return Connection() != nullptr;
}

void SetX11WindowClass(unsigned long window, std::string_view windowClass) {
    xcb_connection_t* c = Connection();
    if (c == nullptr || window == 0) {
        return;
    }
    // Instance and class, each zero-terminated.
    std::string value = "kerbsentry";
    value.push_back('\0');
    value.append(windowClass);
    value.push_back('\0');
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window),
                        XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(value.size()), value.data());
    // xcb only queues the request; without the flush it could wait in the client's buffer.
    xcb_flush(c);
}

}  // namespace ks
