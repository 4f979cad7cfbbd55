// kerbsentry-ov2: what the program reads from an overlay file, for people and scripts.

#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "data/overlay_files.h"
#include "platform/device_fs.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace {

constexpr const char* kUsage =
    "usage: kerbsentry-ov2 dump FILE    one line per POI: LON LAT in 1/100000 degree, in file "
    "order\n"
    "       kerbsentry-ov2 count FILE   the number of POIs\n"
    "       kerbsentry-ov2 bbox FILE    MINLON MINLAT MAXLON MAXLAT of the POIs (nothing when "
    "none)\n"
    "\n"
    "FILE is an overlay (.ov2) on this computer. The POIs are those the program takes from it:\n"
    "simple and extended POI records; deleted POIs and skipper records are passed over.\n"
    "Exit status: 0 the whole file was read; 1 the file is damaged (the POIs before the damage\n"
    "are printed, the message goes to standard error); 2 the file cannot be opened or wrong "
    "usage.\n";

constexpr int kExitDamaged = 1;
constexpr int kExitCannotOpen = 2;

// Message boxes of the reader go to standard error and are remembered.
class NotingMessageBoxes final : public ks::MessageBoxes {
  public:
    int Show(ks::WindowHandle, std::u16string_view text, std::u16string_view caption,
             unsigned flags) override {
        ++shown;
        std::fprintf(stderr, "kerbsentry-ov2: %s: %s\n", ks::Utf16ToUtf8(caption).c_str(),
                     ks::Utf16ToUtf8(text).c_str());
        return ks::FirstButton(flags);
    }
    int shown = 0;
};

// A list of millions of POIs is filled page by page; huge pages save most of the faults.
void AskForHugePages(ks::ItemList<ks::Poi>* list) {
    if (list == nullptr) {
        return;
    }
    constexpr std::uintptr_t kHugePage = 2u << 20;
    auto begin = reinterpret_cast<std::uintptr_t>(list->storage);
    auto end = begin + sizeof(ks::Poi) * static_cast<std::size_t>(list->capacity);
    begin = (begin + kHugePage - 1) & ~(kHugePage - 1);
    end &= ~(kHugePage - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
}

class Output {
  public:
    ~Output() { Flush(); }
    void Number(std::int64_t v) {
        if (used_ + 24 > sizeof buffer_)
            Flush();
        used_ = static_cast<std::size_t>(
            std::to_chars(buffer_ + used_, buffer_ + sizeof buffer_, v).ptr - buffer_);
    }
    void Char(char c) {
        if (used_ + 1 > sizeof buffer_)
            Flush();
        buffer_[used_++] = c;
    }
    void Flush() {
        std::fwrite(buffer_, 1, used_, stdout);
        used_ = 0;
    }

  private:
    char buffer_[1 << 16];
    std::size_t used_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return kExitCannotOpen;
    }
    const std::string command = argv[1];
    if (command != "dump" && command != "count" && command != "bbox") {
        std::fputs(kUsage, stderr);
        return kExitCannotOpen;
    }
    std::filesystem::path file = argv[2];
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        std::fprintf(stderr, "kerbsentry-ov2: cannot open %s\n", argv[2]);
        return kExitCannotOpen;
    }
    std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    ks::HostFileSystem fs(folder.string());
    ks::SetFileSystem(&fs);
    NotingMessageBoxes boxes;
    ks::SetCurrentMessageBoxes(&boxes);

    // Room for every record that could hold a position, so that a large file is read without
    // growing the list a thousand times; the program's own POI set keeps its usual shape.
    constexpr std::uintmax_t kSmallestPoiRecord = 13;
    constexpr std::uintmax_t kMostPresized = 1u << 26;
    std::uintmax_t size = std::filesystem::file_size(file, error);
    auto capacity = static_cast<int>(std::clamp<std::uintmax_t>(
        error ? 0 : size / kSmallestPoiRecord + 1,
        static_cast<std::uintmax_t>(ks::kPoiSetShape.initialCapacity), kMostPresized));
    auto* pois = ks::ItemListCreate<ks::Poi>(capacity, ks::kPoiSetShape.growthStep);
    AskForHugePages(pois);
    int count = ks::ReadOverlayPois(u"\\", ks::Utf8ToUtf16(file.filename().string()), 0, 1, pois);
    int status = 0;
    if (count < 0) {
        std::fprintf(stderr, "kerbsentry-ov2: cannot open %s\n", argv[2]);
        status = kExitCannotOpen;
    } else {
        Output out;
        if (command == "count") {
            out.Number(count);
            out.Char('\n');
        } else if (command == "dump") {
            for (int i = 0; i < count; ++i) {
                const ks::Poi* p = ks::ItemListAt(pois, i);
                out.Number(p->longitude);
                out.Char(' ');
                out.Number(p->latitude);
                out.Char('\n');
            }
        } else if (count > 0) {
            const ks::Poi* first = ks::ItemListAt(pois, 0);
            std::int32_t minLon = first->longitude, maxLon = first->longitude;
            std::int32_t minLat = first->latitude, maxLat = first->latitude;
            for (int i = 1; i < count; ++i) {
                const ks::Poi* p = ks::ItemListAt(pois, i);
                minLon = std::min(minLon, p->longitude);
                maxLon = std::max(maxLon, p->longitude);
                minLat = std::min(minLat, p->latitude);
                maxLat = std::max(maxLat, p->latitude);
            }
            for (std::int32_t v : {minLon, minLat, maxLon}) {
                out.Number(v);
                out.Char(' ');
            }
            out.Number(maxLat);
            out.Char('\n');
        }
        out.Flush();
        if (boxes.shown > 0) {
            status = kExitDamaged;
        }
    }
    ks::ItemListDestroy(pois);
    ks::SetCurrentMessageBoxes(nullptr);
    ks::SetFileSystem(nullptr);
    if (std::fflush(stdout) != 0) {
        status = status == 0 ? kExitDamaged : status;
    }
    return status;
}
