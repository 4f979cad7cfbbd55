/*
 * Keeps POIs in .ov2 overlay files inside one device folder. Each request works on the files
 * afresh, with no copy held in memory, so changes made by other programs are seen. Adding appends
 * a record without parsing; deleting reads the whole file, parses it into records, picks the
 * nearest POI and writes the file back without it. Prepare makes the folder and has to succeed
 * before the other calls can count on it. Coordinates stay in whole overlay units in the files and
 * become degrees just for measuring distance.
 */
#include "map_data.h"

#include <cmath>
#include <limits>

#include "geo.h"
#include "platform/device_fs.h"
#include "platform/text.h"

namespace ks::navsim {
namespace {

// One type byte and a four-byte length. The position follows as two four-byte numbers, so it ends
// at byte 13, and a blank name of a space and a NUL brings the simple POI to 15.
constexpr std::size_t kHeaderBytes = 5;
constexpr std::size_t kSkipperBytes = 21;
constexpr std::size_t kPositionEnd = kHeaderBytes + 8;
constexpr std::uint32_t kSimplePoiBytes = 15;
constexpr double kOverlayUnitsPerDegree = 100000.0;
// Overlays are small; a file beyond this is not one the navigator keeps in memory.
constexpr std::size_t kMaxOverlayBytes = 64u * 1024 * 1024;

// Reads low byte first. The casts through unsigned char keep bytes of 0x80 and above from being
// sign-extended into the higher bits. The caller must make sure that four bytes exist at this
// place.
std::uint32_t ReadU32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// The counterpart of ReadU32: 15 is written as 0F 00 00 00.
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

bool ReadFile(std::u16string_view path, std::string& out) {
    auto file = Fs().Open(path, OpenMode::kRead);
    if (!file) {
        return false;
    }
    const std::int64_t size = file->Size();
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxOverlayBytes) {
        return false;
    }
    out.resize(static_cast<std::size_t>(size));
    // A short read counts as failure, so callers do not parse half a file as if it were whole.
    return file->Read(out.data(), out.size()) == size;
}

track::LonLat ToLonLat(std::int32_t x, std::int32_t y) {
    return {x / kOverlayUnitsPerDegree, y / kOverlayUnitsPerDegree};
}

// The POI record nearest to target; the first of equals. nullptr when there is no POI.
const Ov2Record* ClosestPoi(const std::vector<Ov2Record>& records, track::LonLat target) {
    const Ov2Record* closest = nullptr;
    double best = std::numeric_limits<double>::infinity();
    for (const Ov2Record& r : records) {
        // Type 0 records have a position too, but they do not count as POIs, here or in ReadAll.
        if (r.type != 2 && r.type != 3) {
            continue;
        }
        const double d = track::DistanceMetres(target, ToLonLat(r.x, r.y));
        if (d < best) {
            best = d;
            closest = &r;
        }
    }
    return closest;
}

// A skipper record gives the length of the block it heads, itself included, so that a reader
// can pass over an area it does not need: the blocks around a removed record shrink with it.
void ShrinkSkippersAround(const std::string& bytes, const std::vector<Ov2Record>& records,
                          const Ov2Record& gone, std::string& rewritten) {
    for (const Ov2Record& r : records) {
        // Only skippers ahead of the removed record can enclose it. Their offsets are the same in
        // the old and the new bytes, so the patch can be written at the old offset.
        if (r.type != 1 || r.offset >= gone.offset) {
            continue;
        }
        const std::uint32_t block = ReadU32(bytes, r.offset + 1);
        // A skipper at 0 with block length 51 covers itself (21) and two 15-byte POIs at 21 and
        // 36. Removing the second passes the test, as 36 + 15 = 51, and the length becomes 36. A
        // block that ends before the record is left as it is.
        if (block >= kSkipperBytes && r.offset + block >= gone.offset + gone.size) {
            std::string patched;
            PutU32(patched, block - static_cast<std::uint32_t>(gone.size));
            rewritten.replace(r.offset + 1, 4, patched);
        }
    }
}

// The overlay's bytes with one of its records taken out.
std::string WithoutRecord(const std::string& bytes, const std::vector<Ov2Record>& records,
                          const Ov2Record& gone) {
    std::string rewritten = bytes.substr(0, gone.offset);
    rewritten.append(bytes, gone.offset + gone.size);
    ShrinkSkippersAround(bytes, records, gone, rewritten);
    return rewritten;
}

}  // namespace

// Gives a flat list in file order. Records read before a damaged or cut one are kept, and callers
// decide by the flags whether that is enough. Each accepted record is at least 13 bytes long, so
// the walk always moves on.
Ov2Contents ParseOv2(std::string_view bytes) {
    Ov2Contents contents;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < kHeaderBytes) {
            contents.cut = true;
            break;
        }
        Ov2Record r;
        r.offset = at;
        r.type = static_cast<std::uint8_t>(bytes[at]);
        // The length field of a skipper covers its whole block, so the walk steps over the 21-byte
        // record alone and then reads the records inside the block one by one.
        if (r.type == 1) {
            r.size = kSkipperBytes;
        } else if (r.type == 0 || r.type == 2 || r.type == 3) {
            r.size = ReadU32(bytes, at + 1);
            if (r.size < kPositionEnd) {
                contents.damaged = true;
                break;
            }
        } else {
            contents.damaged = true;
            break;
        }
        // Compared with the bytes left rather than as at + size, which cannot overflow. A 30-byte
        // record with 24 bytes left is cut.
        if (r.size > bytes.size() - at) {
            contents.cut = true;
            break;
        }
        if (r.type != 1) {
            r.x = static_cast<std::int32_t>(ReadU32(bytes, at + kHeaderBytes));
            r.y = static_cast<std::int32_t>(ReadU32(bytes, at + kHeaderBytes + 4));
        }
        contents.records.push_back(r);
        at += r.size;
    }
    return contents;
}

