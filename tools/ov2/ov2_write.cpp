/*
 * Turns CSV text into a run of binary POI records and stops at the first thing wrong. WriteCsvPois
 * pulls records through one CsvReader: the header fixes the number of fields, and each later
 * record must match it before its fields are read by position. Numbers are checked for form and
 * range and the name is converted to Windows-1252 before a record goes to the output buffer, so a
 * faulty record leaves no bytes of its own, while those before it stay. Helpers pass a failure up
 * as a reason, to which WriteCsvPois adds line and field.
 */
#include "ov2_write.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "data/overlay_files.h"
#include "data/poi_direction.h"
#include "platform/byte_order.h"
#include "platform/text.h"

namespace ks::ov2 {
namespace {

// WriteCsvPois reads the fields by these same positions, 0 to 3, so a change of order here must be
// made there too.
constexpr std::string_view kColumns[] = {"longitude", "latitude", "name", "direction"};
constexpr std::size_t kRequiredColumns = 3;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr double kUnitsPerDegree = 100000.0;

// The fields of one CSV record (RFC 4180: a field in quotes may hold separators, line ends and
// doubled quotes; CRLF or LF ends a record), read from at onwards. The strings are reused from
// record to record, so that a long input allocates only for its longest fields.
class CsvReader {
  public:
    explicit CsvReader(std::string_view text) : text_(text) {
        // A mark left in place would become part of the first field, and the header would no
        // longer compare equal to longitude. An input of nothing but the mark is at its end at
        // once and counts as empty.
        if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
            at_ = kByteOrderMark.size();
        }
    }
    bool AtEnd() const { return at_ >= text_.size(); }
    std::size_t Line() const { return line_; }
    std::size_t Count() const { return count_; }
    const std::string& Field(std::size_t i) const { return fields_[i]; }

    // Reads the next record; false with the reason when its quotes are wrong.
    bool Next(std::string& reason) {
        line_ = nextLine_;
        count_ = 0;
        for (;;) {
            // fields_ never shrinks, so entries from count_ on hold text of earlier records: check
            // Count before using Field. The reference below is taken after the growth, which may
            // move the strings.
            if (count_ == fields_.size()) {
                fields_.emplace_back();
            }
            std::string& field = fields_[count_++];
            field.clear();
            if (at_ < text_.size() && text_[at_] == '"') {
                if (!Quoted(field, reason)) {
                    return false;
                }
            } else {
                Plain(field);
            }
            if (at_ >= text_.size()) {
                return true;
            }
            const char separator = text_[at_];
            if (separator == ',') {
                // The loop goes round again even when nothing follows the comma, so 1,2, at the
                // end of the text has three fields, the last one empty.
                ++at_;
                continue;
            }
            // Plain has already stepped over a CR that ends its field, so a CR here follows a
            // closing quote. Testing for the end of the text first keeps the look at at_ + 1 below
            // within it.
            if (separator == '\r' && at_ + 1 == text_.size()) {
                ++at_;
                return true;
            }
            if (separator == '\r' && text_[at_ + 1] == '\n') {
                ++at_;
            }
            if (text_[at_] == '\n') {
                ++at_;
                ++nextLine_;
                return true;
            }
            reason = "text after the closing quote";
            return false;
        }
    }

