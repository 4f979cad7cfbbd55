/*
 * Converts between bytes and Base64 text in two buffers that the coder owns and reuses. Encode
 * copies its input into the data buffer and builds the text from there; Decode copies its input
 * without white space into the text buffer and builds the data. Both work group by group, three
 * bytes against four characters, and append at the current length. A new call overwrites both
 * buffers, so results must be copied out before the coder is used again or destroyed.
 */
#include "sync/base64_coder.h"

#include <cstdlib>
#include <cstring>

namespace ks {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPadChar = '=';

std::uint8_t g_decodeTable[256];
bool g_decodeTableBuilt = false;

void BuildDecodeTable() {
    std::memset(g_decodeTable, kBase64NotInAlphabet, sizeof g_decodeTable);
    for (int i = 0; i < 64; ++i) {
        auto c = static_cast<std::uint8_t>(kAlphabet[i]);
        g_decodeTable[c] = static_cast<std::uint8_t>(i);
        // The second entry makes the lookup ignore the top bit: 65 and 193 both give 0, the index
        // of A.
        g_decodeTable[c + 128] = static_cast<std::uint8_t>(i);
    }
    g_decodeTable[static_cast<std::uint8_t>(kPadChar)] = kBase64Padding;
    g_decodeTable[static_cast<std::uint8_t>(kPadChar) + 128] = kBase64Padding;
    g_decodeTableBuilt = true;
}

// A missing buffer is always replaced, so an empty input still yields a zeroed buffer rather
// than none.
template <typename T>
void Prepare(T*& buffer, std::uint32_t& capacity, std::int32_t& length, std::uint32_t need) {
    // The old contents are dropped, not carried over, when the buffer is replaced. After a failed
    // allocation the pointer is null and the capacity 0, which callers test before writing.
    if (buffer == nullptr || capacity < need) {
        std::free(buffer);
        // Rounds strictly upwards, so a zero follows the contents even at a full step: 0 gives
        // 4096, 4095 gives 4096 and 4096 gives 8192.
        capacity = ((need >> 12) + 1) << 12;
        buffer = static_cast<T*>(std::malloc(capacity));
        if (buffer == nullptr)
            capacity = 0;
    }
    if (buffer != nullptr)
        std::memset(buffer, 0, capacity);
    length = 0;
}

}  // namespace

const std::uint8_t* Base64DecodeTable() {
    if (!g_decodeTableBuilt)
        BuildDecodeTable();
    return g_decodeTable;
}

Base64Coder::~Base64Coder() {
    std::free(data_);
    std::free(text_);
}

void Base64Coder::Encode(const char* text) {
    if (text == nullptr)
        return;
    // The qualified name bypasses virtual dispatch, so this calls the byte overload of this class
    // even if a derived coder overrides it.
    Base64Coder::Encode(reinterpret_cast<const std::uint8_t*>(text),
                        static_cast<std::uint32_t>(std::strlen(text)));
}

void Base64Coder::Encode(const std::uint8_t* bytes, std::uint32_t length) {
    SetData(bytes, length);
    // Twice the input covers the growth of four characters per three bytes. One byte needs four
    // characters, more than twice its length, but the smallest buffer already has 4096.
    PrepareText(length * 2);
    if (data_ == nullptr || text_ == nullptr)
        return;
    std::uint32_t pos = 0;
    for (; pos + 3 <= length; pos += 3) {
        Base64Group group{{data_[pos], data_[pos + 1], data_[pos + 2], 0}, 3};
        EncodeGroup(group, text_ + textLength_);
        textLength_ += 4;
    }
    // One or two bytes are left over; the unused places stay zero so that they add no stray bits
    // to the last sextet.
    if (pos < length) {
        Base64Group group{{data_[pos], 0, 0, 0}, static_cast<std::uint8_t>(length - pos)};
        if (length - pos == 2)
            group.data[1] = data_[pos + 1];
        EncodeGroup(group, text_ + textLength_);
        textLength_ += 4;
    }
}

void Base64Coder::Decode(const char* text) {
    if (text == nullptr)
        return;
    Base64Coder::Decode(text, static_cast<std::uint32_t>(std::strlen(text)));
}

