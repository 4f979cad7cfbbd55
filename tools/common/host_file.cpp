/*
 * Reads a file through C stdio in 64 KiB pieces, in binary mode so that no byte changes; a failed
 * open leaves out untouched.
 */
#include "host_file.h"

#include <cstdio>

namespace ks {

bool ReadHostFile(const std::string& path, std::string& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    char buffer[65536];
    std::size_t got = 0;
    out.clear();
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        out.append(buffer, got);
    }
    std::fclose(f);
    return true;
}

}  // namespace ks
