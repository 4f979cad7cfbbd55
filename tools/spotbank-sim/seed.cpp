/*
 * Turns seed text into changes to a Store. LoadSeedFile reads the file and passes its text and
 * folder to LoadSeed, which cuts the text into lines and has ParseLine make one deferred Action
 * from each record. Named files are read, and overlays and bitmaps generated, while parsing, so a
 * bad record or an unreadable file is found before an Action touches the store. The Actions then
 * run in line order, which lets a later record replace an earlier one. The two generators work
 * from their arguments alone.
 */
#include "seed.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

namespace spotbank {

// Written by hand beside ParseLine, which has its own short usage text for each record: a change
// to a record's fields has to be made in both.
const char* const kSeedFormatHelp =
    R"(Seed file: one record per line; blank lines and lines starting with # are skipped.
Fields are separated by blanks; the NAME at the end of a line is the rest of the line.
  account  EMAIL CODE [active|unconfirmed|disabled]
  country  ID NAME
  category ID PARENT_ID NAME                     (PARENT_ID 0 for a top category)
  type     ID CATEGORY_ID RED SPEED SECTION SPEED_LIMIT DESCRIBED NAME
                                                 (flags as numbers, sent as given)
  overlay  COUNTRY_ID TYPE_ID FILE               (an .ov2 file, relative to the seed file)
  overlay  COUNTRY_ID TYPE_ID generate COUNT [LON LAT]
                                                 (COUNT simple POIs within a degree of
                                                  LON,LAT in degrees; default 10 50)
  overlay  COUNTRY_ID TYPE_ID none               (no overlay file any more)
  image    NAME FILE                             (served as Overlays/NAME, name in lower case)
  image    NAME bmp RRGGBB                       (a 16 x 16 bitmap of that colour)
A later record with the same key (e-mail address, ID, country and type, image name) replaces
the earlier one; countries, categories and types keep the place of their first record, and the
lists are sent in that order.
)";

namespace {

struct Line {
    std::vector<std::string> words;  // the leading fields
    std::string rest;                // the text after them
};

// Splits off count blank-separated words; rest holds what follows (leading blanks dropped).
bool SplitWords(std::string_view text, std::size_t count, Line& line) {
    // With count 1, "49 Great Britain" gives the word "49" and the rest "Great Britain". Blanks
    // inside the rest survive, which is how names of several words get through.
    std::size_t pos = 0;
    auto skip = [&] {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) {
            ++pos;
        }
    };
    for (std::size_t i = 0; i < count; ++i) {
        skip();
        const std::size_t start = pos;
        while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t') {
            ++pos;
        }
        // Nothing was taken, so the text ran out before count words were found. The line then
        // holds only the words so far; callers use it only after true.
        if (start == pos) {
            return false;
        }
        line.words.emplace_back(text.substr(start, pos - start));
    }
    skip();
    line.rest = std::string(text.substr(pos));
    while (!line.rest.empty() && (line.rest.back() == ' ' || line.rest.back() == '\t')) {
        line.rest.pop_back();
    }
    return true;
}

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (true) {
        pos = text.find_first_not_of(" \t", pos);
        if (pos == std::string_view::npos) {
            return out;
        }
        // The last word has no blank after it, so npos is cut down to the end of the text. The
        // next search starts there, finds nothing and ends the loop.
        const std::size_t end = std::min(text.find_first_of(" \t", pos), text.size());
        out.emplace_back(text.substr(pos, end - pos));
        pos = end;
    }
}