void Base64Coder::Decode(const char* text, std::uint32_t length) {
    const std::uint8_t* table = Base64DecodeTable();
    SetText(text, length);
    // The size is taken before white space is removed, so it is an upper bound; three bytes per
    // four characters always fit.
    PrepareData(length);
    if (data_ == nullptr || text_ == nullptr)
        return;
    auto lookUp = [&](std::int32_t at) { return table[static_cast<std::uint8_t>(text_[at])]; };
    std::int32_t pos = 0;
    for (; pos + 4 <= textLength_; pos += 4) {
        Base64Group group{{lookUp(pos), lookUp(pos + 1), lookUp(pos + 2), lookUp(pos + 3)}, 4};
        int padding = 0;
        for (int i = 0; i < 4; ++i) {
            if (group.data[i] != kBase64Padding)
                continue;
            ++padding;
            // Padding in the last two places counts as zero bits, while the count shortens the
            // result: TQ== has two, so one byte, 77, is kept.
            if (i >= 2)
                group.data[i] = 0;
        }
        DecodeGroup(group, data_ + dataLength_);
        // A group of padding alone carries nothing; it must not take bytes back.
        if (padding < 3)
            dataLength_ += 3 - padding;
    }
    // Text without its final padding leaves two or three characters, worth one or two bytes: TQ
    // also gives 77. A single character holds too few bits and adds nothing.
    const std::int32_t rest = textLength_ - pos;
    if (rest > 0) {
        Base64Group group{{0, 0, 0, 0}, static_cast<std::uint8_t>(rest)};
        for (std::int32_t i = 0; i < rest; ++i) {
            std::uint8_t v = lookUp(pos + i);
            group.data[i] = v == kBase64Padding ? 0 : v;
        }
        DecodeGroup(group, data_ + dataLength_);
        dataLength_ += rest - 1;
    }
}

std::uint8_t* Base64Coder::DataBuffer() {
    return data_;
}
char* Base64Coder::TextBuffer() {
    return text_;
}

void Base64Coder::PrepareText(std::uint32_t need) {
    Prepare(text_, textCapacity_, textLength_, need);
}
void Base64Coder::PrepareData(std::uint32_t need) {
    Prepare(data_, dataCapacity_, dataLength_, need);
}

void Base64Coder::SetText(const char* text, std::uint32_t length) {
    PrepareText(length);
    if (text_ == nullptr)
        return;
    for (std::uint32_t i = 0; i < length; ++i) {
        if (IsWhiteSpace(static_cast<std::uint8_t>(text[i])))
            continue;
        text_[textLength_++] = text[i];
    }
}

void Base64Coder::SetData(const std::uint8_t* bytes, std::uint32_t length) {
    PrepareData(length);
    if (data_ == nullptr)
        return;
    // The test lets an empty input come with a null pointer.
    if (length > 0)
        std::memcpy(data_, bytes, length);
    dataLength_ = static_cast<std::int32_t>(length);
}

void Base64Coder::EncodeGroup(const Base64Group& group, char* out) {
    std::uint8_t sextets[4];
    SplitGroup(group.data, sextets);
    for (int i = 0; i < 4; ++i)
        out[i] = kAlphabet[sextets[i]];
    // One byte fills two characters and two bytes fill three; the rest become padding, so 77 alone
    // gives TQ==.
    if (group.count == 1)
        out[2] = kPadChar;
    if (group.count <= 2)
        out[3] = kPadChar;
}

// Writes three bytes whatever the group holds, so out needs room for three. Decode works out its
// length from the padding and ignores the returned count.
int Base64Coder::DecodeGroup(const Base64Group& group, std::uint8_t* out) {
    std::uint8_t bytes[3];
    JoinGroup(group.data, bytes);
    int real = 0;
    for (int i = 0; i < 3; ++i) {
        out[i] = bytes[i];
        if (bytes[i] != 255)
            ++real;
    }
    return real;
}

// Regroups 24 bits into four sextets: 77, 97, 110 become 19, 22, 5, 46, which the alphabet spells
// TWFu.
void Base64Coder::SplitGroup(const std::uint8_t* in, std::uint8_t* sextets) {
    sextets[0] = static_cast<std::uint8_t>(in[0] >> 2);
    sextets[1] = static_cast<std::uint8_t>(((in[0] << 4) & 63) | (in[1] >> 4));
    sextets[2] = static_cast<std::uint8_t>(((in[1] << 2) & 63) | (in[2] >> 6));
    sextets[3] = static_cast<std::uint8_t>(in[2] & 63);
}

// The reverse of SplitGroup: 19, 22, 5, 46 give back 77, 97, 110. The cast to eight bits drops the
// high bits that already went into the byte before.
void Base64Coder::JoinGroup(const std::uint8_t* s, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>((s[0] << 2) | ((s[1] >> 4) & 3));
    out[1] = static_cast<std::uint8_t>((s[1] << 4) | ((s[2] >> 2) & 15));
    out[2] = static_cast<std::uint8_t>((s[2] << 6) | (s[3] & 63));
}

bool Base64Coder::IsWhiteSpace(std::uint8_t byte) {
    return (byte >= 7 && byte <= 13) || byte == 32;
}

}  // namespace ks
