/*
 * Reads and writes single registry values as numbers, plain strings or scrambled strings. Each
 * reader checks the stored type as well as the query's result, and falls back to the given
 * default, or to an empty text for scrambled values. Strings pass through local buffers of fixed
 * size and are cut to the caller's field. A scrambled value has to be read with the row it was
 * written with.
 */
#include "data/registry_values.h"

#include <string.h>
#include <string>

#include "data/scrambler.h"
#include "platform/byte_order.h"
#include "platform/text.h"

namespace ks {
namespace {

// Characters up to the first zero among the first units of a UTF-16 byte buffer.
std::u16string_view TextIn(const char16_t* units, std::size_t count) {
    // Stops at count when there is no zero, so stored text need not be terminated.
    return std::u16string_view(units, FieldLength(units, count));
}

}  // namespace

std::int32_t ReadDwordValue(RegKey key, std::u16string_view name, std::int32_t defaultValue) {
    std::uint8_t buffer[kDwordQueryBytes];
    std::uint32_t type = 0;
    // Holds the buffer's capacity going in and the value's length coming out. Fewer than four
    // bytes give the default.
    std::uint32_t size = kDwordQueryBytes;
    if (RegQueryValue(key, name, &type, buffer, &size) != kRegOk || type != kRegDword ||
        size < sizeof(std::uint32_t)) {
        return defaultValue;
    }
    return GetLeInt32(buffer);
}

long WriteDwordValue(RegKey key, std::u16string_view name, std::int32_t value) {
    std::uint8_t bytes[4];
    PutLe32(bytes, static_cast<std::uint32_t>(value));
    return RegSetValue(key, name, kRegDword, bytes, sizeof bytes);
}

void ReadStringValue(RegKey key, std::u16string_view name, std::u16string_view defaultText,
                     char16_t* destination, std::size_t destinationChars) {
    if (destination == nullptr || destinationChars == 0) {
        return;
    }
    // The default goes in first, so the early return below needs no further work.
    CopyCut(destination, destinationChars, defaultText);
    // One unit more than the query may fill, for the terminator.
    char16_t buffer[kStringQueryBytes / 2 + 1];
    std::uint32_t type = 0;
    std::uint32_t size = kStringQueryBytes;
    if (RegQueryValue(key, name, &type, buffer, &size) != kRegOk || type != kRegSz) {
        return;
    }
    // An odd byte is dropped: 7 bytes give 3 units. At most 510 bytes give 255, the last index of
    // the 256-unit buffer.
    std::size_t units = size / 2;
    buffer[units] = u'\0';
    CopyCut(destination, destinationChars, TextIn(buffer, units));
}

long WriteStringValue(RegKey key, std::u16string_view name, std::u16string_view text) {
    // The view need not end in a zero, but the copy does. "abc" is stored as 4 units, 8 bytes.
    std::u16string value(text);
    return RegSetValue(key, name, kRegSz, value.c_str(),
                       static_cast<std::uint32_t>((value.size() + 1) * sizeof(char16_t)));
}

void ReadProtectedValue(RegKey key, std::u16string_view name, int row, char16_t* destination,
                        std::size_t destinationChars) {
    if (destination == nullptr || destinationChars == 0) {
        return;
    }
    destination[0] = u'\0';
    // Zeroed, so units the query does not fill read as terminators.
    char16_t buffer[kProtectedValueBytes / 2] = {};
    std::uint32_t type = 0;
    std::uint32_t size = kProtectedValueBytes;
    if (RegQueryValue(key, name, &type, buffer, &size) != kRegOk || type != kRegBinary) {
        return;
    }
    Scramble(buffer, static_cast<int>(size), row);
    CopyCut(destination, destinationChars, TextIn(buffer, size / 2));
    // The clear text leaves the stack with this function.
    explicit_bzero(buffer, sizeof buffer);
}

long WriteProtectedValue(RegKey key, std::u16string_view name, int row, std::u16string_view text) {
    char16_t buffer[kProtectedValueBytes / 2] = {};
    std::size_t chars = CopyCut(buffer, kProtectedTextMaxChars + 1, text);
    // Counts the text and its terminator, not the whole buffer: "abc" takes 8 bytes, and the
    // longest text, 63 characters, exactly 128.
    auto bytes = static_cast<int>((chars + 1) * sizeof(char16_t));
    Scramble(buffer, bytes, row);
    long result = RegSetValue(key, name, kRegBinary, buffer, static_cast<std::uint32_t>(bytes));
    // Unlike a plain memset, this is not optimised away although the buffer is not read again.
    explicit_bzero(buffer, sizeof buffer);
    return result;
}

}  // namespace ks