std::string SimplePoiRecord(std::int32_t x, std::int32_t y) {
    std::string r;
    r.push_back(2);
    PutU32(r, kSimplePoiBytes);
    // Negative coordinates go out in two's complement, -1 as FF FF FF FF, and ParseOv2 casts them
    // back to the same value.
    PutU32(r, static_cast<std::uint32_t>(x));
    PutU32(r, static_cast<std::uint32_t>(y));
    r.push_back(' ');
    r.push_back('\0');
    return r;
}

bool IsSafeOverlayName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..") {
        return false;
    }
    for (char16_t c : name) {
        if (c == u'\\' || c == u'/' || c == u':' || c < 0x20) {
            return false;
        }
    }
    return true;
}

// Paths are built by plain concatenation, so the final backslash is added once here and the rest
// of the class relies on it.
MapDataSet::MapDataSet(std::string name, std::u16string folder)
    : name_(std::move(name)), folder_(std::move(folder)) {
    if (folder_.empty() || folder_.back() != u'\\') {
        folder_.push_back(u'\\');
    }
}

bool MapDataSet::Prepare() {
    // Create every element of the folder on the way down.
    for (std::size_t i = 1; i < folder_.size(); ++i) {
        if (folder_[i] == u'\\') {
            Fs().CreateDirectory(std::u16string_view(folder_).substr(0, i));
        }
    }
    auto a = Fs().Attributes(std::u16string_view(folder_).substr(0, folder_.size() - 1));
    return a && a->isDirectory;
}

std::u16string MapDataSet::OverlayPath(std::u16string_view overlay) const {
    return folder_ + std::u16string(overlay) + u".ov2";
}

int MapDataSet::AddPoi(std::u16string_view overlay, std::int32_t x, std::int32_t y) {
    if (!IsSafeOverlayName(overlay)) {
        return kResultBadArguments;
    }
    auto file = Fs().Open(OverlayPath(overlay), OpenMode::kWriteOrCreate);
    // The record goes after all existing ones, so no skipper needs to change.
    if (!file || file->Seek(0, SeekFrom::kEnd) < 0) {
        return kResultFileError;
    }
    const std::string record = SimplePoiRecord(x, y);
    return file->Write(record.data(), record.size()) == static_cast<std::int64_t>(record.size())
               ? kResultOk
               : kResultFileError;
}

int MapDataSet::DeleteClosestPoi(std::u16string_view overlay, std::int32_t x, std::int32_t y) {
    if (!IsSafeOverlayName(overlay)) {
        return kResultBadArguments;
    }
    const std::u16string path = OverlayPath(overlay);
    std::string bytes;
    // A missing overlay simply has no POI to delete, which is a different answer from a file that
    // exists but cannot be read.
    if (!FileExists(path)) {
        return kResultNoSuchPoi;
    }
    if (!ReadFile(path, bytes)) {
        return kResultFileError;
    }
    const Ov2Contents contents = ParseOv2(bytes);
    // A damaged file is refused, as its records are known only up to the damage. A merely cut one
    // is accepted, and its tail is copied over unchanged.
    if (contents.damaged) {
        return kResultFileError;
    }
    const Ov2Record* closest = ClosestPoi(contents.records, ToLonLat(x, y));
    if (closest == nullptr) {
        return kResultNoSuchPoi;
    }
    // A crash between the two steps leaves the old file whole: the rename replaces it at once.
    return WriteWholeFileAtomically(path, WithoutRecord(bytes, contents.records, *closest))
               ? kResultOk
               : kResultFileError;
}

std::vector<OverlayPois> MapDataSet::ReadAll() const {
    std::vector<OverlayPois> all;
    for (const FindData& entry : Fs().Find(folder_ + u"*.ov2")) {
        if (entry.isDirectory) {
            continue;
        }
        std::string bytes;
        // One unreadable overlay is left out without failing the rest. Damage is tolerated here,
        // unlike in deleting: the POIs ahead of it are still returned.
        if (!ReadFile(folder_ + entry.name, bytes)) {
            continue;
        }
        OverlayPois overlay;
        // Drops the four characters of ".ov2" that the search pattern guarantees.
        overlay.name = Utf16ToUtf8(entry.name.substr(0, entry.name.size() - 4));
        for (const Ov2Record& r : ParseOv2(bytes).records) {
            if (r.type == 2 || r.type == 3) {
                overlay.pois.emplace_back(r.x, r.y);
            }
        }
        all.push_back(std::move(overlay));
    }
    return all;
}

// Built from directory data alone, without opening a file: a 30-byte a.ov2 modified at 1000 gives
// "a.ov2:30:1000;". Callers compare it with an earlier value.
std::string MapDataSet::Signature() const {
    std::string s;
    for (const FindData& entry : Fs().Find(folder_ + u"*.ov2")) {
        s += Utf16ToUtf8(entry.name) + ":" + std::to_string(entry.size) + ":" +
             std::to_string(entry.modified) + ";";
    }
    return s;
}

}  // namespace ks::navsim
