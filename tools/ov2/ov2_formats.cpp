/*
 * Turns the records of an overlay into one of five output forms, each a Writer that is handed
 * records one at a time. The bare, text, CSV and JSON writers print as records arrive, while the
 * GPX writer collects a document in memory and prints it at the end, so Finish has to follow the
 * last Add. MakeWriter picks the writer, and the writers share Degrees and NameUtf8 for
 * coordinates and names. The output stream is borrowed: no writer closes or flushes it.
 */
#include "ov2_formats.h"

#include <cinttypes>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sstream>

#include "platform/text.h"

namespace ks::ov2 {
namespace {

class BareWriter final : public Writer {
  public:
    explicit BareWriter(std::FILE* out) : out_(out) {}
    void Add(const Record& r) override {
        if (IsPoi(r)) {
            std::fprintf(out_, "%" PRId32 " %" PRId32 "\n", r.longitude, r.latitude);
        }
    }

  private:
    std::FILE* out_;
};

class TextWriter final : public Writer {
  public:
    // The heading goes out on construction, so it appears even when no record follows.
    explicit TextWriter(std::FILE* out) : out_(out) {
        std::fputs("# offset kind lon lat (1/100000 degree) lon lat (degrees) name\n", out_);
    }
    void Add(const Record& r) override {
        const std::string kind(KindName(r.type));
        // A record without a position has no name either, since the name lies behind the position;
        // its line ends after the kind.
        if (!r.hasPosition) {
            std::fprintf(out_, "%10" PRIu64 " %s\n", r.offset, kind.c_str());
            return;
        }
        // The degree columns just hold -180.00000 (10 characters) and -90.00000 (9). A longer
        // value widens its column and is not cut.
        std::fprintf(out_, "%10" PRIu64 " %-8s %9" PRId32 " %9" PRId32 " %10s %9s %s\n", r.offset,
                     kind.c_str(), r.longitude, r.latitude, Degrees(r.longitude).c_str(),
                     Degrees(r.latitude).c_str(), NameUtf8(r).c_str());
    }

  private:
    std::FILE* out_;
};

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: Zone "30", N1 becomes "Zone ""30"", N1".
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

class CsvWriter final : public Writer {
  public:
    explicit CsvWriter(std::FILE* out) : out_(out) {
        std::fputs("offset,kind,lon,lat,lon_deg,lat_deg,name\n", out_);
    }
    void Add(const Record& r) override {
        std::fprintf(out_, "%" PRIu64 ",%s,", r.offset, std::string(KindName(r.type)).c_str());
        if (r.hasPosition) {
            std::fprintf(out_, "%" PRId32 ",%" PRId32 ",%s,%s,%s", r.longitude, r.latitude,
                         Degrees(r.longitude).c_str(), Degrees(r.latitude).c_str(),
                         CsvField(NameUtf8(r)).c_str());
        } else {
            // The comma after the kind is already written, so four more leave five empty fields
            // and the row keeps the heading's seven columns.
            std::fputs(",,,,", out_);
        }
        std::fputc('\n', out_);
    }

  private:
    std::FILE* out_;
};

// One object per line inside the array, so that a large file stays readable with head/grep.
class JsonWriter final : public Writer {
  public:
    explicit JsonWriter(std::FILE* out) : out_(out) {}
    void Add(const Record& r) override {
        // The ordered variant keeps keys in the order they are set; the library's plain json type
        // would sort them by name.
        nlohmann::ordered_json o;
        o["offset"] = r.offset;
        o["kind"] = KindName(r.type);
        o["type"] = r.type;
        o["length"] = r.length;
        if (r.hasPosition) {
            o["lon"] = r.longitude;
            o["lat"] = r.latitude;
            // These are JSON numbers and not Degrees text, so trailing zeros vanish: 490000 gives
            // 4.9 here and 4.90000 in CSV.
            o["lon_deg"] = r.longitude / 100000.0;
            o["lat_deg"] = r.latitude / 100000.0;
            o["name"] = NameUtf8(r);
        }
        // The separator goes before each object, because Add cannot know whether another record
        // will follow. The first one opens the array instead.
        std::fprintf(out_, "%s%s", first_ ? "[\n" : ",\n", o.dump().c_str());
        first_ = false;
    }
    // With no records Add never opened the array, so both brackets are written here.
    void Finish() override { std::fputs(first_ ? "[]\n" : "\n]\n", out_); }

