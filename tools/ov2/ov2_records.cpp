/*
 * Splits the bytes of an overlay into records and hands each to a callback, checking type, length
 * and remaining bytes before a record's body is read. The walk keeps no state beyond its position
 * and copies no names: a record's name points into the caller's bytes. It stops at the first
 * damage, because the place of the next record follows from the size of the current one.
 */
#include "ov2_records.h"

#include <cstring>

#include "data/overlay_files.h"
#include "platform/byte_order.h"

namespace ks::ov2 {
namespace {

constexpr std::size_t kPositionBytes = 8;
constexpr std::size_t kSkipperRecordBytes = kRecordHeaderBytes + kSkipperBodyBytes;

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

std::optional<Damage> WalkRecords(std::span<const std::uint8_t> bytes,
                                  const std::function<void(const Record&)>& visit) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t left = bytes.size() - at;
        if (left < kRecordHeaderBytes) {
            return Damage{at, CutShort(left, kRecordHeaderBytes, "record header")};
        }
        const std::uint8_t* p = bytes.data() + at;
        Record r;
        r.offset = at;
        r.type = p[0];
        r.length = GetLe32(p + 1);
        std::size_t size = 0;
        // A skipper has a fixed size, so its length field is neither checked nor used to advance.
        // It is still passed on in r.length as the file has it.
        if (r.type == kSkipperRecord) {
            size = kSkipperRecordBytes;  // whatever its length field says
        } else if (r.type == kDeletedPoiRecord || r.type == kSimplePoiRecord ||
                   r.type == kExtendedPoiRecord) {
            // The lower bound also keeps the walk moving: a length of 0 would leave the position
            // where it is for ever.
            if (r.length < kRecordHeaderBytes ||
                r.length > kRecordHeaderBytes + kMaxRecordBodyBytes) {
                return Damage{at, "record length " + std::to_string(r.length) +
                                      " outside 5 to 2052 (type " + std::to_string(r.type) + ")"};
            }
            size = r.length;
        } else {
            return Damage{at, "undefined record type " + std::to_string(r.type)};
        }
        // Checked before the body is touched, so the reads below stay inside bytes and visit never
        // sees a partial record.
        if (left < size) {
            return Damage{
                at, CutShort(left, size, std::string(KindName(r.type)).append(" record").c_str())};
        }
        const std::size_t body = size - kRecordHeaderBytes;
        if (r.type != kSkipperRecord && body >= kPositionBytes) {
            const std::uint8_t* b = p + kRecordHeaderBytes;
            r.hasPosition = true;
            r.longitude = GetLeInt32(b);
            r.latitude = GetLeInt32(b + 4);
            const char* text = reinterpret_cast<const char*>(b + kPositionBytes);
            const std::size_t room = body - kPositionBytes;
            // The search is bounded by the record, so a name without a zero ends with it. A length
            // of 20 leaves a 15-byte body: 8 for the position and at most 7 for the name.
            const void* zero = std::memchr(text, 0, room);
            r.name = std::string_view(
                text, zero != nullptr
                          ? static_cast<std::size_t>(static_cast<const char*>(zero) - text)
                          : room);
        }
        visit(r);
        at += size;
    }
    return std::nullopt;
}

}  // namespace ks::ov2