// The number must fill the whole string: "12x" stops early and fails, as do an empty string, a
// leading plus sign and a value too large for long. v counts only when the result is true.
bool ToLong(const std::string& s, long& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

bool ToDouble(const std::string& s, double& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars also reads "inf" and "nan", which the later range checks and lround could not
    // deal with, so only finite values pass.
    return !s.empty() && ec == std::errc() && p == s.data() + s.size() && std::isfinite(v);
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    // Binary mode keeps overlay and image bytes as they are on platforms that translate line ends.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return true;
}

// Lowest byte first, whatever the byte order of the host: 0x12345678 goes out as 78 56 34 12.
// Negative coordinates arrive here already cast, in two's complement.
void PutLe32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

void PutLe16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

using Action = std::function<void(Store&)>;

// Parses one non-empty line into the action that applies it; false with reason.
bool ParseLine(std::string_view text, const std::string& baseDir, Action& action,
               std::string& reason) {
    Line head;
    if (!SplitWords(text, 1, head)) {
        reason = "empty record";
        return false;
    }
    const std::string& kind = head.words[0];
    Line l;
    // Splits what follows the record's kind into l: the given number of words, then the rest. With
    // name set the rest must not be empty. It has to succeed before numbers() runs, because that
    // one indexes l.words.
    auto need = [&](std::size_t words, bool name, const char* usage) {
        l = {};
        if (!SplitWords(head.rest, words, l) || (name && l.rest.empty())) {
            reason = std::string("wants ") + usage;
            return false;
        }
        return true;
    };
    // Converts the words from up to, but not including, to and appends them to out, so n[i]
    // matches the field l.words[i].
    auto numbers = [&](std::size_t from, std::size_t to, std::vector<long>& out) {
        for (std::size_t i = from; i < to; ++i) {
            long v = 0;
            if (!ToLong(l.words[i], v)) {
                reason = "'" + l.words[i] + "' is no whole number";
                return false;
            }
            out.push_back(v);
        }
        return true;
    };
    std::vector<long> n;
    if (kind == "account") {
        if (!need(2, false, "account EMAIL CODE [active|unconfirmed|disabled]")) {
            return false;
        }
        // The state is optional, so it is read from the rest instead of being asked for as a word;
        // an empty rest leaves the account active.
        Account a{l.words[0], l.words[1], AccountState::kActive};
        if (l.rest == "unconfirmed") {
            a.state = AccountState::kUnconfirmed;
        } else if (l.rest == "disabled") {
            a.state = AccountState::kDisabled;
        } else if (!l.rest.empty() && l.rest != "active") {
            reason = "unknown account state '" + l.rest + "'";
            return false;
        }
        // Actions capture copies, since they run after ParseLine has returned and its locals are
        // gone.
        action = [a](Store& s) { s.PutAccount(a); };
    } else if (kind == "country") {
        if (!need(1, true, "country ID NAME") || !numbers(0, 1, n)) {
            return false;
        }
        Country c{n[0], l.rest};
        action = [c](Store& s) { s.PutCountry(c); };
    } else if (kind == "category") {
        if (!need(2, true, "category ID PARENT_ID NAME") || !numbers(0, 2, n)) {
            return false;
        }
        Category c{n[0], l.rest, n[1]};
        action = [c](Store& s) { s.PutCategory(c); };
    } else if (kind == "type") {
        if (!need(7, true, "type ID CATEGORY_ID RED SPEED SECTION SPEED_LIMIT DESCRIBED NAME") ||
            !numbers(0, 7, n)) {
            return false;
        }
        // The name comes last on the line but second in the struct, so l.rest stands between n[0]
        // and n[1]. The other numbers keep the order of the line.
        OverlayType t{n[0], l.rest, n[1], n[2], n[3], n[4], n[5], n[6]};
        action = [t](Store& s) { s.PutType(t); };
    } else if (kind == "overlay") {
        if (!need(2, true, "overlay COUNTRY_ID TYPE_ID FILE|generate COUNT [LON LAT]") ||
            !numbers(0, 2, n)) {
            return false;
        }
        std::string bytes;
        Line g;
        const long country = n[0], type = n[1];
        // Tested before the rest is taken as a file name. A file that is really called none can
        // still be named as ./none.
        if (l.rest == "none") {
            action = [country, type](Store& s) { s.RemoveOverlay(country, type); };
            return true;
        }
        // Only the first word decides: "generate 500 8.5 47" gives g.rest "500 8.5 47", whereas
        // "generated.ov2" is a file name.
        if (SplitWords(l.rest, 1, g) && g.words[0] == "generate") {
            const std::vector<std::string> args = Words(g.rest);
            long count = 0;
            double lon = 10.0, lat = 50.0;
            // One argument or three, so a longitude without a latitude is refused. The tests run
            // left to right, and the size check must come first because it guards the indexing.
            // Limits of 179 and 89 leave room for the scatter of one degree, so points stay within
            // 180 and 90. At 15 bytes a POI the largest count makes 150,000,000 bytes.
            if ((args.size() != 1 && args.size() != 3) || !ToLong(args[0], count) || count < 0 ||
                count > 10'000'000 ||
                (args.size() == 3 && (!ToDouble(args[1], lon) || !ToDouble(args[2], lat) ||
                                      std::fabs(lon) > 179 || std::fabs(lat) > 89))) {
                reason = "wants generate COUNT [LON LAT] (COUNT up to 10000000, degrees)";
                return false;
            }
            bytes = GenerateOverlay(count, lon, lat);
        } else if (!ReadWholeFile(baseDir + "/" + l.rest, bytes)) {
            reason = "cannot read " + l.rest;
            return false;
        }
        // The bytes travel inside the action, so the file is not needed again when the action
        // runs.
        action = [country, type, bytes](Store& s) { s.PutOverlay(country, type, bytes); };
    } else if (kind == "image") {
        if (!need(1, true, "image NAME FILE|bmp RRGGBB")) {
            return false;
        }
        const std::string name = l.words[0];
        // The name becomes the part of the request path after the image folder, so it must be a
        // single path element.
        if (name.find('/') != std::string::npos || name == "." || name == "..") {
            reason = "an image name is a plain file name";
            return false;
        }
        std::string bytes;
        Line b;
        if (SplitWords(l.rest, 1, b) && b.words[0] == "bmp") {
            unsigned long rgb = 0;
            auto [p, ec] = std::from_chars(b.rest.data(), b.rest.data() + b.rest.size(), rgb, 16);
            // The length check refuses short forms such as "fff", and the end check refuses text
            // that only starts as hex: "0x1234" has six characters, but parsing stops at the x.
            if (b.rest.size() != 6 || ec != std::errc() || p != b.rest.data() + b.rest.size()) {
                reason = "wants bmp RRGGBB (six hex digits)";
                return false;
            }
            bytes = GenerateBitmap(rgb);
        } else if (!ReadWholeFile(baseDir + "/" + l.rest, bytes)) {
            reason = "cannot read " + l.rest;
            return false;
        }
        action = [name, bytes](Store& s) { s.PutImage(name, bytes); };
    } else {
        reason = "unknown record '" + kind + "'";
        return false;
    }
    return true;
}

}  // namespace

