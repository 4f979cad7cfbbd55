/*
 * Formats text into a fixed buffer, wraps text held elsewhere and reads decimal numbers from
 * either through the shared TextBuffer face.
 */
#include "navlink/fixed_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace ks {

bool FixedText::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer_, kCapacity, format, args);
    va_end(args);
    if (n < 0) {
        buffer_[0] = '\0';
        length_ = 0;
        return false;
    }
    // Measured rather than taken from n, which counts the uncut text: a 300-character result gives
    // n = 300 but a length of 255.
    length_ = std::strlen(buffer_);
    return static_cast<std::size_t>(n) < kCapacity;
}

// A null pointer becomes "", and text_ is initialised before length_, so strlen sees the
// replacement.
FixedTextRef::FixedTextRef(const char* text)
    : text_(text != nullptr ? text : ""), length_(std::strlen(text_)) {}

std::int32_t ParseDecimal(const TextBuffer& text) {
    const char* p = text.Buffer();
    std::size_t left = text.Length();
    if (p == nullptr || left == 0) {
        return 0;
    }
    while (left > 0 && (*p == ' ' || *p == '\t')) {
        ++p;
        --left;
    }
    bool negative = false;
    if (left > 0 && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
        --left;
    }
    // Unsigned arithmetic: an overlong number wraps as on the device instead of overflowing.
    std::uint32_t value = 0;
    // left is tested before each read, so the text needs no terminating NUL.
    while (left > 0 && *p >= '0' && *p <= '9') {
        value = value * 10u + static_cast<std::uint32_t>(*p - '0');
        ++p;
        --left;
    }
    if (negative) {
        value = 0u - value;
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t ParseDecimal(const char* text) {
    return ParseDecimal(FixedTextRef(text));
}

}  // namespace ks
