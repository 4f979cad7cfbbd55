/*
 * Serves reads of a file from one buffer the whole program shares, topping it up only when it
 * holds too few bytes, so BeginBufferedRead must come first for each file or bytes left from the
 * previous one would be handed out.
 */
#include "data/buffered_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/device_fs.h"

namespace ks {

void BeginBufferedRead(void* buffer, std::size_t capacity) {
    BufferedReader& r = TheBufferedReader();
    r.buffer = static_cast<std::uint8_t*>(buffer);
    // A null buffer gets capacity 0, and Refill then returns early, so reads deliver nothing.
    r.capacity = buffer != nullptr ? capacity : 0;
    r.position = 0;
    r.buffered = 0;
}

namespace {

// Moves the remainder to the start of the buffer and reads as much as fills it.
void Refill(File& file, BufferedReader& r) {
    if (r.buffer == nullptr) {
        return;
    }
    // With 4 bytes left at position 16380 of 16384, they move to offset 0 and up to 16380 new ones
    // follow.
    if (r.buffered > 0 && r.position > 0) {
        std::memmove(r.buffer, r.buffer + r.position, r.buffered);
    }
    r.position = 0;
    std::int64_t got = file.Read(r.buffer + r.buffered, r.capacity - r.buffered);
    if (got > 0) {
        r.buffered += static_cast<std::size_t>(got);
    }
}

}  // namespace

const std::uint8_t* PeekBufferedSlow(File& file, std::size_t n) {
    BufferedReader& r = TheBufferedReader();
    if (r.buffered < n) {
        Refill(file, r);
    }
    return r.buffered >= n ? r.buffer + r.position : nullptr;
}

int ReadBuffered(File& file, void* destination, std::size_t n, std::size_t* delivered) {
    BufferedReader& r = TheBufferedReader();
    if (r.buffered < n) {
        Refill(file, r);
    }
    std::size_t count = std::min(r.buffered, n);
    if (count > 0) {
        std::memcpy(destination, r.buffer + r.position, count);
        r.position += count;
        r.buffered -= count;
    }
    if (delivered != nullptr) {
        *delivered = count;
    }
    return count == n ? 1 : 0;
}

}  // namespace ks
