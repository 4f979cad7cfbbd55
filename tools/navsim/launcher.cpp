/*
 * Builds a shell script that starts navsim with fixed options, and writes it as an executable file
 * into a device folder. Each word put into the script goes through ShellQuote, so spaces and shell
 * characters reach navsim unchanged.
 */
#include "launcher.h"

#include <sys/stat.h>

#include "platform/device_fs.h"

namespace ks::navsim {

std::string ShellQuote(std::string_view text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'') {
            // A single-quoted shell string cannot hold a quote, so it is closed, an escaped quote
            // added and the string reopened: it's becomes 'it'\''s'.
            q += "'\\''";
        } else {
            q += c;
        }
    }
    q += "'";
    return q;
}

std::string LauncherScript(const std::string& navsimPath, const std::string& deviceRoot,
                           const std::vector<std::string>& arguments) {
    std::string s = "#!/bin/sh\n# Starts navsim, the navigator stand-in, on this device.\n";
    s += "root=${KERBSENTRY_DEVICE_ROOT:-}\n";
    s += "[ -n \"$root\" ] || root=" + ShellQuote(deviceRoot) + "\n";
    s += "exec " + ShellQuote(navsimPath) + " --device-root \"$root\"";
    for (const std::string& a : arguments) {
        s += " " + ShellQuote(a);
    }
    s += " \"$@\"\n";
    return s;
}

std::u16string InstallLauncher(std::u16string_view deviceFolder, const std::string& script) {
    std::u16string folder(deviceFolder);
    while (folder.size() > 1 && folder.back() == u'\\') {
        folder.pop_back();
    }
    if (folder.empty() || folder.front() != u'\\') {
        folder.insert(folder.begin(), u'\\');
    }
    // Parents come first: \a\b creates \a, then \a\b. Results are ignored here; a missing folder
    // shows when the write fails.
    for (std::size_t i = 1; i <= folder.size(); ++i) {
        if (i == folder.size() || folder[i] == u'\\') {
            Fs().CreateDirectory(std::u16string_view(folder).substr(0, i));
        }
    }
    const std::u16string path =
        (folder == u"\\" ? folder : folder + u"\\") + std::u16string(kLauncherName);
    if (!WriteWholeFileAtomically(path, script)) {
        return {};
    }
    auto host = Fs().HostPath(path);
    if (!host || ::chmod(host->c_str(), 0755) != 0) {
        return {};
    }
    return path;
}

}  // namespace ks::navsim
