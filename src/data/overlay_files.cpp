#include "data/overlay_files.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "data/buffered_reader.h"
#include "data/language_module.h"
#include "platform/byte_order.h"
#include "platform/device_fs.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace ks {
namespace {

constexpr std::size_t kPositionBytes = 8;
constexpr std::size_t kRecordBufferBytes = kRecordHeaderBytes + kMaxRecordBodyBytes + 1;

enum class Next {
    kRecord,   // a whole record is in the buffer
    kEnd,      // end of data: fewer than 5 bytes left (kept in the buffer, size set)
    kCut,      // the file ends inside a record
    kDamaged,  // an undefined type or a length out of range
};

// One record, header and body together.
struct Record {
    std::uint8_t bytes[kRecordBufferBytes];
    std::size_t size = 0;
    std::uint8_t type = 0;
    bool hasPosition = false;
    std::int32_t longitude = 0;
    std::int32_t latitude = 0;
};

// A POI record of length 5 to 12 is too short to carry a position; its length still frames
// the file correctly, so it is taken as a record without a position: the reader skips it, the
// rewriter copies it unchanged. Treating it as damage would throw away every POI after it for
// no gain.
constexpr std::size_t kDamaged = static_cast<std::size_t>(-1);

// The body size of the record whose header this is, or kDamaged.
inline std::size_t BodyBytes(const std::uint8_t* header) {
    std::uint8_t type = header[0];
    if (type == kSkipperRecord) {
        return kSkipperBodyBytes;  // whatever its length field says
    }
    if (type != kDeletedPoiRecord && type != kSimplePoiRecord && type != kExtendedPoiRecord) {
        return kDamaged;
    }
    // Unsigned, so a length below 5 wraps round and counts as damage too.
    std::uint32_t length = GetLe32(header + 1);
    std::uint32_t body = length - static_cast<std::uint32_t>(kRecordHeaderBytes);
    return body > kMaxRecordBodyBytes ? kDamaged : body;
}

// Reads the next record through the buffered reader.
Next ReadRecord(File& file, Record& r) {
    std::size_t got = 0;
    r.hasPosition = false;
    if (!ReadBuffered(file, r.bytes, kRecordHeaderBytes, &got)) {
        r.size = got;
        return Next::kEnd;
    }
    r.type = r.bytes[0];
    std::size_t body = BodyBytes(r.bytes);
    if (body == kDamaged) {
        return Next::kDamaged;
    }
    if (!ReadBuffered(file, r.bytes + kRecordHeaderBytes, body, &got)) {
        return Next::kCut;
    }
    r.size = kRecordHeaderBytes + body;
    if (r.type != kSkipperRecord && body >= kPositionBytes) {
        r.hasPosition = true;
        r.longitude = GetLeInt32(r.bytes + kRecordHeaderBytes);
        r.latitude = GetLeInt32(r.bytes + kRecordHeaderBytes + 4);
    }
    return Next::kRecord;
}

bool WriteAll(File& file, const void* bytes, std::size_t n) {
    return n == 0 || file.Write(bytes, n) == static_cast<std::int64_t>(n);
}

std::u16string NameWithExtension(std::u16string_view typeName, std::int32_t id,
                                 std::u16string_view extension) {
    std::u16string stem(typeName);
    if (id > 0) {
        MakeSafeFileName(stem, u'_');
    }
    return stem + std::u16string(extension);
}

char16_t* CopyInto(const std::u16string& text, char16_t* destination, std::size_t destChars) {
    if (destination != nullptr && destChars > 0) {
        CopyCut(destination, destChars, text);
    }
    return destination;
}

bool IsSafeChar(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// The fewest bytes a record holding a position takes: header, position and an empty name.
constexpr std::int64_t kSmallestPoiRecordBytes = kRecordHeaderBytes + kPositionBytes + 1;

// More than any overlay of a 32-bit device holds: a larger file is given this much room and the
// list grows by its step beyond it.
constexpr std::int64_t kMostReservedPois = std::int64_t{1} << 27;

// Room for as many POIs as the file could hold, so that a large overlay is appended without
// growing the list step by step; the part of the room a file of longer records leaves unused
// is never touched. Without memory for it the list just grows as it goes.
void ReserveForOverlay(ItemList<Poi>* list, std::int64_t fileBytes) {
    if (list == nullptr || fileBytes <= 0) {
        return;
    }
    const std::int64_t wanted =
        list->count + std::min(fileBytes / kSmallestPoiRecordBytes, kMostReservedPois);
    if (wanted < std::numeric_limits<int>::max()) {
        static_cast<void>(ItemListReserve(list, static_cast<int>(wanted)));
    }
}

void AppendDirection(const Poi& poi, const std::uint8_t* text, std::size_t size,
                     ItemList<DirectedPoi>* directions) {
    int degrees = ParseRecordDirection(text, size);
    if (degrees != kNoDirection) {
        ItemListAppend(directions,
                       DirectedPoi{poi.longitude, poi.latitude, poi.typeIndex, degrees});
    }
}

}  // namespace

std::u16string JoinPath(std::u16string_view folder, std::u16string_view name) {
    std::u16string path(folder);
    if (!path.empty() && path.back() != u'\\') {
        path += u'\\';
    }
    path += name;
    return path;
}

char16_t* JoinPath(std::u16string_view folder, std::u16string_view name, char16_t* destination,
                   std::size_t destChars) {
    return CopyInto(JoinPath(folder, name), destination, destChars);
}

void MakeSafeFileName(std::u16string& text, char16_t replacement) {
    for (char16_t& c : text) {
        if (!IsSafeChar(c)) {
            c = replacement;
        }
    }
}

void MakeSafeFileName(char16_t* text, char16_t replacement) {
    for (; text != nullptr && *text != 0; ++text) {
        if (!IsSafeChar(*text)) {
            *text = replacement;
        }
    }
}

std::u16string OverlayFileName(std::u16string_view typeName, std::int32_t id) {
    return NameWithExtension(typeName, id, kOverlayExtension);
}

std::u16string OverlayImageName(std::u16string_view typeName, std::int32_t id) {
    return NameWithExtension(typeName, id, kOverlayImageExtension);
}

char16_t* OverlayFileName(std::u16string_view typeName, std::int32_t id, char16_t* destination,
                          std::size_t destChars) {
    return CopyInto(OverlayFileName(typeName, id), destination, destChars);
}

char16_t* OverlayImageName(std::u16string_view typeName, std::int32_t id, char16_t* destination,
                           std::size_t destChars) {
    return CopyInto(OverlayImageName(typeName, id), destination, destChars);
}

std::u16string OwnFilesFolder() {
    if (!Fs().Attributes(kDocumentsFolder)) {
        Fs().CreateDirectory(kDocumentsFolder);
    }
    std::u16string folder = JoinPath(kDocumentsFolder, kOwnFilesFolderName);
    if (!Fs().Attributes(folder)) {
        Fs().CreateDirectory(folder);
    }
    return folder + u'\\';
}

char16_t* OwnFilesFolder(char16_t* destination, std::size_t destChars) {
    return CopyInto(OwnFilesFolder(), destination, destChars);
}

std::uint32_t FileSizeOrZero(std::u16string_view path) {
    auto found = Fs().Find(path);
    if (found.empty()) {
        return 0;
    }
    return static_cast<std::uint32_t>(found.front().size & 0xFFFFFFFFu);
}

int ReadOverlayPois(std::u16string_view folder, std::u16string_view name, std::int32_t typeIndex,
                    std::int32_t detect, ItemList<Poi>* list) {
    return ReadOverlayPois(folder, name, typeIndex, detect, list, nullptr);
}

int ReadOverlayPois(std::u16string_view folder, std::u16string_view name, std::int32_t typeIndex,
                    std::int32_t detect, ItemList<Poi>* list, ItemList<DirectedPoi>* directions) {
    auto file = Fs().Open(JoinPath(folder, name), OpenMode::kRead);
    if (!file) {
        return -1;
    }
    ReserveForOverlay(list, file->Size());
    auto buffer = std::make_unique<std::uint8_t[]>(kOverlayLoadBytes);
    BeginBufferedRead(buffer.get(), kOverlayLoadBytes);
    // Records are looked at in place in the buffer: a large overlay costs one pass over its
    // bytes. Fewer than 5 bytes left, or a record cut short, end the file silently.
    bool damaged = false;
    while (const std::uint8_t* header = PeekBuffered(*file, kRecordHeaderBytes)) {
        std::size_t body = BodyBytes(header);
        if (body == kDamaged) {
            damaged = true;
            break;
        }
        const std::uint8_t* record = PeekBuffered(*file, kRecordHeaderBytes + body);
        if (record == nullptr) {
            break;
        }
        std::uint8_t type = record[0];
        if ((type == kSimplePoiRecord || type == kExtendedPoiRecord) && body >= kPositionBytes) {
            const Poi poi{GetLeInt32(record + kRecordHeaderBytes),
                          GetLeInt32(record + kRecordHeaderBytes + 4), typeIndex, detect};
            ItemListAppend(list, poi);
            if (type == kExtendedPoiRecord && directions != nullptr) {
                AppendDirection(poi, record + kRecordHeaderBytes + kPositionBytes,
                                body - kPositionBytes, directions);
            }
        }
        SkipBuffered(kRecordHeaderBytes + body);
    }
    file.reset();
    BeginBufferedRead(nullptr, 0);
    if (damaged) {
        std::u16string text = FormatText(LoadText(kTextOverlayDamaged), {name});
        ShowMessageBox(0, text, LoadShortText(kTextError), kMbOk | kMbIconWarning);
    }
    return ItemListCount(list);
}

int WritePoiRecord(File& file, std::int32_t longitude, std::int32_t latitude) {
    std::uint8_t record[kPoiRecordBytes];
    record[0] = kSimplePoiRecord;
    PutLe32(record + 1, static_cast<std::uint32_t>(kPoiRecordBytes));
    PutLe32(record + 5, static_cast<std::uint32_t>(longitude));
    PutLe32(record + 9, static_cast<std::uint32_t>(latitude));
    record[13] = 0x20;  // the name is one blank
    record[14] = 0x00;
    return WriteAll(file, record, sizeof record) ? 1 : 0;
}

// A write that fails halfway (a full card) is taken back, so that no torn record misaligns
// every record appended after it.
int AppendPoiRecord(std::u16string_view folder, std::u16string_view name, std::int32_t longitude,
                    std::int32_t latitude) {
    auto overlay = Fs().Open(JoinPath(folder, name), OpenMode::kWriteOrCreate);
    if (!overlay) {
        return 0;
    }
    const std::int64_t end = overlay->Seek(0, SeekFrom::kEnd);
    if (end < 0) {
        return 0;
    }
    if (WritePoiRecord(*overlay, longitude, latitude) != 1) {
        static_cast<void>(overlay->Truncate(end));  // the append is reported failed either way
        return 0;
    }
    return 1;
}

int DeletePoiRecords(std::u16string_view folder, std::u16string_view name, std::int32_t longitude,
                     std::int32_t latitude) {
    std::u16string path = JoinPath(folder, name);
    std::u16string temporary;
    // A missing overlay is created empty; one that exists but cannot be read is a failure,
    // not "nothing to delete".
    const bool exists = Fs().Attributes(path).has_value();
    auto overlay = Fs().Open(path, exists ? OpenMode::kRead : OpenMode::kReadOrCreate);
    if (!overlay) {
        return exists ? 0 : 1;
    }
    // A name of its own: two writers rewriting one overlay never share a temporary file.
    auto out = CreateTemporaryFile(path, kRewriteSuffix, temporary);
    if (!out) {
        return 0;
    }
    auto buffer = std::make_unique<std::uint8_t[]>(kBufferedReadBytes);
    BeginBufferedRead(buffer.get(), kBufferedReadBytes);
    auto record = std::make_unique<Record>();
    bool complete = false;
    for (;;) {
        Next next = ReadRecord(*overlay, *record);
        if (next == Next::kEnd) {
            // A fragment shorter than a header is no record; it is kept as it was.
            complete = WriteAll(*out, record->bytes, record->size);
            break;
        }
        if (next != Next::kRecord) {
            break;  // damaged or cut short: abandon
        }
        bool drop = record->type != kSkipperRecord && record->hasPosition &&
                    record->longitude == longitude && record->latitude == latitude;
        if (!drop && !WriteAll(*out, record->bytes, record->size)) {
            break;
        }
    }
    BeginBufferedRead(nullptr, 0);
    overlay.reset();
    out.reset();
    // Renaming replaces the overlay in one step: there is never a moment without it.
    if (!complete || !Fs().ReplaceFile(temporary, path)) {
        Fs().Delete(temporary);
        return 0;
    }
    return 1;
}

}  // namespace ks
