#pragma once
// The records of an overlay file one by one, with their offsets, for the curator's tool. The
// record rules are the program's own (data/overlay_files.h); unlike the program, which ends
// quietly at a record cut short by the end of the file, this walk reports it as damage.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ks::ov2 {

struct Record {
    std::uint64_t offset = 0;                  // of the record's first byte in the file
    std::uint8_t type = 0;                     // 0 deleted, 1 skipper, 2 simple POI, 3 extended POI
    std::uint32_t length = 0;                  // header included
    bool hasPosition = false;                  // types 0, 2 and 3 with a body of at least 8 bytes
    std::int32_t longitude = 0, latitude = 0;  // 1/100000 degree
    std::string_view name;                     // Windows-1252 bytes up to the first zero
};

// The program takes a POI from these records.
inline bool IsPoi(const Record& r) {
    return r.hasPosition && (r.type == 2 || r.type == 3);
}

std::string_view KindName(std::uint8_t type);

struct Damage {
    std::uint64_t offset = 0;  // of the record where reading stopped
    std::string reason;
};

// Calls visit for every whole record of bytes, in file order, until the end or damage.
std::optional<Damage> WalkRecords(std::span<const std::uint8_t> bytes,
                                  const std::function<void(const Record&)>& visit);

}  // namespace ks::ov2
