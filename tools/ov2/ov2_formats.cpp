#include "ov2_formats.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>
#include <vector>

#include "data/poi_direction.h"
#include "platform/text.h"

namespace ks::ov2 {

bool JsonWritesTheDecimal(std::int32_t overlayUnits, double value);
char* PutJsonDegreesByLibraryRules(char* p, std::int32_t overlayUnits);

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
constexpr std::int64_t kUnitsPerDegree = 100000;
constexpr int kDecimals = 5;

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// From the number of bits: 1233 / 4096 is just above log10(2). The first power is 0 so that
// 0 has one digit.
int DecimalDigits(std::uint32_t v) {
    static constexpr std::uint32_t kPowers[] = {0,      10,      100,      1000,      10000,
                                                100000, 1000000, 10000000, 100000000, 1000000000};
    const int t = ((32 - std::countl_zero(v | 1)) * 1233) >> 12;
    return t + (v >= kPowers[t] ? 1 : 0);
}

static_assert(std::endian::native == std::endian::little,
              "the digits are laid out in a word as they follow each other in memory");

constexpr std::uint32_t kEightDigits = 100000000;

// "0000" to "9999", each as the word its four characters make.
struct FourDigits {
    std::array<std::uint32_t, 10000> words{};
    constexpr FourDigits() {
        for (std::uint32_t v = 0; v < 10000; ++v) {
            words[v] = (v / 1000 + 0x30) | ((v / 100 % 10 + 0x30) << 8) |
                       ((v / 10 % 10 + 0x30) << 16) | ((v % 10 + 0x30) << 24);
        }
    }
};
constexpr FourDigits kFourDigits;

// The eight decimal characters of v (below 10^8, leading zeros included), the first in the
// lowest byte of the word.
inline std::uint64_t EightDigits(std::uint32_t v) {
    return kFourDigits.words[v / 10000] |
           (static_cast<std::uint64_t>(kFourDigits.words[v % 10000]) << 32);
}

// The last n of the word's eight characters, stored as one word: up to eight bytes past p + n
// are overwritten, which every caller's room allows.
inline char* PutLast(char* p, std::uint64_t characters, int n) {
    characters >>= 8 * (8 - n);
    std::memcpy(p, &characters, 8);
    return p + n;
}

// The file's numbers all fit 32 bits.
char* PutDecimal32(char* p, std::uint32_t v) {
    if (v >= kEightDigits) {
        const std::uint32_t high = v / kEightDigits;  // 1 to 42
        if (high >= 10) {
            std::memcpy(p, kDigitPairs + high * 2, 2);
            p += 2;
        } else {
            *p++ = static_cast<char>('0' + high);
        }
        return PutLast(p, EightDigits(v % kEightDigits), 8);
    }
    return PutLast(p, EightDigits(v), DecimalDigits(v));
}

char* PutSigned32(char* p, std::int32_t v) {
    if (v < 0) {
        *p++ = '-';
        return PutDecimal32(p, 0U - static_cast<std::uint32_t>(v));
    }
    return PutDecimal32(p, static_cast<std::uint32_t>(v));
}

// The digits of a magnitude below 10^8 before its last five, and the point after them.
inline char* PutWholeAndPoint(char* p, std::uint64_t characters, int count) {
    p = PutLast(p, characters << (8 * kDecimals), std::max(count - kDecimals, 1));
    *p = '.';
    return p + 1;
}

// The magnitude's integer part and five decimals from one word of digits; a thousand degrees and
// more (no position, but a file may hold any number) by division.
char* PutDegreesOf(char* p, std::int32_t overlayUnits) {
    std::uint32_t magnitude = static_cast<std::uint32_t>(overlayUnits);
    if (overlayUnits < 0) {
        *p++ = '-';
        magnitude = 0U - magnitude;
    }
    if (magnitude >= kEightDigits) {
        constexpr std::uint32_t kUnits = kUnitsPerDegree;
        p = PutDecimal32(p, magnitude / kUnits);
        *p++ = '.';
        return PutLast(p, EightDigits(magnitude % kUnits), kDecimals);
    }
    const std::uint64_t digits = EightDigits(magnitude);
    return PutLast(PutWholeAndPoint(p, digits, DecimalDigits(magnitude)), digits, kDecimals);
}

// A position's number taken apart once, for the forms that write it both in file units and in
// degrees: the magnitude's characters (below 10^8, as every position is) and their count.
struct Coordinate {
    std::int32_t units;
    std::uint64_t characters;
    int count;
    bool negative;
    bool wide;  // 10^8 or more: written by division instead
};

inline Coordinate TakeApart(std::int32_t units) {
    Coordinate c{};
    c.units = units;
    c.negative = units < 0;
    const std::uint32_t magnitude =
        c.negative ? 0U - static_cast<std::uint32_t>(units) : static_cast<std::uint32_t>(units);
    c.wide = magnitude >= kEightDigits;
    c.characters = EightDigits(c.wide ? 0 : magnitude);
    c.count = DecimalDigits(magnitude);
    return c;
}

inline char* PutUnits(char* p, const Coordinate& c) {
    if (c.wide) {
        return PutSigned32(p, c.units);
    }
    *p = '-';
    return PutLast(p + (c.negative ? 1 : 0), c.characters, c.count);
}

inline char* PutDegreesOf(char* p, const Coordinate& c) {
    if (c.wide) {
        return PutDegreesOf(p, c.units);
    }
    *p = '-';
    p += c.negative ? 1 : 0;
    return PutLast(PutWholeAndPoint(p, c.characters, c.count), c.characters, kDecimals);
}

// Each Windows-1252 byte as UTF-8, taken once from the program's own conversion.
struct Utf8Of {
    std::array<std::array<char, 4>, 256> bytes{};
    std::array<std::uint8_t, 256> length{};
    Utf8Of() {
        for (int b = 0; b < 256; ++b) {
            const std::string one(1, static_cast<char>(b));
            const std::string utf8 = Utf16ToUtf8(Cp1252ToUtf16(one));
            length[b] = static_cast<std::uint8_t>(utf8.size());
            std::memcpy(bytes[b].data(), utf8.data(), utf8.size());
        }
    }
};
const Utf8Of& Cp1252Utf8() {
    static const Utf8Of table;
    return table;
}

char* Put(char* p, std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

// A literal: a copy of known size, which the compiler writes out in place.
template <std::size_t N>
char* Put(char* p, const char (&literal)[N]) {
    std::memcpy(p, literal, N - 1);
    return p + N - 1;
}

// The record kinds padded to eight bytes, so that each is one fixed-size copy.
char* PutKind(char* p, std::uint8_t type) {
    static constexpr char kKinds[4][9] = {"deleted ", "skipper ", "simple  ", "extended"};
    static constexpr std::uint8_t kLengths[4] = {7, 7, 6, 8};
    std::memcpy(p, kKinds[type & 3], 8);
    return p + kLengths[type & 3];
}

// What a name byte needs: 0 copied as it is, 1 a Windows-1252 character above ASCII, 2 an
// escape of the form, 3 the zero that ends the name.
enum : std::uint8_t { kCopy, kHigh, kEscape, kEnd };
using ByteClasses = std::array<std::uint8_t, 256>;

constexpr ByteClasses Classes(std::string_view escaped, bool controls, std::string_view except) {
    ByteClasses c{};
    for (int b = 0x80; b < 256; ++b) {
        c[b] = kHigh;
    }
    for (char e : escaped) {
        c[static_cast<unsigned char>(e)] = kEscape;
    }
    if (controls) {
        for (int b = 1; b < 0x20; ++b) {
            c[b] = except.find(static_cast<char>(b)) == std::string_view::npos ? kEscape : kCopy;
        }
    }
    c[0] = kEnd;
    return c;
}
// The bytes a form must look at, also as a test of eight at once: a zero, a byte above ASCII,
// one below 0x20 where controls are escaped, and the form's own specials.
struct NameBytes {
    ByteClasses classes;
    std::string_view specials;
    bool controls;
};
constexpr NameBytes kPlainBytes{Classes("", false, ""), "", false};
constexpr NameBytes kCsvBytes{Classes(",\"\r\n", false, ""), ",\"\r\n", false};
constexpr NameBytes kJsonBytes{Classes("\"\\", true, ""), "\"\\", true};
constexpr NameBytes kXmlBytes{Classes("&<>", true, "\t\r\n"), "&<>", true};

constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// The high bit of each byte of x below n (n at most 0x80). A borrow can mark a byte above a
// marked one falsely, never one below: the lowest mark is always true.
constexpr std::uint64_t BytesBelow(std::uint64_t x, std::uint8_t n) {
    return (x - kEveryByte * n) & ~x & kHighBits;
}

// Marks, in the high bit of its byte, every byte of the word that is not copied as it is.
template <const NameBytes& kBytes>
std::uint64_t MarkedBytes(std::uint64_t x) {
    std::uint64_t marks = (x & kHighBits) | BytesBelow(x, kBytes.controls ? 0x20 : 1);
    for (char c : kBytes.specials) {
        marks |= BytesBelow(x ^ (kEveryByte * static_cast<unsigned char>(c)), 1);
    }
    return marks;
}

// The name at the start of text (room bytes, up to the first zero) as UTF-8, with each byte of
// class kEscape written by escape(p, byte). Returns the end; sawEscape tells whether one came.
// Eight bytes at a time while none needs a look, as in nearly every name; they are copied as a
// word before they are looked at, into the room every record has.
template <const NameBytes& kBytes, class Escape>
char* PutName(char* p, const char* text, std::size_t room, Escape escape, bool& sawEscape) {
    const Utf8Of& utf8 = Cp1252Utf8();
    std::size_t i = 0;
    for (;;) {
        if (i + 8 <= room) {
            std::uint64_t x;
            std::memcpy(&x, text + i, 8);
            std::memcpy(p, &x, 8);
            const std::uint64_t marks = MarkedBytes<kBytes>(x);
            if (marks == 0) {
                p += 8;
                i += 8;
                continue;
            }
            const auto plain = static_cast<std::size_t>(std::countr_zero(marks) / 8);
            p += plain;
            i += plain;
        } else if (i >= room) {
            return p;
        }
        const auto b = static_cast<unsigned char>(text[i++]);
        switch (kBytes.classes[b]) {
            case kCopy:
                *p++ = static_cast<char>(b);
                break;
            case kHigh:
                std::memcpy(p, utf8.bytes[b].data(), 4);  // the table's slots are four wide
                p += utf8.length[b];
                break;
            case kEscape:
                sawEscape = true;
                p = escape(p, b);
                break;
            default:
                return p;
        }
    }
}

// The degrees of a direction, or none when it is unknown.
char* PutDirection(char* p, int direction, std::string_view none) {
    if (direction == kNoDirection) {
        return Put(p, none);
    }
    return PutDecimal32(p, static_cast<std::uint32_t>(direction));
}

// Right-aligned in width, as printf's "%Ns" puts it: put writes the field at the start of a
// scratch place.
template <class PutField>
char* PutRight(char* p, std::size_t width, PutField put) {
    char field[32];
    const auto n = static_cast<std::size_t>(put(field) - field);
    if (n < width) {
        std::memset(p, ' ', width - n);
        p += width - n;
    }
    std::memcpy(p, field, n);
    return p + n;
}

char* NoEscape(char* p, unsigned char) {
    return p;
}

// The escapes that the JSON library writes.
char* JsonEscape(char* p, unsigned char b) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (b) {
        case '"':
            return Put(p, "\\\"");
        case '\\':
            return Put(p, "\\\\");
        case '\b':
            return Put(p, "\\b");
        case '\f':
            return Put(p, "\\f");
        case '\n':
            return Put(p, "\\n");
        case '\r':
            return Put(p, "\\r");
        case '\t':
            return Put(p, "\\t");
        default:
            p = Put(p, "\\u00");
            *p++ = kHex[b >> 4];
            *p++ = kHex[b & 0xF];
            return p;
    }
}

// Character data of an XML element: &, < and > as entities, the other control characters but
// tab and line ends as two-digit character references.
char* XmlEscape(char* p, unsigned char b) {
    switch (b) {
        case '&':
            return Put(p, "&amp;");
        case '<':
            return Put(p, "&lt;");
        case '>':
            return Put(p, "&gt;");
        default:
            *p++ = '&';
            *p++ = '#';
            *p++ = static_cast<char>('0' + b / 10);
            *p++ = static_cast<char>('0' + b % 10);
            *p++ = ';';
            return p;
    }
}

char* CsvQuote(char* p, unsigned char b) {
    *p++ = static_cast<char>(b);
    if (b == '"') {
        *p++ = '"';
    }
    return p;
}

// A name with a separator, a quote or a line end is quoted, its quotes doubled. Written plain
// first, as nearly every name is; rewritten quoted when it turns out to need it.
char* PutCsvName(char* p, const Record& r) {
    bool special = false;
    char* end = PutName<kCsvBytes>(p, r.text, r.textRoom, CsvQuote, special);
    if (!special) {
        return end;
    }
    *p++ = '"';
    p = PutName<kCsvBytes>(p, r.text, r.textRoom, CsvQuote, special);
    *p++ = '"';
    return p;
}

// The JSON library's number for the degrees: from the characters already taken apart where it
// writes the plain decimal (trailing zeros dropped, one kept after the point), else as
// the library's own rules give it.
char* PutJsonDegreesOf(char* p, const Coordinate& c) {
    // Below 0.0001 (one digit) the library writes the exponent form.
    if (c.wide || c.count < 2 ||
        !JsonWritesTheDecimal(c.units, c.units / static_cast<double>(kUnitsPerDegree))) {
        return PutJsonDegreesByLibraryRules(p, c.units);
    }
    *p = '-';
    p += c.negative ? 1 : 0;
    p = PutWholeAndPoint(p, c.characters, c.count);
    const std::uint64_t fraction = c.characters >> (8 * (8 - kDecimals));
    const std::uint64_t values = fraction ^ 0x3030303030;  // the digits' values: 0 for a zero
    const int kept = values == 0 ? 1 : 8 - std::countl_zero(values) / 8;
    std::memcpy(p, &fraction, 8);
    return p + kept;
}

// Each form is a record writer over the one buffer; Dump walks the records with the one the
// format names, so that no record goes through a virtual call.
struct BareForm {
    OutBuffer& out;
    void Add(const Record& r) {
        if (!IsPoi(r)) {
            return;
        }
        char* p = out.Room();
        p = PutSigned32(p, r.longitude);
        *p++ = ' ';
        p = PutSigned32(p, r.latitude);
        if (const int direction = RecordDirection(r); direction != kNoDirection) {
            *p++ = ' ';
            p = PutDecimal32(p, static_cast<std::uint32_t>(direction));
        }
        *p++ = '\n';
        out.Commit(p);
    }
    void Finish() {}
};

struct TextForm {
    OutBuffer& out;
    TextForm(OutBuffer& o, bool opening) : out(o) {
        if (opening) {
            out.Commit(Put(out.Room(),
                           "# offset kind lon lat (1/100000 degree) lon lat (degrees) dir name\n"));
        }
    }
    void Add(const Record& r) {
        char* p = out.Room();
        p = PutRight(p, 10, [&](char* f) { return PutUnsigned(f, r.offset); });
        *p++ = ' ';
        if (!r.hasPosition) {
            p = PutKind(p, r.type);
            *p++ = '\n';
            out.Commit(p);
            return;
        }
        std::memcpy(p, "         ", 9);  // the kind left-aligned in eight, and a blank
        PutKind(p, r.type);
        p += 9;
        p = PutRight(p, 9, [&](char* f) { return PutSigned32(f, r.longitude); });
        *p++ = ' ';
        p = PutRight(p, 9, [&](char* f) { return PutSigned32(f, r.latitude); });
        *p++ = ' ';
        p = PutRight(p, 10, [&](char* f) { return PutDegreesOf(f, r.longitude); });
        *p++ = ' ';
        p = PutRight(p, 9, [&](char* f) { return PutDegreesOf(f, r.latitude); });
        *p++ = ' ';
        p = PutRight(p, 3, [&](char* f) { return PutDirection(f, RecordDirection(r), "-"); });
        *p++ = ' ';
        bool escaped = false;
        p = PutName<kPlainBytes>(p, r.text, r.textRoom, NoEscape, escaped);
        *p++ = '\n';
        out.Commit(p);
    }
    void Finish() {}
};

struct CsvForm {
    OutBuffer& out;
    CsvForm(OutBuffer& o, bool opening) : out(o) {
        if (opening) {
            out.Commit(Put(out.Room(), "offset,kind,lon,lat,lon_deg,lat_deg,name,direction\n"));
        }
    }
    void Add(const Record& r) {
        char* p = out.Room();
        p = PutUnsigned(p, r.offset);
        *p++ = ',';
        p = PutKind(p, r.type);
        *p++ = ',';
        if (r.hasPosition) {
            const Coordinate lon = TakeApart(r.longitude);
            const Coordinate lat = TakeApart(r.latitude);
            p = PutUnits(p, lon);
            *p++ = ',';
            p = PutUnits(p, lat);
            *p++ = ',';
            p = PutDegreesOf(p, lon);
            *p++ = ',';
            p = PutDegreesOf(p, lat);
            *p++ = ',';
            p = PutCsvName(p, r);
            *p++ = ',';
            p = PutDirection(p, RecordDirection(r), "");
        } else {
            p = Put(p, ",,,,,");
        }
        *p++ = '\n';
        out.Commit(p);
    }
    void Finish() {}
};

// One object per line inside the array, so that a large file stays readable with head/grep.
struct JsonForm {
    OutBuffer& out;
    bool first = true;
    void Add(const Record& r) {
        char* p = out.Room();
        p = first ? Put(p, "[\n{\"offset\":") : Put(p, ",\n{\"offset\":");
        first = false;
        p = PutUnsigned(p, r.offset);
        p = Put(p, ",\"kind\":\"");
        p = PutKind(p, r.type);
        p = Put(p, "\",\"type\":");
        p = PutDecimal32(p, r.type);
        p = Put(p, ",\"length\":");
        p = PutDecimal32(p, r.length);
        if (r.hasPosition) {
            p = Put(p, ",\"lon\":");
            const Coordinate lon = TakeApart(r.longitude);
            const Coordinate lat = TakeApart(r.latitude);
            p = PutUnits(p, lon);
            p = Put(p, ",\"lat\":");
            p = PutUnits(p, lat);
            p = Put(p, ",\"lon_deg\":");
            p = PutJsonDegreesOf(p, lon);
            p = Put(p, ",\"lat_deg\":");
            p = PutJsonDegreesOf(p, lat);
            p = Put(p, ",\"name\":\"");
            bool escaped = false;
            p = PutName<kJsonBytes>(p, r.text, r.textRoom, JsonEscape, escaped);
            p = Put(p, "\",\"direction\":");
            p = PutDirection(p, RecordDirection(r), "null");
        }
        *p++ = '}';
        out.Commit(p);
    }
    void Finish() { out.Commit(first ? Put(out.Room(), "[]\n") : Put(out.Room(), "\n]\n")); }
};

// Streamed: the document's start waits for the first waypoint, as an element without any is
// written closed in itself.
struct GpxForm {
    OutBuffer& out;
    bool any = false;
    static char* PutStart(char* p) {
        return Put(p,
                   "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"kerbsentry-ov2\" "
                   "xmlns=\"http://www.topografix.com/GPX/1/1\"");
    }
    void Add(const Record& r) {
        if (!IsPoi(r)) {
            return;
        }
        char* p = out.Room();
        if (!any) {
            p = Put(PutStart(p), ">\n");
            any = true;
        }
        p = Put(p, "  <wpt lat=\"");
        p = PutDegreesOf(p, r.latitude);
        p = Put(p, "\" lon=\"");
        p = PutDegreesOf(p, r.longitude);
        p = Put(p, "\">\n    <name>");
        bool escaped = false;
        p = PutName<kXmlBytes>(p, r.text, r.textRoom, XmlEscape, escaped);
        p = Put(p, "</name>\n");
        if (const int direction = RecordDirection(r); direction != kNoDirection) {
            p = Put(p, "    <extensions>\n      <kerbsentry:direction xmlns:kerbsentry=\"");
            p = Put(p, kDirectionNamespace);
            p = Put(p, "\">");
            p = PutDecimal32(p, static_cast<std::uint32_t>(direction));
            p = Put(p, "</kerbsentry:direction>\n    </extensions>\n");
        }
        p = Put(p, "  </wpt>\n");
        out.Commit(p);
    }
    void Finish() {
        char* p = out.Room();
        out.Commit(any ? Put(p, "</gpx>\n") : Put(PutStart(p), " />\n"));
    }
};

// make(out, opening) gives the form writing into out; opening for the one that begins the
// document (its header, the first record's lead).
template <class MakeForm>
std::optional<Damage> DumpWith(MakeForm make, std::span<const std::uint8_t> bytes, OutBuffer& out,
                               const std::function<void(std::size_t)>& passed) {
    auto form = make(out, true);
    auto damage = WalkRecords(
        bytes, [&](const Record& r) { form.Add(r); }, passed);
    form.Finish();
    return damage;
}

// A run of whole records and what its form made of them.
struct Run {
    std::size_t from = 0;
    std::size_t to = 0;
    OutBuffer text;
    bool ready = false;
};

// The records in runs, cut here (walking the record headers alone) and written out here in file
// order, each formed on one of the threads meanwhile; a few runs are under way at any time, so
// that the memory stays that of a few runs whatever the file's size.
template <class MakeForm>
std::optional<Damage> DumpShared(MakeForm make, std::span<const std::uint8_t> bytes, OutBuffer& out,
                                 const std::function<void(std::size_t)>& passed,
                                 const Sharing& sharing) {
    const auto slots = static_cast<std::size_t>(2 * sharing.threads);
    std::vector<std::unique_ptr<Run>> runs;
    for (std::size_t i = 0; i < slots; ++i) {
        runs.push_back(std::make_unique<Run>());
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t made = 0;     // runs cut
    std::size_t taken = 0;    // runs a thread has begun
    std::size_t written = 0;  // runs written out
    bool cutting = true;

    auto form = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return taken < made || !cutting; });
            if (taken == made) {
                return;
            }
            const std::size_t index = taken++;
            Run& run = *runs[index % slots];
            lock.unlock();
            auto runForm = make(run.text, index == 0);
            WalkBetween(bytes, run.from, run.to, [&](const Record& r) { runForm.Add(r); });
            lock.lock();
            run.ready = true;
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    try {
        for (int i = 0; i < sharing.threads; ++i) {
            threads.emplace_back(form);
        }
    } catch (const std::system_error&) {
        // Fewer threads than asked for: those there are do the work.
    }
    if (threads.empty()) {
        return DumpWith(make, bytes, out, passed);
    }

