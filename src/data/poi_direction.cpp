/*
 * Reads a direction out of an overlay record's further data and writes it in the same form.
 * ParseRecordDirection steps over the name, isolates the text up to the second zero byte and
 * leaves the number to ParseDegrees, which accepts just the spelling FormatDirectionData writes.
 */
#include "data/poi_direction.h"

#include <cstring>
#include <string_view>

namespace ks {

namespace {

constexpr std::string_view kKey = "direction=";

// Digits only, no leading zero but for 0 itself, below 360: one spelling per direction.
int ParseDegrees(std::string_view digits) {
    if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0')) {
        return kNoDirection;
    }
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return kNoDirection;
        }
        value = value * 10 + (c - '0');
    }
    return value < 360 ? value : kNoDirection;
}

}  // namespace

int ParseRecordDirection(const std::uint8_t* text, std::size_t size) {
    const void* nameEnd = std::memchr(text, 0, size);
    if (nameEnd == nullptr) {
        return kNoDirection;
    }
    const auto* further = static_cast<const char*>(nameEnd) + 1;
    // Zero when the name's terminator is the last byte; the search below then finds nothing and
    // the record has no direction.
    const std::size_t left =
        size - static_cast<std::size_t>(further - reinterpret_cast<const char*>(text));
    const void* furtherEnd = std::memchr(further, 0, left);
    if (furtherEnd == nullptr) {
        return kNoDirection;
    }
    std::string_view data(further,
                          static_cast<std::size_t>(static_cast<const char*>(furtherEnd) - further));
    if (data.substr(0, kKey.size()) != kKey) {
        return kNoDirection;
    }
    return ParseDegrees(data.substr(kKey.size()));
}

std::size_t FormatDirectionData(int degrees, char (&out)[kDirectionDataBytes]) {
    // The remainder of a negative number is negative, hence the added turn: -90 gives 270, 720
    // gives 0.
    int value = ((degrees % 360) + 360) % 360;
    std::memcpy(out, kKey.data(), kKey.size());
    std::size_t n = kKey.size();
    char digits[3];
    int count = 0;
    // Runs at least once, so 0 still gets a digit; 359 is collected as 9, 5, 3 and copied out
    // backwards.
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        out[n++] = digits[--count];
    }
    out[n++] = '\0';
    return n;
}

}  // namespace ks
