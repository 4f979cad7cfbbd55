// The dump forms are written by hand for speed; the libraries that wrote them before are the
// measure of every byte: the JSON library for numbers and escapes, the XML library for the
// GPX document, printf for the padded text columns.

#include "ov2_formats.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"

namespace ks::ov2 {
namespace {

// One record to build, together with what is expected of it. Overlay turns the other five fields
// into bytes; direction is not written at all and feeds only the expected text, so a new case must
// keep it in step with further.
struct Poi {
    std::int32_t lon = 0, lat = 0;
    std::string name;
    std::uint8_t type = 2;
    std::string further = {};  // after the name's zero
    // Minus one stands for no direction, which the forms show in their own ways: null in JSON, a
    // dash in text, an empty column in CSV, no third column in the bare form and no extensions
    // element in GPX.
    int direction = -1;        // what the further data says
};

// Records as the file holds them: each name zero-terminated.
std::vector<std::uint8_t> Overlay(const std::vector<Poi>& pois) {
    std::vector<std::uint8_t> bytes;
    for (const Poi& p : pois) {
        // The length counts the whole record: 5 for the type byte and the length itself, 8 for the
        // two coordinates, then the name, its zero and the further data. A name of seven bytes
        // with nothing after it gives 5 + 8 + 7 + 1 = 21, which is also the distance to the next
        // record.
        const auto length =
            static_cast<std::uint32_t>(5 + 8 + p.name.size() + 1 + p.further.size());
        bytes.push_back(p.type);
        for (std::uint32_t v :
             {length, static_cast<std::uint32_t>(p.lon), static_cast<std::uint32_t>(p.lat)}) {
            for (int i = 0; i < 4; ++i) {
                // Lowest byte first, whatever the byte order of the host. A negative coordinate
                // goes through its unsigned form, so -1 becomes four bytes of 0xFF.
                bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
            }
        }
        bytes.insert(bytes.end(), p.name.begin(), p.name.end());
        bytes.push_back(0);
        bytes.insert(bytes.end(), p.further.begin(), p.further.end());
    }
    return bytes;
}

// Runs one dump into a temporary file and returns what was written. Without a damage pointer the
// input must be sound, and damage found fails the test; with one, the result is handed to the
// caller to judge. The offsets given to the callback must rise strictly, the first of them above
// zero.
std::string Dumped(Format format, const std::vector<std::uint8_t>& bytes,
                   const Sharing& sharing = {}, std::optional<Damage>* damage = nullptr) {
    std::FILE* f = std::tmpfile();
    {
        OutBuffer out(f);
        std::size_t passed = 0;
        auto found = Dump(
            format, bytes, out,
            [&](std::size_t offset) {
                EXPECT_GT(offset, passed);
                passed = offset;
            },
            sharing);
        if (damage != nullptr) {
            *damage = found;
        } else {
            EXPECT_FALSE(found.has_value());
        }
        EXPECT_TRUE(out.Flush());
    }
    // The stream stands at the end of the written text, so its position is the length; it has to
    // be taken before rewind sets it back to zero.
    std::string text(static_cast<std::size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    EXPECT_EQ(std::fread(text.data(), 1, text.size(), f), text.size());
    std::fclose(f);
    return text;
}

// Records hold names in Windows-1252 and the dumps hold UTF-8, so expected names pass through
// here: the byte E9 becomes C3 A9.
std::string Utf8(const std::string& cp1252) {
    return Utf16ToUtf8(Cp1252ToUtf16(cp1252));
}

std::string LibraryNumber(std::int32_t units) {
    return nlohmann::json(units / 100000.0).dump();
}

TEST(Ov2Json, DegreesAreWrittenAsTheJsonLibraryWritesThem) {
    struct Row {
        std::int32_t units;
        const char* legend;
    } rows[] = {
        {0, "zero"},
        {1, "the smallest step, in exponent form"},
        {-9, "below 1e-4, negative"},
        {10, "1e-4 itself"},
        {99999, "just under a degree"},
        {100000, "a whole degree"},
        {-18000000, "a whole number of degrees, negative"},
        {12703857, "where the library's digits run to seventeen"},
        {-13139161, "seventeen digits, negative"},
        {INT_MAX, "the largest file value"},
        {INT_MIN, "the smallest file value"},
    };
    for (const Row& r : rows) {
        char text[64];
        // The call fills the buffer and its result marks where the string ends, so the text needs
        // no closing zero.
        EXPECT_EQ(std::string(text, PutJsonDegrees(text, r.units)), LibraryNumber(r.units))
            << r.legend;
    }
    // Every value of a degree and a half around zero, then a stride over the whole range.
    for (std::int64_t v = -150000; v <= 150000; ++v) {
        char text[64];
        const auto units = static_cast<std::int32_t>(v);
        // ASSERT leaves the test at the first mismatch, where EXPECT could report some 300,000 of
        // them.
        ASSERT_EQ(std::string(text, PutJsonDegrees(text, units)), LibraryNumber(units)) << v;
    }
    // The counter has 64 bits because the last step goes past INT_MAX, which a 32-bit one could
    // not hold. 4999 shares no factor with 100000, so the stride passes through all the five-digit
    // fractions.
    for (std::int64_t v = INT_MIN; v <= INT_MAX; v += 4999) {
        char text[64];
        const auto units = static_cast<std::int32_t>(v);
        ASSERT_EQ(std::string(text, PutJsonDegrees(text, units)), LibraryNumber(units)) << v;
    }
}

// Integers and degrees against printf: every value up to two million and around zero, each power
// of ten and its neighbours (where the digit count changes), then a stride over the whole range.
TEST(Ov2Numbers, IntegersAndDegreesAreWrittenAsPrintfWritesThem) {
    std::vector<std::int64_t> values;
    for (std::int64_t v = -2000000; v <= 2000000; ++v) {
        values.push_back(v);
    }
    // The powers run on to ten digits, past the 32-bit range, to try the integer writer there; the
    // degree check below leaves those values out.
    for (std::int64_t power = 10; power <= 10000000000; power *= 10) {
        for (std::int64_t v : {power - 1, power, power + 1}) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    for (std::int64_t v = INT_MIN; v <= INT_MAX; v += 9973) {
        values.push_back(v);
    }
    values.push_back(INT_MIN);
    // The stride starts at INT_MIN but its last step stops 5088 short of INT_MAX, so the upper end
    // is added by hand.
    values.push_back(INT_MAX);
    for (std::int64_t v : values) {
        char text[64];
        char expected[64];
        std::snprintf(expected, sizeof expected, "%lld", static_cast<long long>(v));
        ASSERT_EQ(std::string(text, PutSigned(text, v)), expected);
        if (v >= INT_MIN && v <= INT_MAX) {
            // Negated in 64 bits, INT_MIN becomes 2147483648; in 32 bits that value would
            // overflow.
            const auto magnitude = static_cast<unsigned long long>(v < 0 ? -v : v);
            // The sign is printed apart from the number because whole degrees can be zero: -5
            // divides into 0 and 5 and must come out as -0.00005.
            std::snprintf(expected, sizeof expected, "%s%llu.%05llu", v < 0 ? "-" : "",
                          magnitude / 100000, magnitude % 100000);
            ASSERT_EQ(std::string(text, PutDegrees(text, static_cast<std::int32_t>(v))), expected);
        }
    }
    char text[64];
    // The largest 64-bit value, with twenty digits.
    EXPECT_EQ(std::string(text, PutUnsigned(text, 18446744073709551615ULL)),
              "18446744073709551615");
}

// Every byte a name can hold, one name per byte, and the characters that need escapes together.
std::vector<Poi> EveryNameByte() {
    std::vector<Poi> pois;
    // Zero is left out because it would end the name.
    for (int b = 1; b < 256; ++b) {
        pois.push_back({b * 997, -b * 1009, std::string(1, static_cast<char>(b)), 2});
    }
    pois.push_back({1, 2, "A \"quoted\", <tagged> & \\slashed\\\r\n\t\x01\x1f\x7f\x80\x81\xe9", 3});
    pois.push_back({3, 4, "", 2});
    // A byte that needs a look at every place of the eight that are read at once, and names that
    // end at each place.
    for (char special : std::string("\"\\<>&,\x01\t\x7f\x80\xe9", 11)) {
        // Places 0 to 16 take the byte through two groups of eight and into a third. Letters
        // follow it in each name, so the scan also has to go on correctly after the special byte.
        for (int at = 0; at < 17; ++at) {
            pois.push_back({at, special,
                            std::string("abcdefghijklmnopq").substr(0, at) + special + "rstuvwxyz",
                            3});
        }
    }
    for (int length = 0; length < 20; ++length) {
        pois.push_back({length, length, std::string(length, 'n'), 2});
    }
    return pois;
}

// Extended records with a direction, with further data that is none, and a simple record whose
// bytes after the name look like one (the program reads directions from extended records only).
std::vector<Poi> Directions() {
    using namespace std::string_literals;
    // The s suffix keeps the closing zero in the string: "direction=90\0"s has 13 bytes, where a
    // plain literal would be cut at the zero. The number in further and the last field must agree,
    // except in the last three rows, where -1 says that no direction may be read.
    return {
        {956308, 4720350, "Schaan", 3, "direction=90\0"s, 90},
        {1, 2, "north", 3, "direction=0\0"s, 0},
        {-3, -4, "a <b>", 3, "direction=359\0"s, 359},
        {5, 6, "leading zero", 3, "direction=090\0"s, -1},
        {7, 8, "other data", 3, "phone=123\0"s, -1},
        {9, 10, "simple", 2, "direction=45\0"s, -1},
    };
}

TEST(Ov2Json, NamesAreEscapedAsTheJsonLibraryEscapesThem) {
    auto pois = EveryNameByte();
    for (const Poi& p : Directions()) {
        pois.push_back(p);
    }
    std::string expected;
    std::size_t offset = 0;
    for (const Poi& p : pois) {
        // The ordered variant keeps the keys in the order they are set here; the plain one would
        // sort them by name and the bytes would differ.
        nlohmann::ordered_json o;
        o["offset"] = offset;
        o["kind"] = p.type == 2 ? "simple" : "extended";
        o["type"] = p.type;
        o["length"] = 5 + 8 + p.name.size() + 1 + p.further.size();
        o["lon"] = p.lon;
        o["lat"] = p.lat;
        o["lon_deg"] = p.lon / 100000.0;
        o["lat_deg"] = p.lat / 100000.0;
        o["name"] = Utf8(p.name);
        o["direction"] =
            p.direction < 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(p.direction);
        // Offset zero marks the first record, which opens the array; later ones are preceded by a
        // comma and a line break, so the last has no comma after it.
        expected += (offset == 0 ? "[\n" : ",\n") + o.dump();
        offset += 5 + 8 + p.name.size() + 1 + p.further.size();
    }
    expected += "\n]\n";
    EXPECT_EQ(Dumped(Format::kJson, Overlay(pois)), expected);
    EXPECT_EQ(Dumped(Format::kJson, {}), "[]\n");
}

// Builds the same waypoints as a document tree and lets the library lay it out, with two blanks
// for each level.
std::string LibraryGpx(const std::vector<Poi>& pois) {
    pugi::xml_document doc;
    auto gpx = doc.append_child("gpx");
    gpx.append_attribute("version") = "1.1";
    gpx.append_attribute("creator") = "kerbsentry-ov2";
    gpx.append_attribute("xmlns") = "http://www.topografix.com/GPX/1/1";
    for (const Poi& p : pois) {
        auto wpt = gpx.append_child("wpt");
        wpt.append_attribute("lat") = Degrees(p.lat).c_str();
        wpt.append_attribute("lon") = Degrees(p.lon).c_str();
        wpt.append_child("name").text() = Utf8(p.name).c_str();
        if (p.direction >= 0) {
            auto direction = wpt.append_child("extensions").append_child("kerbsentry:direction");
            // The prefix is declared on the direction element itself and not on the root, so a
            // document without directions does not mention it.
            direction.append_attribute("xmlns:kerbsentry") =
                std::string(kDirectionNamespace).c_str();
            direction.text() = p.direction;
        }
    }
    std::ostringstream text;
    doc.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
    return text.str();
}

TEST(Ov2Gpx, TheStreamedDocumentIsTheXmlLibrarysByteForByte) {
    auto pois = EveryNameByte();
    for (const Poi& p : Directions()) {
        pois.push_back(p);
    }
    EXPECT_EQ(Dumped(Format::kGpx, Overlay(pois)), LibraryGpx(pois));
    EXPECT_EQ(Dumped(Format::kGpx, {}), LibraryGpx({})) << "no waypoint: the element closes itself";
}

TEST(Ov2Text, ColumnsArePaddedAsPrintfPadsThem) {
    // The first record fills its columns to the edge: -18000000 takes all nine characters of its
    // field and -180.00000 all ten.
    std::vector<Poi> pois = {{-18000000, 9000000, "Caf\xe9", 2}, {5, -7, "x", 3}};
    for (const Poi& p : Directions()) {
        pois.push_back(p);
    }
    std::string expected = "# offset kind lon lat (1/100000 degree) lon lat (degrees) dir name\n";
    std::size_t offset = 0;
    for (const Poi& p : pois) {
        char line[256];
        // The name comes last and has no width, so the bytes of a multi-byte character cannot
        // upset the padding.
        std::snprintf(line, sizeof line, "%10zu %-8s %9d %9d %10s %9s %3s %s\n", offset,
                      p.type == 2 ? "simple" : "extended", p.lon, p.lat, Degrees(p.lon).c_str(),
                      Degrees(p.lat).c_str(),
                      p.direction < 0 ? "-" : std::to_string(p.direction).c_str(),
                      Utf8(p.name).c_str());
        expected += line;
        offset += 5 + 8 + p.name.size() + 1 + p.further.size();
    }
    EXPECT_EQ(Dumped(Format::kText, Overlay(pois)), expected);
}

// A name is quoted only when it holds a comma or a quote, and a quote inside is doubled. The line
// of a record without direction still ends in the comma before the empty column.
TEST(Ov2Csv, NamesWithSeparatorsOrQuotesAreQuoted) {
    const std::vector<Poi> pois = {
        {1, 2, "plain \xe9", 2}, {3, 4, "a,b", 2}, {5, 6, "say \"hi\"", 2}};
    EXPECT_EQ(Dumped(Format::kCsv, Overlay(pois)),
              "offset,kind,lon,lat,lon_deg,lat_deg,name,direction\n"
              "0,simple,1,2,0.00001,0.00002,plain \xc3\xa9,\n"
              "21,simple,3,4,0.00003,0.00004,\"a,b\",\n"
              "38,simple,5,6,0.00005,0.00006,\"say \"\"hi\"\"\",\n");
}

// Runs of a few records each, formed on three threads, against the whole file in one run: the
// same bytes in every form, also when the file ends in damage or holds no record at all.
TEST(Ov2Dump, RunsOnThreadsWriteWhatOneRunWrites) {
    auto pois = EveryNameByte();
    for (const Poi& p : Directions()) {
        pois.push_back(p);
    }
    const std::vector<std::uint8_t> whole = Overlay(pois);
    std::vector<std::uint8_t> damaged = whole;
    // A record head that gives type 9 and length 15, after which the file ends.
    damaged.insert(damaged.end(), {9, 15, 0, 0, 0});
    // A record with a one-byte name takes 15 bytes, so 100 bytes span just six of them and the
    // input is cut in many places.
    const Sharing threads{.threads = 3, .chunkBytes = 100, .minBytes = 0};
    for (Format format : {Format::kBare, Format::kText, Format::kCsv, Format::kJson}) {
        SCOPED_TRACE(static_cast<int>(format));
        EXPECT_EQ(Dumped(format, whole, threads), Dumped(format, whole));
        EXPECT_EQ(Dumped(format, {}, threads), Dumped(format, {}));
        std::optional<Damage> one, shared;
        // The text written before the damage counts too: both ways must stop after the same
        // record.
        const std::string text = Dumped(format, damaged, {}, &one);
        EXPECT_EQ(Dumped(format, damaged, threads, &shared), text);
        ASSERT_TRUE(one && shared);
        // Damage is reported at the start of the bad record, which is where the sound bytes end.
        EXPECT_EQ(shared->offset, whole.size());
        EXPECT_EQ(shared->reason, one->reason);
    }
}

TEST(Ov2Dump, DirectionsInTheBareAndCsvForms) {
    std::vector<Poi> pois = Directions();
    std::vector<std::uint8_t> bytes = Overlay(pois);
    // A record of type 1 whose length, 21, covers exactly these bytes. It has no position to show,
    // so the bare form gives it no line, while CSV keeps its offset and kind and leaves the rest
    // empty.
    const std::vector<std::uint8_t> skipper = {1, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                               0, 0,  0, 0, 0, 0, 0, 0, 0, 0};
    bytes.insert(bytes.end(), skipper.begin(), skipper.end());
    EXPECT_EQ(Dumped(Format::kBare, bytes), "956308 4720350 90\n1 2 0\n-3 -4 359\n5 6\n7 8\n9 10\n")
        << "a third column only where a record carries a direction";
    EXPECT_EQ(Dumped(Format::kCsv, bytes),
              "offset,kind,lon,lat,lon_deg,lat_deg,name,direction\n"
              "0,extended,956308,4720350,9.56308,47.20350,Schaan,90\n"
              "33,extended,1,2,0.00001,0.00002,north,0\n"
              "64,extended,-3,-4,-0.00003,-0.00004,a <b>,359\n"
              "97,extended,5,6,0.00005,0.00006,leading zero,\n"
              "137,extended,7,8,0.00007,0.00008,other data,\n"
              "171,simple,9,10,0.00009,0.00010,simple,\n"
              "204,skipper,,,,,,\n");
}

}  // namespace
}  // namespace ks::ov2
