// Recorded-POI logs from anywhere: reading never crashes, gives a count the file can hold, and a
// log read as sound is written back byte for byte as it was (its tail aside).

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data/recorded_poi_log.h"
#include "platform/device_fs.h"

namespace {

// Made once and shared by all inputs. The file system is never deleted, so the pointer registered
// here stays good until the process ends.
struct Folder {
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ks-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        // mkdtemp has put the real name into pattern by now, so host must be copied after the
        // call.
        host = pattern;
        fs = new ks::HostFileSystem(host);
        ks::SetFileSystem(fs);
    }
    std::string host;
    ks::HostFileSystem* fs;
};

Folder& TheFolder() {
    static Folder folder;
    return folder;
}

// The stream is flushed and closed on return, before the log is read through the device file
// system.
void Put(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Folder& folder = TheFolder();
    const std::string path = folder.host + "/Kerbsentry.OVS";
    Put(path, data, size);
    auto* list = ks::ItemListCreate<ks::RecordedPoi>(ks::kRecordedPoiLogShape);
    const int n = ks::ReadRecordedPois(u"\\", ks::kRecordedPoiLogName, list);
    // The last whole block is the trailer, so a sound log of 3 blocks gives 2 entries. Leftover
    // bytes short of a block count for nothing, and a file without one whole block gives 0.
    const std::size_t blocks = size / ks::kRecordedPoiBytes;
    if (n == ks::kLogBadChecksum) {
        // A log with a bad checksum must not hand over any of its entries.
        if (ks::ItemListCount(list) != 0) {
            std::abort();
        }
    } else if (n < 0 || n != ks::ItemListCount(list) ||
               (blocks > 0 && static_cast<std::size_t>(n) != blocks - 1) ||
               (blocks == 0 && n != 0)) {
        std::abort();
    } else if (n > 0) {
        if (ks::WriteRecordedPois(u"\\", ks::kRecordedPoiLogName, list) != 1) {
            std::abort();
        }
        const std::string written = Get(path);
        // The tail is not written back, so the new file must end exactly at the last whole block.
        const std::size_t whole = blocks * ks::kRecordedPoiBytes;
        // The trailer's unused bytes are written as zeros, so only entries and checksum must
        // come back unchanged.
        if (written.size() != whole ||
            std::memcmp(written.data(), data, whole - ks::kRecordedPoiBytes) != 0) {
            std::abort();
        }
        // The comparison above leaves out the trailer. Reading the log again covers it, since a
        // wrong checksum would give kLogBadChecksum instead of n.
        auto* again = ks::ItemListCreate<ks::RecordedPoi>(ks::kRecordedPoiLogShape);
        if (ks::ReadRecordedPois(u"\\", ks::kRecordedPoiLogName, again) != n ||
            std::memcmp(again->storage, list->storage, sizeof(ks::RecordedPoi) * n) != 0) {
            std::abort();
        }
        ks::ItemListDestroy(again);
    }
    ks::ItemListDestroy(list);
    return 0;
}
