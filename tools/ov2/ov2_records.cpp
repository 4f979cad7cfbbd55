#include "ov2_records.h"

#include <algorithm>
#include <limits>

namespace ks::ov2 {
namespace {

// With 3 bytes left of a 5-byte header the text reads "cut short: the file ends 3 bytes into a
// 5-byte record header".
std::string CutShort(std::size_t left, std::size_t wanted, const char* what) {
    return "cut short: the file ends " + std::to_string(left) + " bytes into a " +
           std::to_string(wanted) + "-byte " + what;
}

}  // namespace

std::string_view KindName(std::uint8_t type) {
    switch (type) {
        case kDeletedPoiRecord:
            return "deleted";
        case kSkipperRecord:
            return "skipper";
        case kSimplePoiRecord:
            return "simple";
        case kExtendedPoiRecord:
            return "extended";
        default:
            return "undefined";
    }
}

Damage DamageAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    const std::size_t left = bytes.size() - at;
    if (left < kRecordHeaderBytes) {
        return Damage{at, CutShort(left, kRecordHeaderBytes, "record header")};
    }
    const std::uint8_t* p = bytes.data() + at;
    const std::uint8_t type = p[0];
    const std::uint32_t length = GetLe32(p + 1);
    std::size_t size = kSkipperRecordBytes;
    if (type > kExtendedPoiRecord) {
        return Damage{at, "undefined record type " + std::to_string(type)};
    }
    if (type != kSkipperRecord) {
        if (length < kRecordHeaderBytes || length > kRecordHeaderBytes + kMaxRecordBodyBytes) {
            return Damage{at, "record length " + std::to_string(length) +
                                  " outside 5 to 2052 (type " + std::to_string(type) + ")"};
        }
        size = length;
    }
    return Damage{at, CutShort(left, size, std::string(KindName(type)).append(" record").c_str())};
}

std::optional<Damage> ScanPois(std::span<const std::uint8_t> bytes, PoiBox& box,
                               const std::function<void(std::size_t)>& passed) {
    const std::uint8_t* const begin = bytes.data();
    const std::size_t total = bytes.size();
    std::size_t step = kWalkStepBytes;
    std::uint64_t count = 0;
    std::int32_t minLon = std::numeric_limits<std::int32_t>::max(), minLat = minLon;
    std::int32_t maxLon = std::numeric_limits<std::int32_t>::min(), maxLat = maxLon;
    std::size_t at = 0;
    std::optional<Damage> damage;
    while (at < total) {
        if (at >= step) {
            passed(at);
            step = at + kWalkStepBytes;
        }
        const std::uint8_t* p = begin + at;
        const std::size_t size = RecordSize(p, total - at);
        if (size == 0) {
            damage = DamageAt(bytes, at);
            break;
        }
        if ((p[0] == kSimplePoiRecord || p[0] == kExtendedPoiRecord) &&
            size >= kRecordHeaderBytes + kPositionBytes) {
            const std::int32_t lon = GetLeInt32(p + kRecordHeaderBytes);
            const std::int32_t lat = GetLeInt32(p + kRecordHeaderBytes + 4);
            ++count;
            minLon = std::min(minLon, lon);
            maxLon = std::max(maxLon, lon);
            minLat = std::min(minLat, lat);
            maxLat = std::max(maxLat, lat);
        }
        at += size;
    }
    box.count = count;
    if (count > 0) {
        box.minLon = minLon;
        box.minLat = minLat;
        box.maxLon = maxLon;
        box.maxLat = maxLat;
    }
    return damage;
}

}  // namespace ks::ov2
