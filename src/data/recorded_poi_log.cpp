/*
 * Stores recorded POIs as scrambled blocks of fixed size, closed by a trailer with their byte sum,
 * and reads them back with that sum checked. Adding one entry reads the whole log into a list,
 * appends to it and writes everything anew, because the trailer and its scrambling row depend on
 * all the entries before it. A new log is built under a temporary name and renamed into place. A
 * log that exists but cannot be read is first moved to a free name, and if that fails nothing is
 * written.
 */
#include "data/recorded_poi_log.h"

#include <cstring>
#include <memory>

#include "data/buffered_reader.h"
#include "data/overlay_files.h"
#include "data/scrambler.h"
#include "platform/byte_order.h"
#include "platform/device_fs.h"

namespace ks {
namespace {

using Block = std::uint8_t[kRecordedPoiBytes];

constexpr std::u16string_view kLogWriteSuffix = u".new";

// Taken over the unscrambled bytes by both writer and reader. Overflow wraps modulo 2^32 in the
// same way on both sides.
std::uint32_t ByteSum(const std::uint8_t* bytes, std::size_t n) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += bytes[i];
    }
    return sum;
}

// Writer and reader must number the blocks alike from 0, trailer included: with four rows, block 5
// uses row 1.
int ScrambleRow(std::size_t block) {
    return static_cast<int>(block % kScramblerRows);
}

bool WriteBlock(File& file, const Block& plain, std::size_t index) {
    Block scrambled;
    // Scramble works in place, so it gets a copy and the caller's block stays readable.
    std::memcpy(scrambled, plain, sizeof scrambled);
    Scramble(scrambled, static_cast<int>(sizeof scrambled), ScrambleRow(index));
    return file.Write(scrambled, sizeof scrambled) == static_cast<std::int64_t>(sizeof scrambled);
}

// Writes the whole log into an open file; true when every block went out in full.
bool WriteLogBlocks(File& file, const ItemList<RecordedPoi>* list) {
    const int count = ItemListCount(list);
    std::uint32_t sum = 0;
    for (int k = 0; k < count; ++k) {
        Block plain;
        EncodeRecordedPoi(*ItemListAt(list, k), plain);
        sum += ByteSum(plain, sizeof plain);
        if (!WriteBlock(file, plain, static_cast<std::size_t>(k))) {
            return false;
        }
    }
    // No entries means no trailer either: the file stays empty and reads back as 0 entries.
    if (count == 0) {
        return true;
    }
    Block trailer{};
    PutLe32(trailer + kRecordedPoiChecksumOffset, sum);
    // The trailer takes the next block number: three entries fill blocks 0 to 2, the trailer is
    // block 3, and the file has 144 bytes.
    return WriteBlock(file, trailer, static_cast<std::size_t>(count));
}

}  // namespace

void EncodeRecordedPoi(const RecordedPoi& entry, std::uint8_t (&bytes)[kRecordedPoiBytes]) {
    const SystemTime& t = entry.time;
    // Eight 16-bit fields fill bytes 0 to 15 and five 32-bit values bytes 16 to 35. This order,
    // with dayOfWeek before day, is the file format; DecodeRecordedPoi must keep to the same one.
    const std::uint16_t fields[] = {t.year, t.month,  t.dayOfWeek, t.day,
                                    t.hour, t.minute, t.second,    t.milliseconds};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        PutLe16(bytes + 2 * i, fields[i]);
    }
    PutLe32(bytes + 16, static_cast<std::uint32_t>(entry.action));
    PutLe32(bytes + 20, static_cast<std::uint32_t>(entry.typeID));
    PutLe32(bytes + 24, static_cast<std::uint32_t>(entry.typeIndex));
    PutLe32(bytes + 28, static_cast<std::uint32_t>(entry.longitude));
    PutLe32(bytes + 32, static_cast<std::uint32_t>(entry.latitude));
}

// Reads a full block of 36 bytes, already unscrambled; the caller guarantees that length.
RecordedPoi DecodeRecordedPoi(const std::uint8_t* bytes) {
    RecordedPoi entry{};
    entry.time = SystemTime{GetLe16(bytes),      GetLe16(bytes + 2), GetLe16(bytes + 4),
                            GetLe16(bytes + 6),  GetLe16(bytes + 8), GetLe16(bytes + 10),
                            GetLe16(bytes + 12), GetLe16(bytes + 14)};
    entry.action = GetLeInt32(bytes + 16);
    entry.typeID = GetLeInt32(bytes + 20);
    entry.typeIndex = GetLeInt32(bytes + 24);
    entry.longitude = GetLeInt32(bytes + 28);
    entry.latitude = GetLeInt32(bytes + 32);
    return entry;
}