    std::optional<Damage> damage;
    const std::size_t total = bytes.size();
    std::size_t at = 0;
    std::unique_lock lock(mutex);
    for (;;) {
        while (written < made && runs[written % slots]->ready) {
            Run& run = *runs[written % slots];
            lock.unlock();
            out.Write(run.text.Held());
            run.text.Clear();
            passed(run.to);
            lock.lock();
            run.ready = false;
            ++written;
        }
        if (!cutting && written == made) {
            break;
        }
        if (cutting && made - written < slots) {
            lock.unlock();
            std::size_t to = at;
            while (to < total && to - at < sharing.chunkBytes) {
                const std::size_t size = RecordSize(bytes.data() + to, total - to);
                if (size == 0) {
                    damage = DamageAt(bytes, to);
                    break;
                }
                to += size;
            }
            lock.lock();
            if (to > at) {
                Run& run = *runs[made % slots];
                run.from = at;
                run.to = to;
                ++made;
                at = to;
            }
            cutting = !damage && to < total;
            changed.notify_all();
            continue;
        }
        changed.wait(lock);
    }
    lock.unlock();
    for (std::thread& thread : threads) {
        thread.join();
    }
    make(out, made == 0).Finish();
    return damage;
}

template <class MakeForm>
std::optional<Damage> DumpIn(MakeForm make, std::span<const std::uint8_t> bytes, OutBuffer& out,
                             const std::function<void(std::size_t)>& passed,
                             const Sharing& sharing) {
    if (sharing.threads < 2 || bytes.size() < sharing.minBytes) {
        return DumpWith(make, bytes, out, passed);
    }
    return DumpShared(make, bytes, out, passed, sharing);
}

}  // namespace

