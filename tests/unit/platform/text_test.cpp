#include "platform/text.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

TEST(Text, CopyCutKeepsRoomForTheZero) {
    char16_t field[4];
    // Four units hold three characters and the closing zero, so the result is the 3 units copied,
    // not the 6 offered.
    EXPECT_EQ(CopyCut(field, u"abcdef"), 3u);
    EXPECT_EQ(std::u16string(field), u"abc");
    EXPECT_EQ(CopyCut(field, u""), 0u);
    EXPECT_EQ(field[0], 0);
    EXPECT_EQ(FieldView(field), u"");
}

TEST(Text, CodePage1252RoundTrip) {
    std::string all;
    for (int b = 1; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    std::u16string wide = Cp1252ToUtf16(all);
    // The string starts at byte 1, so byte b stands at index b - 1. Byte 0x80 is the euro sign in
    // code page 1252, not U+0080.
    EXPECT_EQ(wide[0x80 - 1], u'\u20AC');
    EXPECT_EQ(wide[0xFC - 1], u'\u00FC');
    EXPECT_EQ(Utf16ToCp1252(wide), all);
    EXPECT_EQ(Utf16ToCp1252(u"M\u00FChle \u4E2D"), "M\xFChle ?");
}

TEST(Text, Utf8RoundTripAndDamage) {
    std::u16string text = u"M\u00FChle \u20AC \U0001F697";
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
    EXPECT_EQ(Utf8ToUtf16("a\xC3"), u"a\uFFFD");
    // The literal is split because "\xFFb" would be read as one hex escape that swallows the b.
    EXPECT_EQ(Utf8ToUtf16("\xFF"
                          "b"),
              u"\uFFFDb");
}

TEST(Text, WildcardsAndCase) {
    struct Case {
        const char16_t* name;
        const char16_t* pattern;
        bool matches;
    } cases[] = {
        {u"Speed.OV2", u"*.ov2", true},
        {u"Speed.ov2x", u"*.ov2", false},
        {u"a.b.ov2", u"*.OV2", true},
        {u"noext", u"*.*", true},
        {u"x.exe", u"*.exe", true},
        {u"TomTom Navigator.exe", u"tomtom navigator.EXE", true},
        {u"ab", u"a?", true},
        {u"a", u"a?", false},
        {u"\u00C4rger.ov2", u"\u00E4*", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.matches)
            << Utf16ToUtf8(c.name) << " ~ " << Utf16ToUtf8(c.pattern);
    }
}

// Names compare by the Unicode simple case folding, as the device's file system does, not by
// ASCII and Latin-1 alone.
TEST(Text, NamesCompareWithoutRegardToCaseInEveryScript) {
    struct Case {
        const char* legend;
        const char16_t* a;
        const char16_t* b;
        bool equal;
    } cases[] = {
        {"ASCII", u"\\Maps\\Zurich", u"\\MAPS\\zURICH", true},
        {"Latin-1", u"\u00C4rger", u"\u00E4RGER", true},
        {"Latin-1 times and division signs are no pair", u"\u00D7", u"\u00F7", false},
        {"Latin Extended-A", u"\\Maps\\\u0160koda\\", u"\\MAPS\\\u0160KODA\\", true},
        {"Latin Extended-A, lower against upper", u"\u0161koda", u"\u0160KODA", true},
        {"Greek", u"\u0391\u03B8\u03AE\u03BD\u03B1", u"\u03B1\u0398\u0389\u039D\u0391", true},
        {"Greek final sigma", u"\u03C2", u"\u03A3", true},
        {"Cyrillic", u"\u041C\u043E\u0441\u043A\u0432\u0430",
         u"\u043C\u041E\u0421\u041A\u0412\u0410", true},
        {"Kelvin sign and k", u"\u212A", u"k", true},
        {"long s and s", u"\u017F", u"S", true},
        {"full-width letters", u"\uFF21", u"\uFF41", true},
        {"sharp s has no simple folding to ss", u"\u00DF", u"ss", false},
        {"dotted capital I stays itself", u"\u0130", u"i", false},
        {"different letters", u"\u0160", u"S", false},
        {"ASCII punctuation is no letter", u"@[", u"`{", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << c.legend;
        EXPECT_EQ(MatchesWildcard(c.a, c.b), c.equal) << c.legend;
    }
}

TEST(Text, FormatsTheStringTablesPlaceholders) {
    EXPECT_EQ(FormatText(u"Overlay '%s' has %d POIs", {u"a.ov2", 12}),
              u"Overlay 'a.ov2' has 12 POIs");
    EXPECT_EQ(FormatText(u"%s%02d", {u"GiveWarning", 1}), u"GiveWarning01");
    EXPECT_EQ(FormatText(u"%d%%", {-5}), u"-5%");
    EXPECT_EQ(FormatText(u"%s and %s", {u"one"}), u"one and %s");
}

// A language module is outside input: its placeholders may ask for any width.
TEST(Text, WidthsFromATextAreBounded) {
    const std::u16string blanks31(31, u' ');
    const std::u16string zeros31(31, u'0');
    // Padding ends at a width of 32: 31 blanks and the digit. Below, %32d and %33d therefore give
    // equally wide fields.
    EXPECT_EQ(FormatText(u"%300000000d", {5}), blanks31 + u"5");
    EXPECT_EQ(FormatText(u"%2000000000d", {5}), blanks31 + u"5") << "no overflow";
    EXPECT_EQ(FormatText(u"%0999999999999999999999u", {7}), zeros31 + u"7");
    EXPECT_EQ(FormatText(u"%32d|%33d", {1, 2}), blanks31 + u"1|" + blanks31 + u"2");
    EXPECT_EQ(FormatText(u"%.2000000000d %s", {u"x"}), u"%.2000000000d x")
        << "a precision is not understood: left as it stands";
}

}  // namespace
}  // namespace ks
