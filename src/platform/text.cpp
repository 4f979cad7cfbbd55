/*
 * Converts texts between UTF-8, UTF-16 and Windows-1252, compares and matches names without regard
 * to case, and fills in message formats. The decoders walk their input once and put a replacement
 * character where it is malformed, so a conversion reports no error. Name comparison and wildcard
 * matching both rest on FoldCase, which maps one UTF-16 unit to one unit through a table of runs.
 * FormatText reads its directives itself and hands numbers to AppendNumber. Nothing is kept
 * between calls, so they can come in any order.
 */
#include "platform/text.h"

#include <algorithm>
#include <iterator>

#include "platform/case_fold_table.h"

namespace ks {
namespace {

// 0x80..0x9F of Windows-1252; 0 marks the five undefined bytes.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Expects no surrogates: Utf16ToUtf8 has joined or replaced them before. U+20AC takes the
// three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The value must not exceed 0x10FFFF, or the high half would leave the surrogate range;
// Utf8ToUtf16 checks this first. U+1F600 less 0x10000 is 0xF600, which splits into D83D and DE00.
void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

void AppendNumber(std::u16string& out, std::int64_t n, bool isUnsigned, int width, bool zeroPad) {
    std::string digits;
    bool negative = !isUnsigned && n < 0;
    // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose positive
    // counterpart does not fit in a signed number.
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    // An unsigned directive shows the low 32 bits, so an argument of -1 prints as 4294967295.
    if (isUnsigned) {
        magnitude = static_cast<std::uint32_t>(n);
    }
    // The digits come out lowest first and are appended in reverse below. The test stands at the
    // end so that zero still gives one digit.
    do {
        digits += static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int length = static_cast<int>(digits.size()) + (negative ? 1 : 0);
    // The sign goes before padding zeros but after padding spaces: -5 in width 4 becomes "-005"
    // or, without zero padding, two spaces and "-5".
    if (negative && zeroPad) {
        out += u'-';
    }
    for (int i = length; i < width; ++i) {
        out += zeroPad ? u'0' : u' ';
    }
    if (negative && !zeroPad) {
        out += u'-';
    }
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        out += static_cast<char16_t>(*it);
    }
}

}  // namespace

std::size_t CopyCut(char16_t* field, std::size_t fieldChars, std::u16string_view src) {
    if (fieldChars == 0) {
        return 0;
    }
    // The zero-sized field has returned above, so the subtraction cannot wrap round.
    std::size_t n = std::min(src.size(), fieldChars - 1);
    std::copy_n(src.data(), n, field);
    field[n] = 0;
    return n;
}

std::size_t FieldLength(const char16_t* field, std::size_t max) {
    std::size_t n = 0;
    // The bound is tested before the character is read, so a field filled to the end without a
    // terminator gives max.
    while (n < max && field[n] != 0) {
        ++n;
    }
    return n;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        std::size_t extra;
        if (b < 0x80) {
            cp = b;
            extra = 0;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            extra = 3;
        } else {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        // A sequence that announces more bytes than are left gives one U+FFFD and ends the
        // conversion; the loop below can then read its bytes without a bounds check.
        if (i + extra >= utf8.size()) {
            out += u'\uFFFD';
            break;
        }
        bool ok = true;
        for (std::size_t k = 1; k <= extra; ++k) {
            auto c = static_cast<unsigned char>(utf8[i + k]);
            if ((c & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        // Only the lead byte is skipped, so a good character behind it survives: C3 41 gives
        // U+FFFD and then "A". The upper limit keeps the value within what AppendUtf16 can split.
        if (!ok || cp > 0x10FFFF) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        AppendUtf16(out, cp);
        i += extra + 1;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        // A high surrogate counts only with a low one right after it: D83D DE00 becomes 0x10000 +
        // 0xF400 + 0x200 = U+1F600. The extra step skips the second half. A surrogate without its
        // partner falls to the next branch and becomes U+FFFD.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// An undefined byte such as 0x81 becomes U+0081, which Utf16ToCp1252 turns back into 0x81, so each
// byte survives the round trip.
char16_t Cp1252ToChar(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) {
        char16_t c = kCp1252High[byte - 0x80];
        return c != 0 ? c : static_cast<char16_t>(byte);
    }
    return byte;
}

std::u16string Cp1252ToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        out += Cp1252ToChar(static_cast<unsigned char>(b));
    }
    return out;
}

std::string Utf16ToCp1252(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        // The five bytes the code page leaves undefined pass through as C1 characters.
        char mapped =
            c >= 0x80 && c < 0xA0 && kCp1252High[c - 0x80] == 0 ? static_cast<char>(c) : '?';
        // Searches the table backwards, from character to byte: U+20AC is found at 0 and gives
        // 0x80. The zero entries cannot match, because characters below 0x80 were handled above.
        for (int i = 0; i < 32; ++i) {
            if (kCp1252High[i] == c) {
                mapped = static_cast<char>(0x80 + i);
                break;
            }
        }
        out += mapped;
    }
    return out;
}

char16_t FoldCase(char16_t c) {
    // ASCII as the device has it, and by far the most frequent: no search.
    if (c < 0x80) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    }
    // The search needs the runs sorted by their first character. It finds the first run that
    // starts after c, so the one before it is the only run that can hold c.
    const auto* end = std::end(case_fold::kRuns);
    const auto* run =
        std::upper_bound(std::begin(case_fold::kRuns), end, c,
                         [](char16_t x, const case_fold::Run& r) { return x < r.first; });
    if (run == std::begin(case_fold::kRuns)) {
        return c;
    }
    --run;
    // Within a run only every stride-th character folds. In a run from 0x100 with stride 2, 0x101
    // would be returned as it is.
    if (c > run->last || (c - run->first) % run->stride != 0) {
        return c;
    }
    return static_cast<char16_t>(c + run->delta);
}

char16_t FoldCaseLatin1(char16_t c) {
    if (c >= u'A' && c <= u'Z') {
        return static_cast<char16_t>(c + 32);
    }
    // The capitals lie 32 below their small letters here too; 0xD7 is the multiplication sign in
    // their midst and has no case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) {
        return static_cast<char16_t>(c + 32);
    }
    return c;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    // Folding never changes the length of a text, so texts of different sizes cannot be equal.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) {
            return false;
        }
    }
    return true;
}