OutBuffer::OutBuffer(std::FILE* out)
    : out_(out),
      begin_(static_cast<char*>(std::malloc(kBufferBytes))),
      at_(begin_),
      end_(begin_ == nullptr ? nullptr : begin_ + kBufferBytes) {
    if (begin_ == nullptr) {
        std::abort();  // a megabyte at start-up; nothing sensible is left to do without it
    }
}

OutBuffer::OutBuffer() : OutBuffer(nullptr) {}

OutBuffer::~OutBuffer() {
    Flush();
    std::free(begin_);
}

void OutBuffer::Grow() {
    const auto held = static_cast<std::size_t>(at_ - begin_);
    const auto size = static_cast<std::size_t>(end_ - begin_) * 2;
    auto* grown = static_cast<char*>(std::realloc(begin_, size));
    if (grown == nullptr) {
        std::abort();  // as at start-up: a run's text is a few megabytes at most
    }
    begin_ = grown;
    at_ = grown + held;
    end_ = grown + size;
}

void OutBuffer::Write(std::string_view text) {
    Drain();
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), out_) != text.size()) {
        failed_ = true;
    }
}

void OutBuffer::Drain() {
    if (out_ == nullptr) {
        Grow();
        return;
    }
    const auto n = static_cast<std::size_t>(at_ - begin_);
    if (n > 0 && std::fwrite(begin_, 1, n, out_) != n) {
        failed_ = true;
    }
    at_ = begin_;
}

