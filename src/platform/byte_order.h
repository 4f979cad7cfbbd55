#pragma once
// Little-endian integers and UTF-16LE text in byte buffers, as the device's files and registry
// values hold them, whatever the host's own byte order. Inline: the overlay reader decodes
// every record with these.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ks {

constexpr std::uint16_t GetLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

constexpr std::uint32_t GetLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

constexpr std::int32_t GetLeInt32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(GetLe32(p));
}

constexpr void PutLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

constexpr void PutLe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// The four bytes of v, as a DWORD value holds them.
inline std::vector<std::uint8_t> Le32Bytes(std::uint32_t v) {
    std::vector<std::uint8_t> bytes(4);
    PutLe32(bytes.data(), v);
    return bytes;
}

// The UTF-16 unit at p.
constexpr char16_t GetUtf16Le(const std::uint8_t* p) {
    return static_cast<char16_t>(GetLe16(p));
}

// text and its terminating zero in UTF-16LE, as a text value holds them.
inline std::vector<std::uint8_t> Utf16LeWithTerminator(std::u16string_view text) {
    std::vector<std::uint8_t> bytes((text.size() + 1) * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        PutLe16(&bytes[2 * i], text[i]);
    }
    return bytes;  // the terminator is already zero
}

}  // namespace ks
