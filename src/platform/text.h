#pragma once
// Texts of the system: fixed-width UTF-16 fields, and the device's 8-bit code page
// (Windows-1252) used for everything exchanged with the navigator and the web service.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ks {

// Copies src into a field of fieldChars characters, cut so that the terminating zero fits.
// Returns the number of characters copied (without the zero).
std::size_t CopyCut(char16_t* field, std::size_t fieldChars, std::u16string_view src);

template <std::size_t N>
std::size_t CopyCut(char16_t (&field)[N], std::u16string_view src) {
    return CopyCut(field, N, src);
}

// Length of a zero-terminated text inside a field of at most max characters.
[[nodiscard]] std::size_t FieldLength(const char16_t* field, std::size_t max);

template <std::size_t N>
std::u16string_view FieldView(const char16_t (&field)[N]) {
    return std::u16string_view(field, FieldLength(field, N));
}

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Windows-1252 <-> UTF-16 by table. Characters that the code page lacks become '?'.
std::u16string Cp1252ToUtf16(std::string_view bytes);
std::string Utf16ToCp1252(std::u16string_view text);
[[nodiscard]] char16_t Cp1252ToChar(unsigned char byte);

// Case folding for names compared "without regard to case" (file names, overlay and key
// names): the Unicode simple case folding of the Basic Multilingual Plane, so "\MAPS\ŠKODA"
// names "\Maps\Škoda"; ASCII folds A-Z only, as on the device.
[[nodiscard]] char16_t FoldCase(char16_t c);
// The narrower folding of ASCII and Latin-1 letters alone, kept where folded names are stored
// (the registry's folded key and value names), so that a database written before reads the
// same.
[[nodiscard]] char16_t FoldCaseLatin1(char16_t c);
[[nodiscard]] bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
// The value of a hexadecimal digit of either case, -1 for any other character.
[[nodiscard]] int HexDigitValue(char c);
// Wildcard match with '*' and '?', without regard to case ("*.OV2", "*.*").
[[nodiscard]] bool MatchesWildcard(std::u16string_view name, std::u16string_view pattern);

// printf-style formatting of the string table's texts: %s (UTF-16 text), %d/%i/%u with optional
// zero padding and width ("%02d"), %% . Arguments that run out leave the rest unformatted.
// A width above kMaxFormatWidth counts as kMaxFormatWidth; precisions are not understood and
// leave their directive as it stands.
inline constexpr int kMaxFormatWidth = 32;
struct FormatArg {
    FormatArg(std::u16string_view s) : text(s), isText(true) {}
    FormatArg(const char16_t* s) : text(s ? s : u""), isText(true) {}
    FormatArg(int n) : number(n) {}
    FormatArg(unsigned n) : number(n) {}
    FormatArg(long n) : number(n) {}
    FormatArg(long long n) : number(n) {}
    FormatArg(unsigned long n) : number(static_cast<std::int64_t>(n)) {}
    std::u16string_view text;
    std::int64_t number = 0;
    bool isText = false;
};
std::u16string FormatText(std::u16string_view format, std::initializer_list<FormatArg> args);

}  // namespace ks
