#pragma once
// Base64 for the proxy's Basic credentials. Every step of Encode and Decode is a virtual
// operation, so that a derived coder can replace any one of them.

#include <cstdint>

namespace ks {

// Three plain bytes (encoding) or four sextets/characters (decoding), and how many are real.
struct Base64Group {
    std::uint8_t data[4];
    std::uint8_t count;
};

inline constexpr std::uint8_t kBase64NotInAlphabet = 254;
inline constexpr std::uint8_t kBase64Padding = 255;
inline constexpr std::uint32_t kBase64BufferStep = 4096;

class Base64Coder {
  public:
    Base64Coder() = default;
    Base64Coder(const Base64Coder&) = delete;
    Base64Coder& operator=(const Base64Coder&) = delete;
    virtual ~Base64Coder();

    virtual void Encode(const char* text);
    virtual void Encode(const std::uint8_t* bytes, std::uint32_t length);
    virtual void Decode(const char* text);
    virtual void Decode(const char* text, std::uint32_t length);
    virtual std::uint8_t* DataBuffer();
    virtual char* TextBuffer();
    // Capacity grows to the next multiple of 4096 strictly above need; the buffer is zeroed.
    virtual void PrepareText(std::uint32_t need);
    virtual void PrepareData(std::uint32_t need);
    virtual void SetText(const char* text, std::uint32_t length);
    virtual void SetData(const std::uint8_t* bytes, std::uint32_t length);
    virtual void EncodeGroup(const Base64Group& group, char* out);
    virtual int DecodeGroup(const Base64Group& group, std::uint8_t* out);
    virtual void SplitGroup(const std::uint8_t* in, std::uint8_t* sextets);
    virtual void JoinGroup(const std::uint8_t* sextets, std::uint8_t* out);
    virtual bool IsWhiteSpace(std::uint8_t byte);

    std::int32_t DataLength() const { return dataLength_; }
    std::int32_t TextLength() const { return textLength_; }
    std::uint32_t DataCapacity() const { return dataCapacity_; }
    std::uint32_t TextCapacity() const { return textCapacity_; }

  private:
    std::uint8_t* data_ = nullptr;
    char* text_ = nullptr;
    std::uint32_t dataCapacity_ = 0;
    std::uint32_t textCapacity_ = 0;
    std::int32_t dataLength_ = 0;
    std::int32_t textLength_ = 0;
};

// The process-wide decode table: alphabet index, 254 outside it, 255 for "=" (top bit ignored).
const std::uint8_t* Base64DecodeTable();

}  // namespace ks