bool OutBuffer::Flush() {
    if (out_ != nullptr) {
        Drain();
    }
    return !failed_;
}

std::optional<Format> FormatNamed(std::string_view name) {
    for (const FormatName& entry : kFormatNames) {
        if (entry.name == name) {
            return entry.format;
        }
    }
    return std::nullopt;
}

Sharing DefaultSharing() {
    Sharing sharing;
    constexpr unsigned kMostThreads = 4;
    sharing.threads =
        static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, kMostThreads));
    return sharing;
}

std::optional<Damage> Dump(Format format, std::span<const std::uint8_t> bytes, OutBuffer& out,
                           const std::function<void(std::size_t)>& passed, const Sharing& sharing) {
    switch (format) {
        case Format::kText:
            return DumpIn([](OutBuffer& o, bool opening) { return TextForm(o, opening); }, bytes,
                          out, passed, sharing);
        case Format::kCsv:
            return DumpIn([](OutBuffer& o, bool opening) { return CsvForm(o, opening); }, bytes,
                          out, passed, sharing);
        case Format::kJson:
            return DumpIn(
                [](OutBuffer& o, bool opening) {
                    return JsonForm{o, opening};
                },
                bytes, out, passed, sharing);
        case Format::kGpx:
            return DumpWith([](OutBuffer& o, bool) { return GpxForm{o}; }, bytes, out, passed);
        case Format::kBare:
            break;
    }
    return DumpIn([](OutBuffer& o, bool) { return BareForm{o}; }, bytes, out, passed, sharing);
}

