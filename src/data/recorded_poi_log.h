#pragma once
// The per-map log of recorded and removed POIs ("Kerbsentry.OVS" in the map folder), which the
// synchronisation uploads. The file holds N entries of 36 bytes and, when N > 0, one trailer block
// with the byte sum of the entries; block k is scrambled with row k modulo 4.

#include <cstddef>
#include <cstdint>
#include <functional>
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
// Beside the log: the lock file every writer of the log holds from its read to its write.
inline constexpr std::u16string_view kLogLockSuffix = u".lock";

inline constexpr std::int32_t kRecordedPoiAdded = 1;
inline constexpr std::int32_t kRecordedPoiRemoved = 2;

inline constexpr std::size_t kRecordedPoiBytes = 36;
inline constexpr std::size_t kRecordedPoiChecksumOffset = 24;  // in the trailer

// Results of ReadRecordedPois besides the count.
inline constexpr int kLogCannotOpen = -1;
inline constexpr int kLogBadChecksum = -2;
// Of ChangeRecordedPois: another writer kept the log's lock longer than kLockWaitMs.
inline constexpr int kLogBusy = -3;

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
// temporary file beside it and put in its place with ReplaceFile, so a failed write or a power
// cut leaves the old log. 1 on success, 0 on failure. It takes no lock: a log others may be
// changing is changed through ChangeRecordedPois.
[[nodiscard]] int WriteRecordedPois(std::u16string_view folder, std::u16string_view name,
                                    const ItemList<RecordedPoi>* list);

// A change of the log: gets the entries as read under the lock, and the read's result
// (ReadRecordedPois'); alters the list and returns true to have it written back.
using RecordedPoiChange = std::function<bool(ItemList<RecordedPoi>* log, int readResult)>;

// Reads folder\name, applies change and writes the list back, all under the log's lock, so that
// no other writer's change (another program, kerbsentry-log, a synchronisation) falls between
// the read and the write and is lost. A log that exists but cannot be read back (bad checksum,
// unreadable) is first moved aside as KeepDamagedLogAside does, its new path given in
// keptAside; a folder or a link in the log's place is no log and is never moved or replaced.
// 1 when done (also when change wrote nothing), 0 when the lock file, the list, the move or the
// write failed, kLogBusy when another writer kept the lock.
[[nodiscard]] int ChangeRecordedPois(std::u16string_view folder, std::u16string_view name,
                                     const RecordedPoiChange& change,
                                     std::u16string* keptAside = nullptr);

// Adds entry at the end of the log through ChangeRecordedPois; its result.
[[nodiscard]] int AppendRecordedPoi(std::u16string_view folder, std::u16string_view name,
                                    const RecordedPoi& entry, std::u16string* keptAside = nullptr);

// Entries are the same when every stored field but typeIndex is: typeIndex is whatever the
// reader that wrote the log last had set.
[[nodiscard]] bool SameRecordedPoi(const RecordedPoi& a, const RecordedPoi& b);

// Takes out of list, for each entry of entries, the first entry the same as it that is still
// there (so a doubled entry goes only as often as it is named). The number taken out.
int RemoveSameRecordedPois(ItemList<RecordedPoi>* list, const ItemList<RecordedPoi>* entries);

// A copy of list, or nullptr when memory runs out.
[[nodiscard]] ItemList<RecordedPoi>* CopyRecordedPois(const ItemList<RecordedPoi>* list);

// After an upload: takes exactly the uploaded entries out of the log as it is now, so that
// entries appended while the upload ran stay. A log that cannot be read is left alone. The
// result is ChangeRecordedPois'.
[[nodiscard]] int RemoveUploadedRecordedPois(std::u16string_view folder, std::u16string_view name,
                                             const ItemList<RecordedPoi>* uploaded);

// Writes edited, made from the log read as asRead, in place of the log, keeping what others did
// since that read: entries they appended follow the edited ones, entries they took out (an
// upload) stay out. The result is ChangeRecordedPois'.
[[nodiscard]] int WriteEditedRecordedPois(std::u16string_view folder, std::u16string_view name,
                                          const ItemList<RecordedPoi>* asRead,
                                          const ItemList<RecordedPoi>* edited);

// Moves folder\name to DamagedLogPath, for a caller whose read of the log failed and who is about
// to write a new one. 1 when the way is clear (moved, or there was no file), 0 when the log could
// not be moved or is a folder or a link: it must then not be replaced.
[[nodiscard]] int KeepDamagedLogAside(std::u16string_view folder, std::u16string_view name);

// The first name not in use among "<name>.damaged", "<name>.damaged2", ... in folder; empty
// when every one is taken.
[[nodiscard]] std::u16string DamagedLogPath(std::u16string_view folder, std::u16string_view name);

// An entry made now: local time, the given action, type and position, typeIndex 0.
[[nodiscard]] RecordedPoi MakeRecordedPoi(std::int32_t action, std::int32_t typeID,
                                          std::int32_t longitude, std::int32_t latitude);

}  // namespace ks
