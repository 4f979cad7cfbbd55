#pragma once
// "TomTom Navigator.exe": a file a device folder can hold so that a search of the device for
// the navigator's program finds navsim and can start it. It is a shell script that runs navsim
// with the options it was installed with.

#include <string>
#include <string_view>
#include <vector>

namespace ks::navsim {

inline constexpr std::u16string_view kLauncherName = u"TomTom Navigator.exe";

// The script's text. deviceRoot is used unless the starter names one in
// KERBSENTRY_DEVICE_ROOT.
std::string LauncherScript(const std::string& navsimPath, const std::string& deviceRoot,
                           const std::vector<std::string>& arguments);
// Quotes text for a POSIX shell.
std::string ShellQuote(std::string_view text);
// Writes the launcher into a device folder (created when missing), executable. The device path
// of the launcher on success, empty on failure.
std::u16string InstallLauncher(std::u16string_view deviceFolder, const std::string& script);

}  // namespace ks::navsim
