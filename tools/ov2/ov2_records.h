#pragma once
// The records of an overlay file one by one, with their offsets, for the curator's tool. The
// record rules are the program's own (data/overlay_files.h); unlike the program, which ends
// quietly at a record cut short by the end of the file, this walk reports it as damage.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "data/overlay_files.h"
#include "data/poi_direction.h"
#include "platform/byte_order.h"

namespace ks::ov2 {

inline constexpr std::size_t kPositionBytes = 8;
inline constexpr std::size_t kSkipperRecordBytes = kRecordHeaderBytes + kSkipperBodyBytes;

struct Record {
    std::uint64_t offset = 0;                  // of the record's first byte in the file
    std::uint8_t type = 0;                     // 0 deleted, 1 skipper, 2 simple POI, 3 extended POI
    std::uint32_t length = 0;                  // header included
    bool hasPosition = false;                  // types 0, 2 and 3 with a body of at least 8 bytes
    std::int32_t longitude = 0, latitude = 0;  // 1/100000 degree
    const char* text = nullptr;  // the body after the position: the name, Windows-1252 bytes up
    std::size_t textRoom = 0;    // to the first zero, and for type 3 further data
};

// The program takes a POI from these records.
inline bool IsPoi(const Record& r) {
    return r.hasPosition && (r.type == 2 || r.type == 3);
}

std::string_view KindName(std::uint8_t type);

// The direction an extended record carries in its further data, as the program reads it;
// kNoDirection for every other record.
inline int RecordDirection(const Record& r) {
    if (r.type != kExtendedPoiRecord || !r.hasPosition) {
        return kNoDirection;
    }
    return ParseRecordDirection(reinterpret_cast<const std::uint8_t*>(r.text), r.textRoom);
}

struct Damage {
    std::uint64_t offset = 0;  // of the record where reading stopped
    std::string reason;
};

// The size of the whole record at the start of left bytes, or 0 when it is damaged or cut short
// (DamageAt then says why).
inline std::size_t RecordSize(const std::uint8_t* p, std::size_t left) {
    if (left < kRecordHeaderBytes) {
        return 0;
    }
    const std::uint8_t type = p[0];
    std::size_t size = kSkipperRecordBytes;  // whatever a skipper's length field says
    if (type != kSkipperRecord) {
        const std::uint32_t length = GetLe32(p + 1);
        if (type > kExtendedPoiRecord || length < kRecordHeaderBytes ||
            length > kRecordHeaderBytes + kMaxRecordBodyBytes) {
            return 0;
        }
        size = length;
    }
    return left < size ? 0 : size;
}

// Why the record at offset of bytes cannot be read; cold, called once at the end of a walk.
Damage DamageAt(std::span<const std::uint8_t> bytes, std::size_t offset);

// How often a walk tells how far it has come.
inline constexpr std::size_t kWalkStepBytes = std::size_t{4} << 20;

// Calls visit for every whole record of bytes, in file order, until the end or damage, and
// passed(offset) each time another kWalkStepBytes lie behind it.
template <class Visit, class Passed>
std::optional<Damage> WalkRecords(std::span<const std::uint8_t> bytes, Visit&& visit,
                                  Passed&& passed, std::size_t from = 0) {
    const std::uint8_t* const begin = bytes.data();
    const std::size_t total = bytes.size();
    std::size_t at = from;
    std::size_t step = from + kWalkStepBytes;
    while (at < total) {
        if (at >= step) {
            passed(at);
            step = at + kWalkStepBytes;
        }
        const std::uint8_t* p = begin + at;
        const std::size_t size = RecordSize(p, total - at);
        if (size == 0) {
            return DamageAt(bytes, at);
        }
        Record r;
        r.offset = at;
        r.type = p[0];
        r.length = GetLe32(p + 1);
        if (r.type != kSkipperRecord && size >= kRecordHeaderBytes + kPositionBytes) {
            const std::uint8_t* b = p + kRecordHeaderBytes;
            r.hasPosition = true;
            r.longitude = GetLeInt32(b);
            r.latitude = GetLeInt32(b + 4);
            r.text = reinterpret_cast<const char*>(b + kPositionBytes);
            r.textRoom = size - kRecordHeaderBytes - kPositionBytes;
        }
        visit(r);
        at += size;
    }
    return std::nullopt;
}

// Calls visit for every record from offset from, a record's start, to offset to, where a
// record ends (as a walk found them before: no damage lies between).
template <class Visit>
void WalkBetween(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t to,
                 Visit&& visit) {
    WalkRecords(
        bytes.first(to), [&](const Record& r) { visit(r); }, [](std::size_t) {}, from);
}

template <class Visit>
std::optional<Damage> WalkRecords(std::span<const std::uint8_t> bytes, Visit&& visit) {
    return WalkRecords(bytes, visit, [](std::size_t) {});
}

// The POIs' number and bounding box.
struct PoiBox {
    std::uint64_t count = 0;
    std::int32_t minLon = 0, minLat = 0, maxLon = 0, maxLat = 0;
};

// The box of the POIs of bytes, positions only: names are never looked at. passed hears, as in
// a walk, how far the scan has come.
std::optional<Damage> ScanPois(
    std::span<const std::uint8_t> bytes, PoiBox& box,
    const std::function<void(std::size_t)>& passed = [](std::size_t) {});

}  // namespace ks::ov2
