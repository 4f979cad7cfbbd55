#include "data_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/device_fs.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// A file every data folder holds; a folder without it is someone else's share/kerbsentry.
constexpr const char* kMarkerFile = "Kerbsentry.bmp";
constexpr const char* kPluginFile = "tgetfile.so";

std::string ProgramFolder() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

bool DataFolderChosen() {
    const char* env = std::getenv("KERBSENTRY_DATA_DIR");
    return env != nullptr && *env != 0;
}

}  // namespace

std::string FindDataFolderFrom(const std::string& programFolder) {
    if (programFolder.empty()) {
        return {};
    }
    const fs::path here(programFolder);
    // Installed, then the build tree (programs in tools/NAME/, the data folder in share/).
    for (const fs::path& candidate :
         {here / KERBSENTRY_INSTALLED_DATA_RELATIVE, here / ".." / ".." / "share" / "kerbsentry"}) {
        std::error_code error;
        if (fs::is_regular_file(candidate / kMarkerFile, error)) {
            return fs::weakly_canonical(candidate, error).string();
        }
    }
    return {};
}

std::string FindInstalledPluginFrom(const std::string& programFolder) {
    if (programFolder.empty()) {
        return {};
    }
    std::error_code error;
    const fs::path plugin =
        fs::path(programFolder) / KERBSENTRY_INSTALLED_PLUGIN_RELATIVE / kPluginFile;
    if (!fs::is_regular_file(plugin, error)) {
        return {};
    }
    return fs::weakly_canonical(plugin, error).string();
}

std::string FindDataFolder() {
    if (DataFolderChosen()) {
        return std::getenv("KERBSENTRY_DATA_DIR");
    }
    return FindDataFolderFrom(ProgramFolder());
}

HostFileSystem& ConfigureProgramFolder(const std::string& deviceRoot) {
    const std::string data = FindDataFolder();
    HostFileSystem& files = ConfigureDeviceRoot(deviceRoot, data);
    std::error_code error;
    if (!DataFolderChosen() && !data.empty() && !fs::exists(fs::path(data) / kPluginFile, error)) {
        if (const std::string plugin = FindInstalledPluginFrom(ProgramFolder()); !plugin.empty()) {
            files.AddMount(std::u16string(kProgramFolder) + u"\\tgetfile.so", plugin, true);
        }
    }
    return files;
}

}  // namespace ks
