/*
 * Stores recorded POIs as scrambled fixed-size blocks closed by a checksum block, and changes that
 * store as one locked read, alter and write. ChangeRecordedPois is the centre: it takes the lock,
 * clears leftover temporary files, reads the log into a list, hands it to a callback and writes it
 * back if the callback agrees. Appending, removing uploaded entries and merging edits are
 * callbacks passed to it. Entries have no identifier, so the removals and the merge match them by
 * content through SameRecordedPoi.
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

// Shared by WriteRecordedPois, which names its temporary file with it, and ChangeRecordedPois,
// which deletes leftovers by it; the two must agree.
constexpr std::u16string_view kLogWriteSuffix = u".new";

// Taken over unscrambled bytes when writing and when reading. A very long log wraps the unsigned
// sum modulo 2^32 alike on both sides, so the comparison still holds.
std::uint32_t ByteSum(const std::uint8_t* bytes, std::size_t n) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += bytes[i];
    }
    return sum;
}

int ScrambleRow(std::size_t block) {
    return static_cast<int>(block % kScramblerRows);
}

// Scramble works in place, so it gets a copy and the caller's block stays plain. index is the
// block's position in the file, counting the trailer, because the reader derives the row from the
// same position.
bool WriteBlock(File& file, const Block& plain, std::size_t index) {
    Block scrambled;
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
    // An empty log gets no trailer: the file has no bytes, which ReadRecordedPois takes as 0
    // entries.
    if (count == 0) {
        return true;
    }
    // Zero but for the sum. It is block number count, so after 5 entries it is scrambled with row
    // 5 % 4 = 1.
    Block trailer{};
    PutLe32(trailer + kRecordedPoiChecksumOffset, sum);
    return WriteBlock(file, trailer, static_cast<std::size_t>(count));
}

}  // namespace

void EncodeRecordedPoi(const RecordedPoi& entry, std::uint8_t (&bytes)[kRecordedPoiBytes]) {
    const SystemTime& t = entry.time;
    // The order is the file layout: eight 16-bit fields fill bytes 0 to 15, and five 32-bit fields
    // follow from 16 to 35. DecodeRecordedPoi reads the same offsets, so the two must change
    // together, and logs already written depend on them.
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
    // The list may already hold entries; a failed read cuts it back to this count.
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
        // Another block has arrived, so the held one was an entry and not the trailer.
        if (holding && ItemListAppend(list, DecodeRecordedPoi(held)) != 1) {
            appendFailed = true;
            break;
        }
        std::memcpy(held, stored, sizeof held);
        SkipBuffered(kRecordedPoiBytes);
        // The same call with the same row that scrambled the block when it was written restores it
        // here.
        Scramble(held, static_cast<int>(sizeof held), ScrambleRow(k));
        holding = true;
        // Lags one block behind sum, so at the end it covers the entries without the trailer. With
        // three blocks it is the sum of blocks 0 and 1, to be compared with the value in block 2,
        // and 2 is returned.
        sumBeforeHeld = sum;
        sum += ByteSum(held, sizeof held);
        ++k;
    }
    file.reset();
    // Detaches the reader from buffer, which is freed when this function returns.
    BeginBufferedRead(nullptr, 0);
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
    std::u16string temporary;
    auto file = CreateTemporaryFile(path, kLogWriteSuffix, temporary);
    if (!file) {
        return 0;
    }
    const bool written = WriteLogBlocks(*file, list);
    // Closes the temporary file before it is put in the log's place or deleted.
    file.reset();
    if (!written || !Fs().ReplaceFile(temporary, path)) {
        Fs().Delete(temporary);
        return 0;
    }
    return 1;
}

std::u16string DamagedLogPath(std::u16string_view folder, std::u16string_view name) {
    const std::u16string base = JoinPath(folder, name) + std::u16string(kDamagedLogSuffix);
    // The first candidate is the bare suffix; numbers start at 2, and the last one tried is
    // kMaxDamagedLogCopies.
    for (int n = 1; n <= kMaxDamagedLogCopies; ++n) {
        std::u16string candidate = base;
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

namespace {

// KeepDamagedLogAside, with the path the log went to (empty when it stayed or there was none).
int MoveDamagedLog(std::u16string_view folder, std::u16string_view name, std::u16string& aside) {
    aside.clear();
    const std::u16string path = JoinPath(folder, name);
    auto found = Fs().Attributes(path);
    // Nothing to move counts as success, so a first entry can create a log where there was none.
    if (!found) {
        return 1;
    }
    // A folder is no damaged log but something the user put there; a link leads elsewhere.
    if (found->isDirectory || found->isLink) {
        return 0;
    }
    std::u16string free = DamagedLogPath(folder, name);
    if (free.empty() || !Fs().Rename(path, free)) {
        return 0;
    }
    aside = std::move(free);
    return 1;
}

}  // namespace

int KeepDamagedLogAside(std::u16string_view folder, std::u16string_view name) {
    std::u16string aside;
    return MoveDamagedLog(folder, name, aside);
}

int ChangeRecordedPois(std::u16string_view folder, std::u16string_view name,
                       const RecordedPoiChange& change, std::u16string* keptAside) {
    if (keptAside != nullptr) {
        keptAside->clear();
    }
    bool busy = false;
    // Held in this variable until the function returns, so it covers the clean-up, the read, the
    // callback and the write.
    auto lock = Fs().Lock(JoinPath(folder, name) + std::u16string(kLogLockSuffix), busy);
    if (!lock) {
        return busy ? kLogBusy : 0;
    }
    // Every writer of a temporary log holds the lock until it is renamed or deleted, so one found
    // now was left by a writer that died.
    const std::u16string path = JoinPath(folder, name);
    // The names found are relative to the folder, so each is joined to it again before the delete.
    for (const FindData& left : Fs().Find(path + u".*" + std::u16string(kLogWriteSuffix))) {
        if (!left.isDirectory && !left.isLink) {
            Fs().Delete(JoinPath(folder, left.name));
        }
    }
    ItemList<RecordedPoi>* list = ItemListCreate<RecordedPoi>(kRecordedPoiLogShape);
    if (list == nullptr) {
        return 0;
    }
    const int read = ReadRecordedPois(folder, name, list);
    // Stays 1 when the callback declines to write: leaving the log alone counts as done.
    int result = 1;
    if (change(list, read)) {
        std::u16string aside;
        // A log that was read is replaced directly. After a failed read it must first be out of
        // the way, and if it cannot be moved nothing is written, so the unreadable data stays
        // where it is.
        result = read >= 0 || MoveDamagedLog(folder, name, aside) != 0
                     ? WriteRecordedPois(folder, name, list)
                     : 0;
        if (keptAside != nullptr) {
            *keptAside = std::move(aside);
        }
    }
    ItemListDestroy(list);
    return result;
}

int AppendRecordedPoi(std::u16string_view folder, std::u16string_view name,
                      const RecordedPoi& entry, std::u16string* keptAside) {
    // The read result is ignored: after a failed read the list is empty, so the new log starts
    // with this entry alone.
    return ChangeRecordedPois(
        folder, name,
        [&](ItemList<RecordedPoi>* log, int) { return ItemListAppend(log, entry) == 1; },
        keptAside);
}

// Compares the file forms with typeIndex blanked in copies. The time counts down to the
// millisecond, so two records of one POI made at different moments are different entries.
bool SameRecordedPoi(const RecordedPoi& a, const RecordedPoi& b) {
    RecordedPoi x = a;
    RecordedPoi y = b;
    x.typeIndex = 0;
    y.typeIndex = 0;
    Block bytesA;
    Block bytesB;
    EncodeRecordedPoi(x, bytesA);
    EncodeRecordedPoi(y, bytesB);
    return std::memcmp(bytesA, bytesB, sizeof bytesA) == 0;
}

// The two lists must be distinct, since wanted refers into entries while list shrinks. With A, A,
// B in list and a single A in entries, one A goes and A, B remain.
int RemoveSameRecordedPois(ItemList<RecordedPoi>* list, const ItemList<RecordedPoi>* entries) {
    int removed = 0;
    for (int e = 0; e < ItemListCount(entries); ++e) {
        const RecordedPoi& wanted = *ItemListAt(entries, e);
        for (int i = 0; i < ItemListCount(list); ++i) {
            if (SameRecordedPoi(*ItemListAt(list, i), wanted)) {
                ItemListRemoveAt(list, i);
                ++removed;
                break;
            }
        }
    }
    return removed;
}

int RemoveUploadedRecordedPois(std::u16string_view folder, std::u16string_view name,
                               const ItemList<RecordedPoi>* uploaded) {
    // False after a failed read keeps ChangeRecordedPois from moving the log aside, and false when
    // nothing matched spares a rewrite.
    return ChangeRecordedPois(folder, name, [&](ItemList<RecordedPoi>* log, int read) {
        return read >= 0 && RemoveSameRecordedPois(log, uploaded) > 0;
    });
}

// The caller owns the copy and frees it with ItemListDestroy. A failed append discards the partial
// copy, so a shortened list is not taken for a whole one.
ItemList<RecordedPoi>* CopyRecordedPois(const ItemList<RecordedPoi>* list) {
    ItemList<RecordedPoi>* copy = ItemListCreate<RecordedPoi>(kRecordedPoiLogShape);
    for (int i = 0; copy != nullptr && i < ItemListCount(list); ++i) {
        if (ItemListAppend(copy, *ItemListAt(list, i)) != 1) {
            ItemListDestroy(copy);
            copy = nullptr;
        }
    }
    return copy;
}

int WriteEditedRecordedPois(std::u16string_view folder, std::u16string_view name,
                            const ItemList<RecordedPoi>* asRead,
                            const ItemList<RecordedPoi>* edited) {
    // Merges three lists. Say asRead is A, B, C, edited is A, C, D, and the log is now A, B, E.
    // Then added becomes E (appended by others), gone becomes C (taken out by others), merged
    // drops C to leave A, D, and the log is written as A, D, E.
    return ChangeRecordedPois(folder, name, [&](ItemList<RecordedPoi>* now, int read) {
        ItemList<RecordedPoi>* merged = CopyRecordedPois(edited);
        ItemList<RecordedPoi>* gone = CopyRecordedPois(asRead);
        ItemList<RecordedPoi>* added =
            read >= 0 ? CopyRecordedPois(now) : ItemListCreate<RecordedPoi>(kRecordedPoiLogShape);
        bool complete = merged != nullptr && gone != nullptr && added != nullptr;
        if (complete) {
            RemoveSameRecordedPois(added, asRead);
            // After a failed read now is empty, so gone would stay the whole of asRead and strip
            // every unchanged entry from merged. The edited list is then written as it is.
            if (read >= 0) {
                RemoveSameRecordedPois(gone, now);
                RemoveSameRecordedPois(merged, gone);
            }
            for (int i = 0; complete && i < ItemListCount(added); ++i) {
                complete = ItemListAppend(merged, *ItemListAt(added, i)) == 1;
            }
        }
        if (complete) {
            // ChangeRecordedPois owns now and writes and destroys it, so the contents are
            // exchanged rather than the pointer; the old entries go with merged below.
            std::swap(*now, *merged);
        }
        ItemListDestroy(merged);
        ItemListDestroy(gone);
        ItemListDestroy(added);
        // Without the memory to merge, the log stays as others left it.
        return complete;
    });
}

RecordedPoi MakeRecordedPoi(std::int32_t action, std::int32_t typeID, std::int32_t longitude,
                            std::int32_t latitude) {
    RecordedPoi entry{};
    // The time also tells this entry from others for the same POI when SameRecordedPoi compares
    // them.
    entry.time = CurrentClock().LocalTime();
    entry.action = action;
    entry.typeID = typeID;
    entry.typeIndex = 0;
    entry.longitude = longitude;
    entry.latitude = latitude;
    return entry;
}

}  // namespace ks
