#pragma once
// Single registry values read with a default and written as the settings keep them. A value that
// is missing, of another type or too large for its buffer reads as the default.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/registry.h"

namespace ks {

// Buffers of the queries: a DWORD is looked for in 16 bytes, a string in 510 (254 characters
// and the terminator).
inline constexpr std::uint32_t kDwordQueryBytes = 16;
inline constexpr std::uint32_t kStringQueryBytes = 510;

std::int32_t ReadDwordValue(RegKey key, std::u16string_view name, std::int32_t defaultValue);
long WriteDwordValue(RegKey key, std::u16string_view name, std::int32_t value);

// The destination holds the value, cut to the field, or the default.
void ReadStringValue(RegKey key, std::u16string_view name, std::u16string_view defaultText,
                     char16_t* destination, std::size_t destinationChars);
template <std::size_t N>
void ReadStringValue(RegKey key, std::u16string_view name, std::u16string_view defaultText,
                     char16_t (&destination)[N]) {
    ReadStringValue(key, name, defaultText, destination, N);
}
// Writes text as REG_SZ with its terminator.
long WriteStringValue(RegKey key, std::u16string_view name, std::u16string_view text);

// Protected texts: the UTF-16 text with its terminator, scrambled with row, as REG_BINARY. At
// most 128 bytes are kept (the reach of the scrambler): texts are cut to 63 characters.
inline constexpr std::uint32_t kProtectedValueBytes = 128;
inline constexpr std::size_t kProtectedTextMaxChars = kProtectedValueBytes / 2 - 1;
// The destination is emptied first; a protected value of at most 128 bytes is unscrambled into
// it, cut to the field. Anything else leaves it empty.
void ReadProtectedValue(RegKey key, std::u16string_view name, int row, char16_t* destination,
                        std::size_t destinationChars);
long WriteProtectedValue(RegKey key, std::u16string_view name, int row, std::u16string_view text);

}  // namespace ks
