/*
 * Reads a seed text into a Store, and makes the test data that such a text can ask for. LoadSeed
 * cuts the text into lines, and ParseLine picks the parser for the first word of each, which
 * checks the fields and returns an Action holding its own copy of the data. Files are read and
 * overlays and bitmaps generated during this parsing. The actions run, in line order, only when
 * every line has parsed, so an error anywhere leaves the store as it was.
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
        const std::size_t end = std::min(text.find_first_of(" \t", pos), text.size());
        out.emplace_back(text.substr(pos, end - pos));
        pos = end;
    }
}

// The whole string has to be used up, so 12x fails, as do a leading plus sign, which from_chars
// does not take, and a value too large for a long.
bool ToLong(const std::string& s, long& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

// from_chars also accepts inf and nan. The finite test keeps out nan above all, because
// comparisons such as fabs(lon) > 179 are false for it and would let it through.
bool ToDouble(const std::string& s, double& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size() && std::isfinite(v);
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    // An empty file counts as read and gives empty bytes: inserting nothing marks only s as
    // failed, and that state is not consulted.
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return true;
}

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

// The fields of one record after its kind, and the reason the first bad one gives.
struct RecordFields {
    std::string rest;  // the text after the kind
    std::string baseDir;
    Line line;
    std::vector<long> numbers;
    std::string reason;

    // Splits off words leading fields; a record with a name must have text after them.
    bool Need(std::size_t words, bool name, const char* usage) {
        // Starts from an empty line because SplitWords appends. The parsers call this before
        // Numbers, which indexes line.words without a check of its own.
        line = {};
        if (!SplitWords(rest, words, line) || (name && line.rest.empty())) {
            reason = std::string("wants ") + usage;
            return false;
        }
        return true;
    }
    // The leading fields from..to as whole numbers, into numbers.
    bool Numbers(std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            long value = 0;
            if (!ToLong(line.words[i], value)) {
                reason = "'" + line.words[i] + "' is no whole number";
                return false;
            }
            // Values are appended, so numbers[i] matches line.words[i] only while a parser calls
            // this once and from 0, as the parsers here do.
            numbers.push_back(value);
        }
        return true;
    }
    // The bytes of a file named relative to the seed file.
    bool ReadFile(const std::string& name, std::string& bytes) {
        if (!ReadWholeFile(baseDir + "/" + name, bytes)) {
            reason = "cannot read " + name;
            return false;
        }
        return true;
    }
};

bool ParseAccount(RecordFields& f, Action& action) {
    if (!f.Need(2, false, "account EMAIL CODE [active|unconfirmed|disabled]")) {
        return false;
    }
    Account account{f.line.words[0], f.line.words[1], AccountState::kActive};
    // The state is all the text after the code, not one word, so "active now" is refused as
    // unknown. Without any text the account is active.
    const std::string& state = f.line.rest;
    if (state == "unconfirmed") {
        account.state = AccountState::kUnconfirmed;
    } else if (state == "disabled") {
        account.state = AccountState::kDisabled;
    } else if (!state.empty() && state != "active") {
        f.reason = "unknown account state '" + state + "'";
        return false;
    }
    // Captures by value, as the other parsers do: the RecordFields in ParseLine is gone by the
    // time LoadSeed runs the action.
    action = [account](Store& s) { s.PutAccount(account); };
    return true;
}

bool ParseCountry(RecordFields& f, Action& action) {
    if (!f.Need(1, true, "country ID NAME") || !f.Numbers(0, 1)) {
        return false;
    }
    Country country{f.numbers[0], f.line.rest};
    action = [country](Store& s) { s.PutCountry(country); };
    return true;
}

bool ParseCategory(RecordFields& f, Action& action) {
    if (!f.Need(2, true, "category ID PARENT_ID NAME") || !f.Numbers(0, 2)) {
        return false;
    }
    // The name is last in the text but second in the struct, so the parent, numbers[1], comes
    // after it here. ParseType reorders its fields in the same way.
    Category category{f.numbers[0], f.line.rest, f.numbers[1]};
    action = [category](Store& s) { s.PutCategory(category); };
    return true;
}

bool ParseType(RecordFields& f, Action& action) {
    if (!f.Need(7, true, "type ID CATEGORY_ID RED SPEED SECTION SPEED_LIMIT DESCRIBED NAME") ||
        !f.Numbers(0, 7)) {
        return false;
    }
    const std::vector<long>& n = f.numbers;
    OverlayType type{n[0], f.line.rest, n[1], n[2], n[3], n[4], n[5], n[6]};
    action = [type](Store& s) { s.PutType(type); };
    return true;
}

// "generate COUNT [LON LAT]": COUNT simple POIs around LON,LAT.
bool GenerateOverlayBytes(RecordFields& f, const std::string& arguments, std::string& bytes) {
    const std::vector<std::string> args = Words(arguments);
    long count = 0;
    double lon = 10.0, lat = 50.0;
    // The tests run from left to right, so args[0] is read only once there is one, and args[1] and
    // args[2] only when there are three. The limits of 179 and 89 leave space for the offset of up
    // to one degree that GenerateOverlay adds, which keeps points within 180 and 90. The largest
    // count makes 150,000,000 bytes.
    if ((args.size() != 1 && args.size() != 3) || !ToLong(args[0], count) || count < 0 ||
        count > 10'000'000 ||
        (args.size() == 3 && (!ToDouble(args[1], lon) || !ToDouble(args[2], lat) ||
                              std::fabs(lon) > 179 || std::fabs(lat) > 89))) {
        f.reason = "wants generate COUNT [LON LAT] (COUNT up to 10000000, degrees)";
        return false;
    }
    bytes = GenerateOverlay(count, lon, lat);
    return true;
}

bool ParseOverlay(RecordFields& f, Action& action) {
    if (!f.Need(2, true, "overlay COUNTRY_ID TYPE_ID FILE|generate COUNT [LON LAT]") ||
        !f.Numbers(0, 2)) {
        return false;
    }
    const long country = f.numbers[0], type = f.numbers[1];
    const std::string source = f.line.rest;
    if (source == "none") {
        action = [country, type](Store& s) { s.RemoveOverlay(country, type); };
        return true;
    }
    std::string bytes;
    Line generate;
    // Only a first word that is exactly generate selects generation. Otherwise the whole of source
    // is the file name, which may therefore contain blanks.
    const bool generated = SplitWords(source, 1, generate) && generate.words[0] == "generate";
    if (generated ? !GenerateOverlayBytes(f, generate.rest, bytes) : !f.ReadFile(source, bytes)) {
        return false;
    }
    action = [country, type, bytes](Store& s) { s.PutOverlay(country, type, bytes); };
    return true;
}

// "bmp RRGGBB": a bitmap of one colour.
bool GenerateImageBytes(RecordFields& f, const std::string& colour, std::string& bytes) {
    unsigned long rgb = 0;
    auto [p, ec] = std::from_chars(colour.data(), colour.data() + colour.size(), rgb, 16);
    // Together with the full use of the text, the length of six keeps rgb within 000000 to FFFFFF.
    // A 0x prefix or a sign is refused, since from_chars takes neither for an unsigned value.
    if (colour.size() != 6 || ec != std::errc() || p != colour.data() + colour.size()) {
        f.reason = "wants bmp RRGGBB (six hex digits)";
        return false;
    }
    bytes = GenerateBitmap(rgb);
    return true;
}

bool ParseImage(RecordFields& f, Action& action) {
    if (!f.Need(1, true, "image NAME FILE|bmp RRGGBB")) {
        return false;
    }
    const std::string name = f.line.words[0];
    // The name is served below Overlays/, so it must stay a single path component. Being one word,
    // it cannot contain blanks either.
    if (name.find('/') != std::string::npos || name == "." || name == "..") {
        f.reason = "an image name is a plain file name";
        return false;
    }
    const std::string source = f.line.rest;
    std::string bytes;
    Line bitmap;
    const bool generated = SplitWords(source, 1, bitmap) && bitmap.words[0] == "bmp";
    if (generated ? !GenerateImageBytes(f, bitmap.rest, bytes) : !f.ReadFile(source, bytes)) {
        return false;
    }
    action = [name, bytes](Store& s) { s.PutImage(name, bytes); };
    return true;
}

struct RecordKind {
    std::string_view name;
    bool (*parse)(RecordFields&, Action&);
};
// The first word of a line must equal one of these names, case included. A new kind needs an entry
// here, a parser that sets the action on success or the reason on failure, and a line in
// kSeedFormatHelp.
constexpr RecordKind kRecordKinds[] = {
    {"account", ParseAccount}, {"country", ParseCountry}, {"category", ParseCategory},
    {"type", ParseType},       {"overlay", ParseOverlay}, {"image", ParseImage},
};

// Parses one non-empty line into the action that applies it; false with reason.
bool ParseLine(std::string_view text, const std::string& baseDir, Action& action,
               std::string& reason) {
    Line head;
    if (!SplitWords(text, 1, head)) {
        reason = "empty record";
        return false;
    }
    const std::string& kind = head.words[0];
    for (const RecordKind& record : kRecordKinds) {
        if (kind == record.name) {
            RecordFields fields{head.rest, baseDir, {}, {}, {}};
            const bool parsed = record.parse(fields, action);
            reason = fields.reason;
            return parsed;
        }
    }
    reason = "unknown record '" + kind + "'";
    return false;
}

}  // namespace

bool LoadSeed(std::string_view text, const std::string& baseDir, Store& store, std::string& error) {
    std::vector<Action> actions;
    std::size_t start = 0;
    // The bound includes text.size() so that an empty piece after a final line end is still a
    // valid start; it is skipped as blank. A last line without a line end sets start to size + 1,
    // which ends the loop. Skipped lines are counted too, so the number in an error is that of the
    // line in the file.
    for (int number = 1; start <= text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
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
    // Order matters: a later record replaces an earlier one with the same key, and an overlay line
    // with none removes what a line before it stored.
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
    // seeds/a.txt gives seeds and a.txt gives the current directory. For /a.txt the result is
    // empty, which still works because ReadFile puts a slash between directory and name.
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    return LoadSeed(text, dir, store, error);
}

std::string GenerateOverlay(long count, double longitude, double latitude) {
    // 1 + 4 + 4 + 4 + 2 bytes, the name being a blank and its closing zero. The value is both the
    // length written into each record and the size reserved for it, so count must not be negative.
    constexpr std::uint32_t kSimplePoiLength = 15;  // type, length, lon, lat, name " "
    std::string out;
    out.reserve(static_cast<std::size_t>(count) * kSimplePoiLength);
    // A fixed start makes the same arguments give the same bytes on every run.
    std::uint32_t state = 12345u;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        // The shift drops the low bits, which repeat after short periods in a generator of this
        // kind. The first state is 3554416254; shifted it is 13884438, the remainder 84369 and the
        // offset -15631, so a centre at longitude 10 puts the first point at 984369, or 9.84369
        // degrees.
        return static_cast<std::int32_t>((state >> 8) % 200001) - 100000;  // +-1 degree
    };
    const auto lon0 = static_cast<std::int32_t>(std::lround(longitude * 100000));
    const auto lat0 = static_cast<std::int32_t>(std::lround(latitude * 100000));
    for (long i = 0; i < count; ++i) {
        out.push_back(2);
        PutLe32(out, kSimplePoiLength);
        // Longitude and latitude draw in separate statements, which fixes the order of the two
        // calls; as arguments of one call their order would be open and the output could differ
        // between compilers.
        PutLe32(out, static_cast<std::uint32_t>(lon0 + next()));
        PutLe32(out, static_cast<std::uint32_t>(lat0 + next()));
        out.push_back(' ');
        out.push_back('\0');
    }
    return out;
}

std::string GenerateBitmap(unsigned long rgb) {
    constexpr int kSide = 16;
    constexpr std::uint32_t kHeader = 54;
    // 16 * 16 * 3 = 768 bytes, which with the header makes a file of 822. Bitmap rows are padded
    // to a multiple of 4 bytes; a row here has 48 and needs no padding, but another kSide may.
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
    for (int i = 0; i < kSide * kSide; ++i) {
        // Bitmaps store blue first, so FF8000 is written as 00 80 FF. With one colour throughout,
        // the order of the rows makes no difference.
        out.push_back(static_cast<char>(rgb & 0xFF));
        out.push_back(static_cast<char>((rgb >> 8) & 0xFF));
        out.push_back(static_cast<char>((rgb >> 16) & 0xFF));
    }
    return out;
}

}  // namespace spotbank