bool MatchesWildcard(std::u16string_view name, std::u16string_view pattern) {
    // Iterative match with backtracking to the last star: linear in practice, no recursion.
    std::size_t n = 0, p = 0, starP = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == u'?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            // The star takes nothing at first; its place and the current name position are kept
            // for a retry.
            starP = p++;
            starN = n;
        } else if (starP != std::u16string_view::npos) {
            // On a mismatch the last star takes one more character and the match resumes behind
            // it. For "abab" against "*ab" the first "ab" uses up the pattern too early, so the
            // star grows until it covers that "ab" and the second one matches.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match the empty rest. With "readme" against "*.*" the first star has taken
    // the whole name and ".*" remains, which the next test accepts.
    while (p < pattern.size() && pattern[p] == u'*') {
        ++p;
    }
    // "*.*" matches names without a dot too, as on the device.
    if (p + 2 == pattern.size() && pattern[p] == u'.' && pattern[p + 1] == u'*') {
        return true;
    }
    return p == pattern.size();
}

std::u16string FormatText(std::u16string_view format, std::initializer_list<FormatArg> args) {
    std::u16string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        char16_t c = format[i];
        if (c != u'%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        std::size_t j = i + 1;
        if (format[j] == u'%') {
            out += u'%';
            i = j;
            continue;
        }
        bool zeroPad = false;
        int width = 0;
        if (format[j] == u'0') {
            zeroPad = true;
            ++j;
        }
        // Texts come from language modules too: a width is cut to a size a message can
        // hold, and reading its digits cannot overflow.
        while (j < format.size() && format[j] >= u'0' && format[j] <= u'9') {
            width = std::min(width * 10 + (format[j] - u'0'), kMaxFormatWidth);
            ++j;
        }
        // Arguments are held as 64-bit numbers, so the length letter makes no difference: "%ld"
        // works like "%d".
        if (j < format.size() && format[j] == u'l') {
            ++j;
        }
        // Only the percent sign is copied and i stays on it, so the rest of the directive follows
        // as plain text in the next rounds. An unknown conversion below does the same and uses up
        // no argument.
        if (j >= format.size() || next == args.end()) {
            out += c;
            continue;
        }
        char16_t conv = format[j];
        // Width and zero padding have no effect on texts. A number given to %s prints nothing, yet
        // counts as used; a text given to %d prints 0, the default of its number.
        if (conv == u's' || conv == u'S') {
            out += next->isText ? std::u16string(next->text) : std::u16string();
        } else if (conv == u'd' || conv == u'i' || conv == u'u') {
            AppendNumber(out, next->number, conv == u'u', width, zeroPad);
        } else {
            out += c;
            continue;
        }
        ++next;
        i = j;
    }
    return out;
}

}  // namespace ks