char* PutUnsigned(char* p, std::uint64_t v) {
    if (v <= std::numeric_limits<std::uint32_t>::max()) {
        return PutDecimal32(p, static_cast<std::uint32_t>(v));
    }
    constexpr std::uint64_t kBillion = 1000000000;
    p = PutUnsigned(p, v / kBillion);
    auto low = static_cast<std::uint32_t>(v % kBillion);
    for (int i = 8; i >= 0; --i) {
        p[i] = static_cast<char>('0' + low % 10);
        low /= 10;
    }
    return p + 9;
}

char* PutSigned(char* p, std::int64_t v) {
    if (v < 0) {
        *p++ = '-';
        return PutUnsigned(p, static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(v));
    }
    return PutUnsigned(p, static_cast<std::uint64_t>(v));
}

char* PutDegrees(char* p, std::int32_t overlayUnits) {
    return PutDegreesOf(p, overlayUnits);
}

// The quotient of an integer of at most ten digits by 100000 is the double nearest to that
// decimal, and no shorter decimal rounds to it. The JSON library's digit generation finds that
// decimal whenever it lies inside the double's rounding interval by more than the generation's
// own small error; near the interval's edge it may give seventeen digits instead, so there the
// library itself writes the number. Otherwise the decimal without trailing zeros is laid out as
// the library lays out its digits (plain between 1e-4 and 1e15, "1e-05" below, "12.0" whole).
bool JsonWritesTheDecimal(std::int32_t overlayUnits, double value) {
    // Exact: the product and the integer differ by fewer bits than a double holds.
    const double error =
        std::fma(value, static_cast<double>(kUnitsPerDegree), -static_cast<double>(overlayUnits));
    constexpr int kFractionBits = std::numeric_limits<double>::digits - 1;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const std::uint64_t exponentBits = (bits >> kFractionBits) & 0x7FF;
    // The unit in the last place: the value's exponent, 52 places down (the values are far
    // above the smallest normal double).
    const double ulp = std::bit_cast<double>((exponentBits - kFractionBits) << kFractionBits);
    // A power of two has the next double below it at half the distance.
    const bool powerOfTwo = (bits & ((std::uint64_t{1} << kFractionBits) - 1)) == 0;
    const double below = powerOfTwo ? 0.25 : 0.5;
    constexpr double kMargin = 1.0 - 1.0 / 64;
    return std::fabs(error) < below * ulp * static_cast<double>(kUnitsPerDegree) * kMargin;
}

