#pragma once
// The window system on X11: the backend on Qt's own connection, fed with the events Qt reads.

#include <memory>

namespace ks {

class X11Installation;
struct X11InstallationDeleter {
    void operator()(X11Installation* installation) const;
};
using X11Handle = std::unique_ptr<X11Installation, X11InstallationDeleter>;

// Installs the X11 window system for the handle's lifetime when the application runs on X11;
// nothing otherwise (the window-less default then stays in place).
X11Handle InstallX11WindowSystem();

}  // namespace ks
