// The dump forms are written by hand for speed; the libraries that wrote them before are the
// measure of every byte: the JSON library for numbers and escapes, the XML library for the
// GPX document, printf for the padded text columns.

#include "ov2_formats.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"

namespace ks::ov2 {
namespace {

struct Poi {
    std::int32_t lon = 0, lat = 0;
    std::string name;
    std::uint8_t type = 2;
};

// Records as the file holds them: each name zero-terminated.
std::vector<std::uint8_t> Overlay(const std::vector<Poi>& pois) {
    std::vector<std::uint8_t> bytes;
    for (const Poi& p : pois) {
        const auto length = static_cast<std::uint32_t>(5 + 8 + p.name.size() + 1);
        bytes.push_back(p.type);
        for (std::uint32_t v :
             {length, static_cast<std::uint32_t>(p.lon), static_cast<std::uint32_t>(p.lat)}) {
            for (int i = 0; i < 4; ++i) {
                bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
            }
        }
        bytes.insert(bytes.end(), p.name.begin(), p.name.end());
        bytes.push_back(0);
    }
    return bytes;
}

std::string Dumped(Format format, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::tmpfile();
    {
        OutBuffer out(f);
        EXPECT_FALSE(Dump(format, bytes, out, [](std::size_t) {}).has_value());
        EXPECT_TRUE(out.Flush());
    }
    std::string text(static_cast<std::size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    EXPECT_EQ(std::fread(text.data(), 1, text.size(), f), text.size());
    std::fclose(f);
    return text;
}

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
        EXPECT_EQ(std::string(text, PutJsonDegrees(text, r.units)), LibraryNumber(r.units))
            << r.legend;
    }
    // Every value of a degree and a half around zero, then a stride over the whole range.
    for (std::int64_t v = -150000; v <= 150000; ++v) {
        char text[64];
        const auto units = static_cast<std::int32_t>(v);
        ASSERT_EQ(std::string(text, PutJsonDegrees(text, units)), LibraryNumber(units)) << v;
    }
    for (std::int64_t v = INT_MIN; v <= INT_MAX; v += 4999) {
        char text[64];
        const auto units = static_cast<std::int32_t>(v);
        ASSERT_EQ(std::string(text, PutJsonDegrees(text, units)), LibraryNumber(units)) << v;
    }
}

// Every byte a name can hold, one name per byte, and the characters that need escapes together.
std::vector<Poi> EveryNameByte() {
    std::vector<Poi> pois;
    for (int b = 1; b < 256; ++b) {
        pois.push_back({b * 997, -b * 1009, std::string(1, static_cast<char>(b)), 2});
    }
    pois.push_back({1, 2, "A \"quoted\", <tagged> & \\slashed\\\r\n\t\x01\x1f\x7f\x80\x81\xe9", 3});
    pois.push_back({3, 4, "", 2});
    return pois;
}

TEST(Ov2Json, NamesAreEscapedAsTheJsonLibraryEscapesThem) {
    const auto pois = EveryNameByte();
    std::string expected;
    std::size_t offset = 0;
    for (const Poi& p : pois) {
        nlohmann::ordered_json o;
        o["offset"] = offset;
        o["kind"] = p.type == 2 ? "simple" : "extended";
        o["type"] = p.type;
        o["length"] = 5 + 8 + p.name.size() + 1;
        o["lon"] = p.lon;
        o["lat"] = p.lat;
        o["lon_deg"] = p.lon / 100000.0;
        o["lat_deg"] = p.lat / 100000.0;
        o["name"] = Utf8(p.name);
        expected += (offset == 0 ? "[\n" : ",\n") + o.dump();
        offset += 5 + 8 + p.name.size() + 1;
    }
    expected += "\n]\n";
    EXPECT_EQ(Dumped(Format::kJson, Overlay(pois)), expected);
    EXPECT_EQ(Dumped(Format::kJson, {}), "[]\n");
}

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
    }
    std::ostringstream text;
    doc.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
    return text.str();
}

TEST(Ov2Gpx, TheStreamedDocumentIsTheXmlLibrarysByteForByte) {
    const auto pois = EveryNameByte();
    EXPECT_EQ(Dumped(Format::kGpx, Overlay(pois)), LibraryGpx(pois));
    EXPECT_EQ(Dumped(Format::kGpx, {}), LibraryGpx({})) << "no waypoint: the element closes itself";
}

TEST(Ov2Text, ColumnsArePaddedAsPrintfPadsThem) {
    const std::vector<Poi> pois = {{-18000000, 9000000, "Caf\xe9", 2}, {5, -7, "x", 3}};
    std::string expected = "# offset kind lon lat (1/100000 degree) lon lat (degrees) name\n";
    std::size_t offset = 0;
    for (const Poi& p : pois) {
        char line[256];
        std::snprintf(line, sizeof line, "%10zu %-8s %9d %9d %10s %9s %s\n", offset,
                      p.type == 2 ? "simple" : "extended", p.lon, p.lat, Degrees(p.lon).c_str(),
                      Degrees(p.lat).c_str(), Utf8(p.name).c_str());
        expected += line;
        offset += 5 + 8 + p.name.size() + 1;
    }
    EXPECT_EQ(Dumped(Format::kText, Overlay(pois)), expected);
}

TEST(Ov2Csv, NamesWithSeparatorsOrQuotesAreQuoted) {
    const std::vector<Poi> pois = {
        {1, 2, "plain \xe9", 2}, {3, 4, "a,b", 2}, {5, 6, "say \"hi\"", 2}};
    EXPECT_EQ(Dumped(Format::kCsv, Overlay(pois)),
              "offset,kind,lon,lat,lon_deg,lat_deg,name\n"
              "0,simple,1,2,0.00001,0.00002,plain \xc3\xa9\n"
              "21,simple,3,4,0.00003,0.00004,\"a,b\"\n"
              "38,simple,5,6,0.00005,0.00006,\"say \"\"hi\"\"\"\n");
}

}  // namespace
}  // namespace ks::ov2
