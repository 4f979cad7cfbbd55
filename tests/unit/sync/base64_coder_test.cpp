/*
 * Checks a coder that turns bytes into Base64 text and back and holds the results in buffers of
 * its own. Two helpers run a single conversion on a fresh coder and copy the result out, so one
 * table of pairs can be tested in both directions. The other tests fix the details: white space,
 * padding, the decode table, buffer growth and empty input. The last one replaces a virtual step
 * in a derived coder and checks that decoding goes through it.
 */
#include "sync/base64_coder.h"

#include <gtest/gtest.h>

#include <string>

namespace ks {
namespace {

// The result is copied out before the coder and its buffer go away at the end of the function.
std::string Encoded(const std::string& plain) {
    Base64Coder coder;
    coder.Encode(reinterpret_cast<const std::uint8_t*>(plain.data()),
                 static_cast<std::uint32_t>(plain.size()));
    return std::string(coder.TextBuffer(), static_cast<std::size_t>(coder.TextLength()));
}

// The copy goes by the reported length, not by a terminator, so zero bytes in the data survive.
std::string Decoded(const std::string& text) {
    Base64Coder coder;
    coder.Decode(text.data(), static_cast<std::uint32_t>(text.size()));
    return std::string(reinterpret_cast<const char*>(coder.DataBuffer()),
                       static_cast<std::size_t>(coder.DataLength()));
}

struct CodingCase {
    // Becomes part of the test name, so it must be unique and made of letters, digits and
    // underscores.
    const char* legend;
    std::string plain;
    std::string text;
};

class Base64RoundTrip : public ::testing::TestWithParam<CodingCase> {};

TEST_P(Base64RoundTrip, EncodesAndDecodes) {
    EXPECT_EQ(Encoded(GetParam().plain), GetParam().text);
    EXPECT_EQ(Decoded(GetParam().text), GetParam().plain);
}

// The last case needs its explicit length because of the zero byte inside. Its first three bytes
// ff fe 00 split into the 6-bit values 63, 63, 56 and 0, which give "//4A".
INSTANTIATE_TEST_SUITE_P(
    Cases, Base64RoundTrip,
    ::testing::Values(CodingCase{"empty", "", ""}, CodingCase{"one_byte", "M", "TQ=="},
                      CodingCase{"two_bytes", "Ma", "TWE="},
                      CodingCase{"three_bytes", "Man", "TWFu"},
                      CodingCase{"credentials", "dom\\user:p@ss", "ZG5aFBWzXRN5lVSqvi=="},
                      CodingCase{"high_bytes", std::string("\xff\xfe\x00\x80", 4), "//4AgA=="}),
    [](const auto& row) { return std::string(row.param.legend); });

// 57 bytes are 19 groups of three and so 19 * 4 = 76 characters, with no padding and no line
// break.
TEST(Base64Coder, FiftySevenBytesGiveSeventySixCharactersOnOneLine) {
    std::string plain(57, 'x');
    std::string text = Encoded(plain);
    EXPECT_EQ(text.size(), 76u);
    EXPECT_EQ(text.find_first_of("\r\n="), std::string::npos);
    EXPECT_EQ(Decoded(text), plain);
}

// The bell character 0x07 is skipped like the usual white space. Skipped characters may also split
// a group of four, even just before its padding.
TEST(Base64Coder, DecodeSkipsWhiteSpaceWhereverItStands) {
    EXPECT_EQ(Decoded(" T\tW\nF\r\x0bu\x07\x0c "), "Man");
    EXPECT_EQ(Decoded("TW\r\nE="), "Ma");
}

// Padding in the middle does not end decoding: "TWE=TQ==" gives 2 + 1 = 3 bytes. A lone "T"
// carries 6 bits, too few for a byte.
TEST(Base64Coder, PaddingDecidesTheByteCount) {
    EXPECT_EQ(Decoded("TQ==").size(), 1u);
    EXPECT_EQ(Decoded("TWE=").size(), 2u);
    EXPECT_EQ(Decoded("TWE=TQ==").size(), 3u);
    EXPECT_EQ(Decoded("====").size(), 0u);  // padding alone never takes bytes back
    EXPECT_EQ(Decoded("TWE").size(), 2u);   // an unpadded tail still carries its bytes
    EXPECT_EQ(Decoded("T").size(), 0u);
}

TEST(Base64Coder, TopBitIsIgnoredByTheDecodeTable) {
    const std::uint8_t* table = Base64DecodeTable();
    EXPECT_EQ(table[int{'A'}], 0);
    EXPECT_EQ(table['A' + 128], 0);
    EXPECT_EQ(table[int{'/'}], 63);
    EXPECT_EQ(table[int{'='}], kBase64Padding);
    EXPECT_EQ(table['=' + 128], kBase64Padding);
    EXPECT_EQ(table[int{'*'}], kBase64NotInAlphabet);
}

// A capacity is the next multiple of 4096 above the need, never equal to it: 4095 gives 4096, but
// 4096 gives 8192. A smaller request later keeps the larger buffer.
TEST(Base64Coder, BuffersGrowInStepsStrictlyAboveTheNeedAndAreReused) {
    Base64Coder coder;
    EXPECT_EQ(coder.DataCapacity(), 0u);
    coder.PrepareData(4096);
    EXPECT_EQ(coder.DataCapacity(), 8192u);
    coder.PrepareData(100);
    EXPECT_EQ(coder.DataCapacity(), 8192u);
    coder.PrepareText(1);
    EXPECT_EQ(coder.TextCapacity(), 4096u);
    coder.PrepareText(4095);
    EXPECT_EQ(coder.TextCapacity(), 4096u);
    coder.PrepareText(12288);
    EXPECT_EQ(coder.TextCapacity(), 16384u);
    // Encoding after a long text leaves nothing of it behind the new one.
    coder.Encode("Man");
    EXPECT_EQ(std::string(coder.TextBuffer()), "TWFu");
    EXPECT_EQ(coder.TextBuffer()[coder.TextCapacity() - 1], 0);
}

TEST(Base64Coder, EmptyInputStillGivesATerminatedText) {
    Base64Coder coder;
    coder.Encode("");
    ASSERT_NE(coder.TextBuffer(), nullptr);
    EXPECT_STREQ(coder.TextBuffer(), "");
    // A null pointer counts as empty text.
    coder.Encode(static_cast<const char*>(nullptr));
    EXPECT_STREQ(coder.TextBuffer(), "");
}

// Steps go through the table of virtual operations, so a derived coder may replace one.
class UpperOnlyWhiteSpace final : public Base64Coder {
  public:
    // This replaces the test for white space rather than extending it: for this coder only the dot
    // is skipped, and a blank no longer is.
    bool IsWhiteSpace(std::uint8_t byte) override { return byte == '.'; }
};

TEST(Base64Coder, DerivedStepIsUsedInsideDecode) {
    UpperOnlyWhiteSpace coder;
    coder.Decode("TW.Fu");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(coder.DataBuffer())), "Man");
}

}  // namespace
}  // namespace ks