char* PutJsonDegrees(char* p, std::int32_t overlayUnits) {
    return PutJsonDegreesOf(p, TakeApart(overlayUnits));
}

char* PutJsonDegreesByLibraryRules(char* p, std::int32_t overlayUnits) {
    if (overlayUnits == 0) {
        return Put(p, "0.0");
    }
    const double value = overlayUnits / static_cast<double>(kUnitsPerDegree);
    if (!JsonWritesTheDecimal(overlayUnits, value)) {
        constexpr std::size_t kNumberRoom = 64;
        return nlohmann::detail::to_chars(p, p + kNumberRoom, value);
    }
    std::int64_t v = overlayUnits;
    if (v < 0) {
        *p++ = '-';
        v = -v;
    }
    auto m = static_cast<std::uint64_t>(v);
    int exponent = -kDecimals;
    while (m % 10 == 0) {
        m /= 10;
        ++exponent;
    }
    char digits[20];
    const int k = static_cast<int>(PutUnsigned(digits, m) - digits);
    const int n = k + exponent;  // the decimal point's place after the first digit
    constexpr int kMinExponent = -4;
    constexpr int kMaxExponent = 15;
    if (k <= n && n <= kMaxExponent) {
        p = Put(p, std::string_view(digits, static_cast<std::size_t>(k)));
        for (int i = k; i < n; ++i) {
            *p++ = '0';
        }
        return Put(p, ".0");
    }
    if (0 < n && n <= kMaxExponent) {
        p = Put(p, std::string_view(digits, static_cast<std::size_t>(n)));
        *p++ = '.';
        return Put(p, std::string_view(digits + n, static_cast<std::size_t>(k - n)));
    }
    if (kMinExponent < n && n <= 0) {
        p = Put(p, "0.");
        for (int i = n; i < 0; ++i) {
            *p++ = '0';
        }
        return Put(p, std::string_view(digits, static_cast<std::size_t>(k)));
    }
    *p++ = digits[0];
    if (k > 1) {
        *p++ = '.';
        p = Put(p, std::string_view(digits + 1, static_cast<std::size_t>(k - 1)));
    }
    *p++ = 'e';
    int e = n - 1;
    *p++ = e < 0 ? '-' : '+';
    e = e < 0 ? -e : e;
    if (e < 10) {
        *p++ = '0';
    }
    return PutUnsigned(p, static_cast<std::uint64_t>(e));
}

std::string Degrees(std::int32_t overlayUnits) {
    char text[32];
    return {text, PutDegrees(text, overlayUnits)};
}

}  // namespace ks::ov2