  private:
    // Up to the next separator or line end (a CR before the LF is not part of the field).
    void Plain(std::string& field) {
        std::size_t end = text_.find_first_of(",\n", at_);
        if (end == std::string_view::npos) {
            end = text_.size();
        }
        std::size_t stop = end;
        if (stop > at_ && text_[stop - 1] == '\r' && (end == text_.size() || text_[end] == '\n')) {
            --stop;
        }
        field.assign(text_.substr(at_, stop - at_));
        at_ = end;
    }
    bool Quoted(std::string& field, std::string& reason) {
        ++at_;
        for (;;) {
            const std::size_t quote = text_.find('"', at_);
            if (quote == std::string_view::npos) {
                reason = "a quote that is never closed";
                return false;
            }
            const std::string_view part = text_.substr(at_, quote - at_);
            nextLine_ += static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n'));
            field.append(part);
            at_ = quote + 1;
            // Two quotes in a row stand for one and the field goes on; a single one closes it. "a
            // ""b""" gives a "b" in three rounds.
            if (at_ < text_.size() && text_[at_] == '"') {
                field.push_back('"');
                ++at_;
                continue;
            }
            return true;
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
    std::size_t nextLine_ = 1;
    std::size_t count_ = 0;
    std::vector<std::string> fields_;
};

// The field as it may be shown in a message: printable ASCII, cut short.
std::string Shown(const std::string& text) {
    constexpr std::size_t kShownChars = 24;
    std::string shown = "\"";
    for (std::size_t i = 0; i < text.size() && i < kShownChars; ++i) {
        const char c = text[i];
        shown += c >= ' ' && c <= '~' ? c : '?';
    }
    return shown + (text.size() > kShownChars ? "...\"" : "\"");
}

// A decimal number inside [low, high], or the reason it is none.
bool Number(const std::string& text, double low, double high, double& value, std::string& reason) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that does not fit, so 12x is caught by stop != end.
    // It does accept inf and nan, and a nan would pass both range comparisons below.
    if (text.empty() || error != std::errc{} || stop != end || !std::isfinite(value)) {
        reason = text.empty() ? "empty, where a number belongs" : Shown(text) + " is not a number";
        return false;
    }
    if (value < low || value > high) {
        char range[64];
        std::snprintf(range, sizeof range, " is outside %g to %g", low, high);
        reason = Shown(text) + range;
        return false;
    }
    return true;
}

char* PutLe32At(char* p, std::uint32_t v) {
    PutLe32(reinterpret_cast<std::uint8_t*>(p), v);
    return p + 4;
}

}  // namespace

std::string InputError::Text() const {
    return "line " + std::to_string(line) + ": " + field + ": " + reason;
}

std::optional<InputError> WriteCsvPois(std::string_view csv, OutBuffer& out) {
    CsvReader reader(csv);
    std::string reason;
    if (reader.AtEnd()) {
        return InputError{1, "header", "missing: the input is empty"};
    }
    if (!reader.Next(reason)) {
        return InputError{reader.Line(), "header", reason};
    }
    const std::size_t columns = reader.Count();
    bool header = columns == kRequiredColumns || columns == kRequiredColumns + 1;
    for (std::size_t i = 0; header && i < columns; ++i) {
        header = reader.Field(i) == kColumns[i];
    }
    if (!header) {
        return InputError{reader.Line(), "header", "not longitude,latitude,name[,direction]"};
    }
    const bool directions = columns > kRequiredColumns;
    std::string name;
    while (!reader.AtEnd()) {
        if (!reader.Next(reason)) {
            return InputError{reader.Line(), "record", reason};
        }
        const std::size_t line = reader.Line();
        // A blank line is a record of one empty field and so fails here. The Field calls below
        // rely on this check.
        if (reader.Count() != columns) {
            return InputError{line, "record",
                              std::to_string(reader.Count()) + " fields where the header has " +
                                  std::to_string(columns)};
        }
        double longitude = 0;
        double latitude = 0;
        if (!Number(reader.Field(0), -180, 180, longitude, reason)) {
            return InputError{line, "longitude", reason};
        }
        if (!Number(reader.Field(1), -90, 90, latitude, reason)) {
            return InputError{line, "latitude", reason};
        }
        int degrees = kNoDirection;
        if (directions && !reader.Field(3).empty()) {
            double direction = 0;
            if (!Number(reader.Field(3), 0, 360, direction, reason)) {
                return InputError{line, "direction", reason};
            }
            degrees = static_cast<int>(std::lround(direction));  // 360 is written as 0
        }
        name = Utf16ToCp1252(Utf8ToUtf16(reader.Field(2)));
        if (name.find('\0') != std::string::npos) {
            return InputError{line, "name", "holds a zero byte, which would end it"};
        }
        char further[kDirectionDataBytes];
        const std::size_t furtherBytes =
            degrees == kNoDirection ? 0 : FormatDirectionData(degrees, further);
        // Two coordinates of 4 bytes, the name, its closing zero and the direction data: a 6-byte
        // name without direction makes 8 + 6 + 1 = 15. The writes below do not check space again,
        // so this test must come first.
        const std::size_t body = 8 + name.size() + 1 + furtherBytes;
        if (body > kMaxRecordBodyBytes) {
            return InputError{line, "name",
                              std::to_string(name.size()) +
                                  " bytes in Windows-1252, more than a record holds (" +
                                  std::to_string(kMaxRecordBodyBytes - 9 - furtherBytes) + ")"};
        }
        char* p = out.Room();
        *p++ = static_cast<char>(furtherBytes == 0 ? kSimplePoiRecord : kExtendedPoiRecord);
        p = PutLe32At(p, static_cast<std::uint32_t>(kRecordHeaderBytes + body));
        // Rounding matters because the product may fall just short of a whole number. A negative
        // value wraps to its two's complement form: -0.00001 degrees becomes -1, stored as FF FF
        // FF FF.
        p = PutLe32At(p, static_cast<std::uint32_t>(std::lround(longitude * kUnitsPerDegree)));
        p = PutLe32At(p, static_cast<std::uint32_t>(std::lround(latitude * kUnitsPerDegree)));
        std::memcpy(p, name.data(), name.size());
        p += name.size();
        *p++ = '\0';
        std::memcpy(p, further, furtherBytes);
        out.Commit(p + furtherBytes);
    }
    return std::nullopt;
}

}  // namespace ks::ov2