int ReadRecordedPois(std::u16string_view folder, std::u16string_view name,
                     ItemList<RecordedPoi>* list) {
    auto file = Fs().Open(JoinPath(folder, name), OpenMode::kRead);
    if (!file) {
        return kLogCannotOpen;
    }
    // The list may already hold entries of the caller's; a failed read cuts it back to this count.
    const int countBefore = ItemListCount(list);
    auto buffer = std::make_unique<std::uint8_t[]>(kBufferedReadBytes);
    BeginBufferedRead(buffer.get(), kBufferedReadBytes);
    // The block read last is the trailer; it is held back rather than appended and taken out
    // again, so the list never needs room for it.
    Block held;
    bool holding = false;
    bool appendFailed = false;
    std::uint32_t sumBeforeHeld = 0;
    std::uint32_t sum = 0;
    std::size_t k = 0;
    while (const std::uint8_t* stored = PeekBuffered(*file, kRecordedPoiBytes)) {
        // Another block has arrived, so the one held was an entry and not the trailer. With blocks
        // A, B and C, A is appended when B comes and B when C comes; C stays held, k is 3 and the
        // result is 2.
        if (holding && ItemListAppend(list, DecodeRecordedPoi(held)) != 1) {
            appendFailed = true;
            break;
        }
        std::memcpy(held, stored, sizeof held);
        SkipBuffered(kRecordedPoiBytes);
        // The same call with the same row that scrambled the block restores it.
        Scramble(held, static_cast<int>(sizeof held), ScrambleRow(k));
        holding = true;
        // Leaves out the block now held, so after the last block this is the sum of the entries
        // alone, which the trailer must match.
        sumBeforeHeld = sum;
        sum += ByteSum(held, sizeof held);
        ++k;
    }
    file.reset();
    // Detaches the reader from the buffer, which is freed when this function returns.
    BeginBufferedRead(nullptr, 0);
    // The file was empty or shorter than one block, so there is no trailer to check.
    if (k == 0) {
        return 0;
    }
    // A list that ran out of memory cannot hold the log: reported like a damaged one, so that
    // nobody writes the shorter list back over it.
    if (appendFailed || GetLe32(held + kRecordedPoiChecksumOffset) != sumBeforeHeld) {
        if (list != nullptr) {
            list->count = countBefore;
        }
        return kLogBadChecksum;
    }
    return static_cast<int>(k - 1);
}

int WriteRecordedPois(std::u16string_view folder, std::u16string_view name,
                      const ItemList<RecordedPoi>* list) {
    const std::u16string path = JoinPath(folder, name);
    // Lies in the same folder as the log, so the rename stays within one directory.
    const std::u16string temporary = path + std::u16string(kLogWriteSuffix);
    auto file = Fs().Open(temporary, OpenMode::kCreateTruncate);
    if (!file) {
        return 0;
    }
    const bool written = WriteLogBlocks(*file, list);
    // Closes the file before it is renamed or deleted.
    file.reset();
    if (!written || !Fs().Rename(temporary, path)) {
        Fs().Delete(temporary);
        return 0;
    }
    return 1;
}

std::u16string DamagedLogPath(std::u16string_view folder, std::u16string_view name) {
    const std::u16string base = JoinPath(folder, name) + std::u16string(kDamagedLogSuffix);
    for (int n = 1; n <= kMaxDamagedLogCopies; ++n) {
        std::u16string candidate = base;
        // The first candidate has no number, so the names run ".damaged", ".damaged2" and so on up
        // to ".damaged99".
        if (n > 1) {
            for (char c : std::to_string(n)) {
                candidate += static_cast<char16_t>(c);
            }
        }
        if (!Fs().Attributes(candidate)) {
            return candidate;
        }
    }
    return {};
}

int KeepDamagedLogAside(std::u16string_view folder, std::u16string_view name) {
    const std::u16string path = JoinPath(folder, name);
    // With no file there is nothing to preserve, and the caller may write. AppendRecordedPoi
    // relies on this for the first entry of a new log.
    if (!Fs().Attributes(path)) {
        return 1;
    }
    const std::u16string aside = DamagedLogPath(folder, name);
    return !aside.empty() && Fs().Rename(path, aside) ? 1 : 0;
}

int AppendRecordedPoi(std::u16string_view folder, std::u16string_view name,
                      const RecordedPoi& entry) {
    ItemList<RecordedPoi>* list = ItemListCreate<RecordedPoi>(kRecordedPoiAppendShape);
    if (list == nullptr) {
        return 0;
    }
    // A missing log also gives a negative result, and KeepDamagedLogAside then returns 1. In
    // either case the list is still empty, so the new log starts with this entry alone.
    if (ReadRecordedPois(folder, name, list) < 0 && KeepDamagedLogAside(folder, name) == 0) {
        ItemListDestroy(list);
        return 0;
    }
    int result = 0;
    // If the list cannot grow, nothing is written and the result stays 0.
    if (ItemListAppend(list, entry) == 1) {
        result = WriteRecordedPois(folder, name, list);
    }
    ItemListDestroy(list);
    return result;
}

RecordedPoi MakeRecordedPoi(std::int32_t action, std::int32_t typeID, std::int32_t longitude,
                            std::int32_t latitude) {
    RecordedPoi entry{};
    entry.time = CurrentClock().LocalTime();
    entry.action = action;
    entry.typeID = typeID;
    entry.typeIndex = 0;
    entry.longitude = longitude;
    entry.latitude = latitude;
    return entry;
}

}  // namespace ks
