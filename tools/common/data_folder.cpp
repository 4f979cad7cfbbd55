#include "data_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace ks {
namespace {

namespace fs = std::filesystem;

// A file every data folder holds; a folder without it is someone else's share/kerbsentry.
constexpr const char* kMarkerFile = "Kerbsentry.bmp";

std::string ProgramFolder() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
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

std::string FindDataFolder() {
    if (const char* env = std::getenv("KERBSENTRY_DATA_DIR"); env != nullptr && *env != 0) {
        return env;
    }
    return FindDataFolderFrom(ProgramFolder());
}

}  // namespace ks
