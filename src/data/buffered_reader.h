#pragma once
// The program's one buffered file reader. A reader owns a buffer (kBufferedReadBytes, the POI
// loader kOverlayLoadBytes) for the duration of one file: it calls BeginBufferedRead after
// opening the file and stops using the reader when it closes the file. One buffered read at a
// time.

#include <cstddef>
#include <cstdint>

namespace ks {

class File;

inline constexpr std::size_t kBufferedReadBytes = 0x4000;
// The POI loader's buffer: a large overlay in few platform reads.
inline constexpr std::size_t kOverlayLoadBytes = 0x40000;

struct BufferedReader {
    std::uint8_t* buffer = nullptr;  // caller-owned
    std::size_t capacity = 0;
    std::size_t position = 0;  // offset of the next byte to hand out
    std::size_t buffered = 0;  // bytes buffered but not yet handed out
};

namespace detail {
inline BufferedReader theBufferedReader;
}  // namespace detail

// The single instance.
inline BufferedReader& TheBufferedReader() {
    return detail::theBufferedReader;
}

void BeginBufferedRead(void* buffer, std::size_t capacity);
// Delivers up to n bytes of file into destination, refilling the buffer when it holds fewer.
// *delivered (may be null) receives the count; 1 when exactly n bytes came, else 0. A request
// larger than the buffer's capacity can never be met in full.
[[nodiscard]] int ReadBuffered(File& file, void* destination, std::size_t n,
                               std::size_t* delivered);

// For readers that look at records in place: makes n bytes available at the read position
// (refilling as ReadBuffered does) and returns them without handing them out, or nullptr when
// fewer than n can be had. SkipBuffered then hands out n of the available bytes.
const std::uint8_t* PeekBufferedSlow(File& file, std::size_t n);
inline const std::uint8_t* PeekBuffered(File& file, std::size_t n) {
    BufferedReader& r = TheBufferedReader();
    return r.buffered >= n ? r.buffer + r.position : PeekBufferedSlow(file, n);
}
inline void SkipBuffered(std::size_t n) {
    BufferedReader& r = TheBufferedReader();
    n = n < r.buffered ? n : r.buffered;
    r.position += n;
    r.buffered -= n;
}

}  // namespace ks
