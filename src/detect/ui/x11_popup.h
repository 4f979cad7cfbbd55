#pragma once
// What the warning windows need from X11 beyond what Qt offers: a window class of their own.

#include <string_view>

namespace ks {

// True when the application runs on an X11 display.
bool OnX11();
// Sets WM_CLASS of window to ("kerbsentry", windowClass), so that other programs and tests find
// it by class as the program finds the navigator's.
void SetX11WindowClass(unsigned long window, std::string_view windowClass);

}  // namespace ks
