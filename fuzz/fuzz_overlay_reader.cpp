// Overlay bytes from anywhere: reading never crashes, and a rewrite that deletes the first POI
// either leaves the file untouched or removes exactly the records at that position.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "data/overlay_files.h"
#include "platform/device_fs.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace {

// Runs the overlay reader and the POI deletion on arbitrary bytes, entirely in memory. The entry
// point installs a map-backed file system and a message box stub, stores the input as one file,
// reads its POIs, deletes the position of the first and reads the file again to compare. Open
// files work directly on the strings in the map, so what the deletion writes is what the second
// read and the checks see. A broken expectation aborts, which the fuzzer reports as a crash.
class MemoryFile final : public ks::File {
  public:
    explicit MemoryFile(std::string& bytes) : bytes_(bytes) {}
    std::int64_t Read(void* buffer, std::size_t n) override {
        // Gives at most what is left: at position 8 of 10 bytes, a request for 5 copies 2, and at
        // the end it returns 0.
        std::size_t count = pos_ < bytes_.size() ? std::min(n, bytes_.size() - pos_) : 0;
        bytes_.copy(static_cast<char*>(buffer), count, pos_);
        pos_ += count;
        return static_cast<std::int64_t>(count);
    }
    std::int64_t Write(const void* buffer, std::size_t n) override {
        // A write after a seek past the end first fills the gap with zero bytes; replace would
        // throw on a position beyond the string.
        if (pos_ > bytes_.size())
            bytes_.resize(pos_);
        // Overwrites what overlaps and appends the rest: 5 bytes written at position 8 of 10
        // replace 2 and leave 13.
        bytes_.replace(pos_, std::min(n, bytes_.size() - pos_), static_cast<const char*>(buffer),
                       n);
        pos_ += n;
        return static_cast<std::int64_t>(n);
    }
    std::int64_t Seek(std::int64_t offset, ks::SeekFrom from) override {
        std::int64_t base = from == ks::SeekFrom::kBegin ? 0
                            : from == ks::SeekFrom::kCurrent
                                ? static_cast<std::int64_t>(pos_)
                                : static_cast<std::int64_t>(bytes_.size());
        // A target before the start fails and leaves the position as it was; one past the end is
        // accepted without growing the file.
        if (base + offset < 0)
            return -1;
        pos_ = static_cast<std::size_t>(base + offset);
        return static_cast<std::int64_t>(pos_);
    }
    std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.size()); }
    bool Truncate(std::int64_t size) override {
        bytes_.resize(static_cast<std::size_t>(size));
        return true;
    }

  private:
    // Owned by the map in MemoryFs. Adding other files leaves the reference valid, but deleting or
    // renaming this one ends it, so the handle must not be used after that.
    std::string& bytes_;
    std::size_t pos_ = 0;
};

class MemoryFs final : public ks::FileSystem {
  public:
    std::map<std::u16string, std::string> files;

    std::unique_ptr<ks::File> Open(std::u16string_view path, ks::OpenMode mode) override {
        auto it = files.find(std::u16string(path));
        if (it == files.end()) {
            // Only reading needs an existing file; the other modes create an empty one.
            if (mode == ks::OpenMode::kRead)
                return nullptr;
            it = files.emplace(std::u16string(path), std::string()).first;
        }
        if (mode == ks::OpenMode::kCreateTruncate)
            it->second.clear();
        return std::make_unique<MemoryFile>(it->second);
    }
    bool Delete(std::u16string_view path) override { return files.erase(std::u16string(path)) > 0; }
    bool Rename(std::u16string_view from, std::u16string_view to) override {
        auto it = files.find(std::u16string(from));
        if (it == files.end())
            return false;
        // The bytes are taken out and the old entry erased before the target is assigned, so an
        // existing target is replaced and a rename onto itself keeps its content.
        std::string bytes = std::move(it->second);
        files.erase(it);
        files[std::u16string(to)] = std::move(bytes);
        return true;
    }
    bool Copy(std::u16string_view, std::u16string_view, bool) override { return false; }
    // Paths are plain map keys, so there are no directories to keep and both calls simply succeed.
    bool CreateDirectory(std::u16string_view) override { return true; }
    bool RemoveDirectory(std::u16string_view) override { return true; }
    std::optional<ks::FindData> Attributes(std::u16string_view path) override {
        auto it = files.find(std::u16string(path));
        if (it == files.end())
            return std::nullopt;
        return ks::FindData{it->first, false, false, it->second.size(), 0};
    }
    std::vector<ks::FindData> Find(std::u16string_view) override { return {}; }
    std::optional<std::string> HostPath(std::u16string_view) override { return std::nullopt; }
};

class QuietBoxes final : public ks::MessageBoxes {
  public:
    // Answers OK at once, so a message raised during a run cannot hold up the fuzzer.
    int Show(ks::WindowHandle, std::u16string_view, std::u16string_view, unsigned) override {
        return ks::kIdOk;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryFs fs;
    QuietBoxes boxes;
    ks::SetFileSystem(&fs);
    ks::SetCurrentMessageBoxes(&boxes);
    const std::string input(reinterpret_cast<const char*>(data), size);
    fs.files[u"\\x.ov2"] = input;

    auto* before = ks::ItemListCreate<ks::Poi>(ks::kPoiSetShape);
    int count = ks::ReadOverlayPois(u"\\", u"x.ov2", 1, 1, before);
    // Input that yields no POI has nothing to delete and ends here.
    if (count > 0) {
        const ks::Poi first = *ks::ItemListAt(before, 0);
        int done = ks::DeletePoiRecords(u"\\", u"x.ov2", first.longitude, first.latitude);
        if (fs.files.size() != 1)
            std::abort();  // a temporary file left behind
        if (done == 0) {
            if (fs.files[u"\\x.ov2"] != input)
                std::abort();  // abandoned: untouched
        } else {
            auto* after = ks::ItemListCreate<ks::Poi>(ks::kPoiSetShape);
            static_cast<void>(ks::ReadOverlayPois(u"\\", u"x.ov2", 1, 1, after));
            int k = 0;
            // Walks the old list and expects its survivors in the same order in the new one. With
            // positions A B A C, both A entries are skipped, k advances over B and C, and after
            // must hold exactly those two.
            for (int i = 0; i < count; ++i) {
                const ks::Poi* p = ks::ItemListAt(before, i);
                if (p->longitude == first.longitude && p->latitude == first.latitude)
                    continue;
                const ks::Poi* q = ks::ItemListAt(after, k++);
                if (q == nullptr || q->longitude != p->longitude || q->latitude != p->latitude) {
                    std::abort();
                }
            }
            // Catches records left over in the new list, such as a copy of the deleted position at
            // its end.
            if (k != ks::ItemListCount(after))
                std::abort();
            ks::ItemListDestroy(after);
        }
    }
    ks::ItemListDestroy(before);
    // Both globals point at locals of this call, so they are cleared before it returns.
    ks::SetCurrentMessageBoxes(nullptr);
    ks::SetFileSystem(nullptr);
    return 0;
}