bool LoadSeed(std::string_view text, const std::string& baseDir, Store& store, std::string& error) {
    // Collected first and run only after the last line has parsed; this keeps the store untouched
    // when a line is bad.
    std::vector<Action> actions;
    std::size_t start = 0;
    // number also advances over blank lines and comments, so errors give the line as an editor
    // counts it. Text ending in a newline yields one more, empty line with start equal to the
    // size, which is skipped; after that start lies past the end and the loop stops.
    for (int number = 1; start <= text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Seeds with CRLF line ends would otherwise carry the carriage return into the last field
        // or name.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') {
            continue;
        }
        Action action;
        std::string reason;
        if (!ParseLine(line.substr(first), baseDir, action, reason)) {
            error = "line " + std::to_string(number) + ": " + reason;
            return false;
        }
        actions.push_back(std::move(action));
    }
    for (const Action& a : actions) {
        a(store);
    }
    return true;
}

bool LoadSeedFile(const std::string& path, Store& store, std::string& error) {
    std::string text;
    if (!ReadWholeFile(path, text)) {
        error = "cannot read the file";
        return false;
    }
    const std::size_t slash = path.rfind('/');
    // "seeds/a.txt" gives "seeds", and a bare file name gives the current directory. For "/a.txt"
    // the folder is empty, which still works because ParseLine puts a slash between folder and
    // file name.
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    return LoadSeed(text, dir, store, error);
}

// Each POI is a 15 byte record: type 2, its own length, longitude and latitude in 1/100000 degree,
// and a name of one blank with its ending zero. count must not be negative, or the size reserved
// would be huge; ParseLine checks that.
std::string GenerateOverlay(long count, double longitude, double latitude) {
    constexpr std::uint32_t kSimplePoiLength = 15;  // type, length, lon, lat, name " "
    std::string out;
    out.reserve(static_cast<std::size_t>(count) * kSimplePoiLength);
    // A fixed start and unsigned arithmetic that wraps at 32 bits give the same points on each
    // run. The first step yields an offset of -15631, so around longitude 10 the first POI lies at
    // 1000000 - 15631 = 984369, or 9.84369 degrees.
    std::uint32_t state = 12345u;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<std::int32_t>((state >> 8) % 200001) - 100000;  // +-1 degree
    };
    const auto lon0 = static_cast<std::int32_t>(std::lround(longitude * 100000));
    const auto lat0 = static_cast<std::int32_t>(std::lround(latitude * 100000));
    for (long i = 0; i < count; ++i) {
        out.push_back(2);
        PutLe32(out, kSimplePoiLength);
        PutLe32(out, static_cast<std::uint32_t>(lon0 + next()));
        PutLe32(out, static_cast<std::uint32_t>(lat0 + next()));
        out.push_back(' ');
        out.push_back('\0');
    }
    return out;
}

// Writes a 14 byte file header, a 40 byte info header and the pixels, 54 + 768 = 822 bytes in all.
// The order and width of the Put calls are the file format, so none may be moved or dropped.
std::string GenerateBitmap(unsigned long rgb) {
    constexpr int kSide = 16;
    constexpr std::uint32_t kHeader = 54;
    constexpr std::uint32_t kPixels = kSide * kSide * 3;
    std::string out = "BM";
    PutLe32(out, kHeader + kPixels);
    PutLe32(out, 0);
    PutLe32(out, kHeader);
    PutLe32(out, 40);
    PutLe32(out, kSide);
    PutLe32(out, kSide);
    PutLe16(out, 1);
    PutLe16(out, 24);
    PutLe32(out, 0);
    PutLe32(out, kPixels);
    PutLe32(out, 2835);
    PutLe32(out, 2835);
    PutLe32(out, 0);
    PutLe32(out, 0);
    // Pixels are stored blue, green, red, so the lowest byte of 0xRRGGBB goes first. A row takes
    // 16 * 3 = 48 bytes, already a multiple of four, and needs no padding; another side length
    // might.
    for (int i = 0; i < kSide * kSide; ++i) {
        out.push_back(static_cast<char>(rgb & 0xFF));
        out.push_back(static_cast<char>((rgb >> 8) & 0xFF));
        out.push_back(static_cast<char>((rgb >> 16) & 0xFF));
    }
    return out;
}

}  // namespace spotbank
