/*
 * Checks the helpers that turn integers and UTF-16 text into the little-endian bytes of the
 * device's files and back. Each table row pairs a value with bytes written out by hand, so a
 * swapped order cannot hide by being wrong in both directions. The rows touch no file and share no
 * state, and a failure names its row through the trace.
 */
#include "platform/byte_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ks {
namespace {

// Each integer with the bytes the device's files hold it in; the high bit of every byte is set
// in some row, so a sign slip in any byte shows.
TEST(ByteOrder, IntegersAreLittleEndianWhateverTheirSign) {
    struct Case {
        const char* legend;
        std::uint8_t bytes[4];
        std::uint32_t value;
        std::int32_t signedValue;
    };
    const Case cases[] = {
        {"zero", {0x00, 0x00, 0x00, 0x00}, 0u, 0},
        {"low byte first", {0x78, 0x56, 0x34, 0x12}, 0x12345678u, 0x12345678},
        {"all ones is -1", {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFu, -1},
        {"smallest integer", {0x00, 0x00, 0x00, 0x80}, 0x80000000u, INT32_MIN},
        {"high bits below the top byte", {0x80, 0x81, 0x82, 0x03}, 0x03828180u, 0x03828180},
        {"a negative longitude", {0x20, 0x9E, 0xF7, 0xFF}, 0xFFF79E20u, -549344},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(GetLe32(c.bytes), c.value);
        EXPECT_EQ(GetLeInt32(c.bytes), c.signedValue);
        EXPECT_EQ(GetLe16(c.bytes), static_cast<std::uint16_t>(c.value & 0xFFFF));
        // The upper half starts two bytes in: for 0x12345678 the first pair reads 0x5678 and this
        // one 0x1234.
        EXPECT_EQ(GetLe16(c.bytes + 2), static_cast<std::uint16_t>(c.value >> 16));

        std::uint8_t written[4] = {};
        PutLe32(written, c.value);
        EXPECT_EQ(std::vector<std::uint8_t>(written, written + 4),
                  std::vector<std::uint8_t>(c.bytes, c.bytes + 4));
        EXPECT_EQ(Le32Bytes(c.value), std::vector<std::uint8_t>(c.bytes, c.bytes + 4));
        // Overwrites just the first two bytes. Reading them back is enough, as GetLe16 has been
        // held against fixed bytes above.
        PutLe16(written, static_cast<std::uint16_t>(c.value >> 16));
        EXPECT_EQ(GetLe16(written), static_cast<std::uint16_t>(c.value >> 16));
    }
}

TEST(ByteOrder, TextIsUtf16LeWithItsTerminator) {
    struct Case {
        const char* legend;
        std::u16string_view text;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty: the terminator alone", u"", {0x00, 0x00}},
        {"ASCII", u"Ab", {0x41, 0x00, 0x62, 0x00, 0x00, 0x00}},
        {"beyond Latin-1", u"\u00E4\u20AC", {0xE4, 0x00, 0xAC, 0x20, 0x00, 0x00}},
        {"a surrogate pair stays two units", u"\U0001F697", {0x3D, 0xD8, 0x97, 0xDE, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        const std::vector<std::uint8_t> bytes = Utf16LeWithTerminator(c.text);
        EXPECT_EQ(bytes, c.bytes);
        std::u16string decoded;
        // The bound leaves the two-byte terminator out: the six bytes of "Ab" give units at 0 and
        // 2, and the two bytes of an empty text give none.
        for (std::size_t i = 0; i + 2 < bytes.size(); i += 2) {
            decoded.push_back(GetUtf16Le(&bytes[i]));
        }
        EXPECT_EQ(decoded, c.text);
    }
}

}  // namespace
}  // namespace ks
