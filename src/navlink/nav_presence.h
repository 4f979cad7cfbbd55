#pragma once
// The program's tie to the navigator as a whole: the one call channel, the registration in the
// navigator's menu, the exchange folder's clearing, the navigator's windows, and finding and
// starting the navigator's program. All windows are reached through CurrentWindowSystem().

#include <memory>
#include <string>
#include <string_view>

#include "navlink/call_channel.h"
#include "navlink/exchange_protocol.h"
#include "platform/window_system.h"

namespace ks {

// The navigator's windows unless SetNavigatorWindowNames names others.
inline constexpr std::u16string_view kNavigatorWindowClass = u"MunichWinClass";
inline constexpr std::u16string_view kNavigatorWindowTitle = u"TomTom Navigator";
inline constexpr std::u16string_view kRegistrationFile = u"\\TomTom\\SdkRegistry\\Kerbsentry.cap";
inline constexpr std::u16string_view kRegistrationBitmap = u"\\TomTom\\SdkRegistry\\Kerbsentry.bmp";
// EnsureNavigatorRunning's waits for the window and for the foreground answer.
inline constexpr int kEnsureChecks = 5000;
inline constexpr std::uint32_t kEnsurePollMs = 5;

// The channel every request goes through; nullptr when not connected.
CallChannel* NavChannel();
// Puts channel in place of the current one (tests and tools: e.g. a scripted navigator) and
// returns the one it replaces.
std::unique_ptr<CallChannel> ReplaceNavChannel(std::unique_ptr<CallChannel> channel);

// Creates the channel ("TTNKS" to "TomTomNavigationServer") when there is none and writes the
// registration. 1 when the channel exists afterwards.
[[nodiscard]] int ConnectNavigator();
// Destroys the channel, then clears the exchange folder.
void DisconnectNavigator();
// Deletes every file in "\TomTom\SdkFileCalls\".
void ClearFileCalls();
// Writes "\TomTom\SdkRegistry\Kerbsentry.cap" and copies the program's Kerbsentry.bmp beside it.
void RegisterWithNavigator();

// The class of the navigator's main window and the exact title of the window the warnings sit
// over (another navigator's); an empty one keeps the default. Forgets the windows found.
void SetNavigatorWindowNames(std::u16string_view className, std::u16string_view title);

// 1 when connected and both the navigator's main window (by class) and a window with the
// navigator's title exist; the title window may be the main window itself. Shown windows are
// taken before hidden ones of the same class or title.
int IsNavigatorPresent();
// The title window found by IsNavigatorPresent while connected, else 0.
WindowHandle NavigatorWindow();
// 0 when a window of the navigator's class exists (it becomes NavigatorMainWindow()), else -5.
[[nodiscard]] int FindNavigatorMainWindow();
WindowHandle NavigatorMainWindow();
// 0 when the navigator runs (starting it and bringing it to the front when it did not),
// -1 when the foreground request could not be sent, -5 when it cannot be found or started.
[[nodiscard]] int EnsureNavigatorRunning();
// Depth-first search of the device for the navigator's program; 1 when at least one "*.exe"
// file was seen. Sets NavigatorProgramPath() on a match.
[[nodiscard]] int FindNavigatorProgram();
const std::u16string& NavigatorProgramPath();
// 1 when the program at NavigatorProgramPath() was started.
[[nodiscard]] int StartNavigatorProgram();

// Forgets the cached windows, the program path and the window names (tests; the channel is
// left alone).
void ResetNavigatorState();

}  // namespace ks
