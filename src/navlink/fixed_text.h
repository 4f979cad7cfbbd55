#pragma once
// Small text helpers of the navigator exchange: a fixed 256-byte buffer for exchange file
// names, a view of text held elsewhere, and the decimal parser for answer fields.

#include <cstddef>
#include <cstdint>

namespace ks {

// The common face of the two text objects: the text and its length.
class TextBuffer {
  public:
    virtual ~TextBuffer() = default;
    virtual const char* Buffer() const = 0;
    virtual std::size_t Length() const = 0;
};

class FixedText final : public TextBuffer {
  public:
    static constexpr std::size_t kCapacity = 256;

    FixedText() { buffer_[0] = '\0'; }
    // printf-style formatting into the buffer. False when the result did not fit (the text is
    // then cut and must not be used as a name).
    [[nodiscard, gnu::format(printf, 2, 3)]] bool Format(const char* format, ...);

    const char* Buffer() const override { return buffer_; }
    std::size_t Length() const override { return length_; }
    std::size_t Capacity() const { return kCapacity; }

  private:
    std::size_t length_ = 0;
    char buffer_[kCapacity];
};

// Refers to text held elsewhere; nothing is copied.
class FixedTextRef final : public TextBuffer {
  public:
    FixedTextRef(const char* text, std::size_t length) : text_(text), length_(length) {}
    explicit FixedTextRef(const char* text);

    const char* Buffer() const override { return text_; }
    std::size_t Length() const override { return length_; }

  private:
    const char* text_;
    std::size_t length_;
};

// Leading spaces and tabs, an optional sign, then decimal digits up to the first other byte.
// "12abc" gives 12, "abc" and "" give 0. Values beyond 32 bits wrap rather than fail.
[[nodiscard]] std::int32_t ParseDecimal(const char* text);
[[nodiscard]] std::int32_t ParseDecimal(const TextBuffer& text);

}  // namespace ks