  private:
    std::FILE* out_;
    bool first_ = true;
};

class GpxWriter final : public Writer {
  public:
    explicit GpxWriter(std::FILE* out) : out_(out) {
        auto gpx = doc_.append_child("gpx");
        gpx.append_attribute("version") = "1.1";
        gpx.append_attribute("creator") = "kerbsentry-ov2";
        gpx.append_attribute("xmlns") = "http://www.topografix.com/GPX/1/1";
    }
    void Add(const Record& r) override {
        if (!IsPoi(r)) {
            return;
        }
        auto wpt = doc_.child("gpx").append_child("wpt");
        // pugixml copies the text into the document, so the temporary string may go at the end of
        // the statement.
        wpt.append_attribute("lat") = Degrees(r.latitude).c_str();
        wpt.append_attribute("lon") = Degrees(r.longitude).c_str();
        wpt.append_child("name").text() = NameUtf8(r).c_str();
    }
    void Finish() override {
        // pugixml saves to a C++ stream while the output is a FILE, hence the detour through a
        // string.
        std::ostringstream text;
        doc_.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
        std::fputs(text.str().c_str(), out_);
    }

  private:
    std::FILE* out_;
    pugi::xml_document doc_;
};

}  // namespace

// Matches the exact lower-case name; any other text gives nullopt.
std::optional<Format> FormatNamed(std::string_view name) {
    static const std::pair<std::string_view, Format> kFormats[] = {{"bare", Format::kBare},
                                                                   {"text", Format::kText},
                                                                   {"csv", Format::kCsv},
                                                                   {"json", Format::kJson},
                                                                   {"gpx", Format::kGpx}};
    for (const auto& [n, f] : kFormats) {
        if (n == name) {
            return f;
        }
    }
    return std::nullopt;
}

std::unique_ptr<Writer> MakeWriter(Format format, std::FILE* out) {
    // There is no default label, so a compiler can warn when a new Format is not handled. Bare
    // leaves the switch for the return below.
    switch (format) {
        case Format::kText:
            return std::make_unique<TextWriter>(out);
        case Format::kCsv:
            return std::make_unique<CsvWriter>(out);
        case Format::kJson:
            return std::make_unique<JsonWriter>(out);
        case Format::kGpx:
            return std::make_unique<GpxWriter>(out);
        case Format::kBare:
            break;
    }
    return std::make_unique<BareWriter>(out);
}

std::string Degrees(std::int32_t overlayUnits) {
    // Widened to 64 bits because the lowest 32-bit value has no positive counterpart in 32 bits.
    const std::int64_t v = overlayUnits;
    const std::int64_t magnitude = v < 0 ? -v : v;
    char text[32];
    // The sign is printed apart, since the whole part of a small negative value is 0 and would
    // lose it. For -1234567 the parts are 12 and 34567, giving -12.34567; for -50 they are 0 and
    // 50, padded to -0.00050.
    std::snprintf(text, sizeof text, "%s%" PRId64 ".%05" PRId64, v < 0 ? "-" : "",
                  magnitude / 100000, magnitude % 100000);
    return text;
}

std::string NameUtf8(const Record& record) {
    // Goes by way of UTF-16: the byte 0x80, the euro sign in Windows-1252, comes out as the three
    // bytes E2 82 AC.
    return Utf16ToUtf8(Cp1252ToUtf16(record.name));
}

}  // namespace ks::ov2
