/*
 * Points the registry at a temporary copy for as long as the object lives. Begin copies and
 * switches over; the destructor switches back and deletes the copy, so the object must outlive all
 * registry use of the drive.
 */
#include "scratch_registry.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "platform/registry.h"

namespace ks {

namespace fs = std::filesystem;

bool ScratchRegistry::Begin(std::string& error) {
    const fs::path device = RegistryDatabasePath();
    std::string pattern = (fs::temp_directory_path() / "kerbsentry-drive.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a scratch folder in " + fs::temp_directory_path().string();
        return false;
    }
    // Noted before the copying starts, so that the destructor also removes the folder when a copy
    // fails.
    folder_ = pattern;
    const fs::path copy = fs::path(folder_) / "registry.db";
    // The log holds committed changes not yet in the database; the two belong together.
    for (const char* suffix : {"", "-wal"}) {
        const fs::path from = device.string() + suffix;
        std::error_code failed;
        // A device without a registry yet is no error; the file is left out.
        if (!fs::exists(from, failed)) {
            continue;
        }
        fs::copy_file(from, copy.string() + suffix, failed);
        if (failed) {
            error = from.string() + ": cannot copy: " + failed.message();
            return false;
        }
    }
    SetRegistryDatabase(copy.string());
    return true;
}

ScratchRegistry::~ScratchRegistry() {
    if (folder_.empty()) {
        return;
    }
    // Closed first, so that the database is not in use when its folder goes.
    CloseRegistry();
    SetRegistryDatabase({});
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

}  // namespace ks
