#pragma once
// The per-map log of recorded and removed POIs ("Kerbsentry.OVS" in the map folder), which the
// synchronisation uploads. The file holds N entries of 36 bytes and, when N > 0, one trailer block
// with the byte sum of the entries; block k is scrambled with row k modulo 4.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/item_list.h"

namespace ks {

inline constexpr std::u16string_view kRecordedPoiLogName = u"Kerbsentry.OVS";
// A log that fails its checksum is moved here (beside it) before a new log replaces it; when
// that name is taken, a number is added (".damaged2", ".damaged3", ...).
inline constexpr std::u16string_view kDamagedLogSuffix = u".damaged";
inline constexpr int kMaxDamagedLogCopies = 99;

inline constexpr std::int32_t kRecordedPoiAdded = 1;
inline constexpr std::int32_t kRecordedPoiRemoved = 2;

inline constexpr std::size_t kRecordedPoiBytes = 36;
inline constexpr std::size_t kRecordedPoiChecksumOffset = 24;  // in the trailer

// Results of ReadRecordedPois besides the count.
inline constexpr int kLogCannotOpen = -1;
inline constexpr int kLogBadChecksum = -2;

struct RecordedPoi {
    SystemTime time;         // local time of the action
    std::int32_t action;     // kRecordedPoiAdded or kRecordedPoiRemoved
    std::int32_t typeID;     // ID of the POI's overlay type
    std::int32_t typeIndex;  // index in Types, set by whoever reads the log; stored, never used
    std::int32_t longitude;  // 1/100000 degree
    std::int32_t latitude;   // 1/100000 degree
};
static_assert(sizeof(RecordedPoi) == kRecordedPoiBytes);

// The entry's file form (little-endian, unscrambled) and back.
void EncodeRecordedPoi(const RecordedPoi& entry, std::uint8_t (&bytes)[kRecordedPoiBytes]);
[[nodiscard]] RecordedPoi DecodeRecordedPoi(const std::uint8_t* bytes);

// Appends the entries of folder\name to list. Returns their number (0 for an empty log), -1 when
// the file cannot be opened, -2 when the checksum does not match; the list is then as it was
// before the call. A tail shorter than a block is ignored.
[[nodiscard]] int ReadRecordedPois(std::u16string_view folder, std::u16string_view name,
                                   ItemList<RecordedPoi>* list);

// Replaces folder\name by the list (an empty file for no entries). The log is written to a
// temporary file beside it and renamed over it, so a failed write leaves the old log in place.
// 1 on success, 0 on failure.
[[nodiscard]] int WriteRecordedPois(std::u16string_view folder, std::u16string_view name,
                                    const ItemList<RecordedPoi>* list);

// Adds entry at the end of the log and writes it back; the result is WriteRecordedPois'. A log
// that exists but cannot be read back (bad checksum, unreadable) is first moved to
// DamagedLogPath, so nothing recorded before is lost unseen; if no free name is left the log is
// left alone and 0 returned.
[[nodiscard]] int AppendRecordedPoi(std::u16string_view folder, std::u16string_view name,
                                    const RecordedPoi& entry);

// Moves folder\name to DamagedLogPath, for a caller whose read of the log failed and who is about
// to write a new one. 1 when the way is clear (moved, or there was no file), 0 when the log could
// not be moved: it must then not be replaced.
[[nodiscard]] int KeepDamagedLogAside(std::u16string_view folder, std::u16string_view name);

// The first name not in use among "<name>.damaged", "<name>.damaged2", ... in folder; empty
// when every one is taken.
[[nodiscard]] std::u16string DamagedLogPath(std::u16string_view folder, std::u16string_view name);

// An entry made now: local time, the given action, type and position, typeIndex 0.
[[nodiscard]] RecordedPoi MakeRecordedPoi(std::int32_t action, std::int32_t typeID,
                                          std::int32_t longitude, std::int32_t latitude);

}  // namespace ks
