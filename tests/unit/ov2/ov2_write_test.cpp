// CSV into overlay records: what the records hold when the program reads them back, and every
// kind of bad input named with its line and field.

#include "ov2_write.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "data/overlay_files.h"
#include "data/poi_direction.h"
#include "ov2_records.h"
#include "platform/item_list.h"
#include "support/recording_message_boxes.h"
#include "support/temp_device_root.h"

namespace ks::ov2 {
namespace {

// What one conversion left behind: the bytes in the output and the error, if there was one.
struct Written {
    std::string bytes;
    std::optional<InputError> error;
};

// Converts CSV text through a temporary file. The bytes are read back whether or not an error was
// returned, so a caller that expects success has to look at error first.
Written Write(std::string_view csv) {
    Written w;
    std::FILE* f = std::tmpfile();
    {
        OutBuffer out(f);
        w.error = WriteCsvPois(csv, out);
        EXPECT_TRUE(out.Flush());
    }
    // The position after the last write is the size, taken before rewind resets it.
    w.bytes.resize(static_cast<std::size_t>(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(w.bytes.data(), 1, w.bytes.size(), f), w.bytes.size());
    std::fclose(f);
    return w;
}

// A record as it reads back, in a form that compares as a whole, so that one EXPECT_EQ covers a
// list of them.
struct Read {
    std::uint8_t type;
    std::int32_t lon, lat;
    std::string name;  // Windows-1252
    int direction;
    bool operator==(const Read&) const = default;
};
// Lets a failed comparison print the record. The type is turned into an int because a stream would
// write a uint8_t as a character.
std::ostream& operator<<(std::ostream& o, const Read& r) {
    return o << int{r.type} << " " << r.lon << " " << r.lat << " '" << r.name << "' "
             << r.direction;
}

// Takes written bytes apart again with the record walker, which must reach the end without finding
// damage. The name is what stands before the first zero, searched for within the record's text
// room only; the direction is parsed from that same room.
std::vector<Read> Records(const std::string& bytes) {
    std::vector<Read> records;
    const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    EXPECT_FALSE(WalkRecords(span, [&](const Record& r) {
                     const auto* text = reinterpret_cast<const std::uint8_t*>(r.text);
                     records.push_back({r.type, r.longitude, r.latitude,
                                        std::string(r.text, ::strnlen(r.text, r.textRoom)),
                                        ParseRecordDirection(text, r.textRoom)});
                 }).has_value());
    return records;
}

TEST(Ov2Write, PoisAreWrittenAsSimpleOrDirectedRecords) {
    // The input mixes a byte order mark, both kinds of line end and a last line without one.
    // Numbers are rounded: 9.563083 degrees become 956308 units, 0.000004 becomes 0, and a
    // direction of 359.6 rounds to 360, which is stored as 0. The euro sign exists in Windows-1252
    // as 80, the Chinese character does not and turns into a question mark. A quote in the middle
    // of an unquoted field is an ordinary character.
    const std::string csv =
        "\xEF\xBB\xBFlongitude,latitude,name,direction\r\n"
        "9.563083,47.2035,Speed camera,90\r\n"
        "-0.00001,-90,\"Caf\xC3\xA9, \"\"Zur Post\"\"\",\r\n"
        "180,90,\"two\nlines\",359.6\n"
        "-180,0.000004,\xE2\x82\xAC \xE4\xB8\xAD,0.4\n"
        "1,2,quote\"inside,89.5";
    const Written w = Write(csv);
    ASSERT_FALSE(w.error) << w.error->Text();
    // Type 3 is used where a direction is given and type 2 where the field is empty.
    EXPECT_EQ(Records(w.bytes), (std::vector<Read>{
                                    {3, 956308, 4720350, "Speed camera", 90},
                                    {2, -1, -9000000, "Caf\xE9, \"Zur Post\"", kNoDirection},
                                    {3, 18000000, 9000000, "two\nlines", 0},
                                    {3, -18000000, 0, "\x80 ?", 0},
                                    {3, 100000, 200000, "quote\"inside", 90},
                                }));
    // Without the direction column every POI is a simple record, as the program writes them.
    EXPECT_EQ(Records(Write("longitude,latitude,name\n5.5,-6.25,a\n").bytes),
              (std::vector<Read>{{2, 550000, -625000, "a", kNoDirection}}));
    // A header with no lines after it is valid input and gives an empty file, not an error.
    EXPECT_EQ(Write("longitude,latitude,name\n").bytes, "");
}

// Puts the written file into a device tree and reads it with the program's own overlay reader, so
// that writer and reader are checked against each other and not only against the helper above.
TEST(Ov2Write, TheProgramsReaderTakesEveryPoiAndItsDirection) {
    test::TempDeviceRoot root;
    test::RecordingMessageBoxes boxes;
    const Written w = Write(
        "longitude,latitude,name,direction\n"
        "9.5,47.1,north,0\n"
        "9.6,47.2,unknown,\n"
        "9.7,47.3,west,270\n");
    ASSERT_FALSE(w.error);
    root.Put(u"\\Maps\\Demo\\cams.ov2", w.bytes);
    auto* pois = ItemListCreate<Poi>(kPoiSetShape);
    auto* directions = ItemListCreate<DirectedPoi>(kPoiDirectionsShape);
    // Returns the number of POIs read. The 4 passed here comes back as typeIndex in the directed
    // entries.
    EXPECT_EQ(ReadOverlayPois(u"\\Maps\\Demo", u"cams.ov2", 4, 1, pois, directions), 3);
    ASSERT_EQ(ItemListCount(pois), 3);
    EXPECT_EQ(ItemListAt(pois, 2)->longitude, 970000);
    EXPECT_EQ(ItemListAt(pois, 2)->latitude, 4730000);
    // Two of three: the POI with the empty field has no entry, while a direction of 0 is a real
    // one and keeps its own.
    ASSERT_EQ(ItemListCount(directions), 2);
    EXPECT_EQ(ItemListAt(directions, 0)->degrees, 0);
    EXPECT_EQ(ItemListAt(directions, 0)->longitude, 950000);
    EXPECT_EQ(ItemListAt(directions, 1)->degrees, 270);
    EXPECT_EQ(ItemListAt(directions, 1)->typeIndex, 4);
    ItemListDestroy(pois);
    ItemListDestroy(directions);
}

TEST(Ov2Write, BadInputIsNamedWithItsLineAndField) {
    // The longest name a simple record takes. Beside the direction 5 the limit falls by 12 to
    // 2026, the room that "direction=5" and its zero need.
    const std::string longName(2038, 'n');
    const std::string header = "longitude,latitude,name,direction\n";
    struct Row {
        std::string csv;
        std::string error;
        const char* legend;
    } rows[] = {
        {"", "line 1: header: missing: the input is empty", "no input at all"},
        {"lat,lon,name\n1,2,x\n", "line 1: header: not longitude,latitude,name[,direction]",
         "wrong column names"},
        {"longitude,latitude\n", "line 1: header: not longitude,latitude,name[,direction]",
         "too few columns"},
        {"longitude,latitude,name,direction,speed\n",
         "line 1: header: not longitude,latitude,name[,direction]", "an unknown column"},
        {"\"longitude,latitude,name\n", "line 1: header: a quote that is never closed",
         "a header quote never closed"},
        {header + "1,2,x,3\n1,2,x\n", "line 3: record: 3 fields where the header has 4",
         "a field missing"},
        {header + "1,2,x,3,4\n", "line 2: record: 5 fields where the header has 4",
         "a field too many"},
        {header + "1,2,x,\n\n", "line 3: record: 1 fields where the header has 4", "an empty line"},
        {header + "1,2,\"x\"y,3\n", "line 2: record: text after the closing quote",
         "text after a closing quote"},
        {header + "1,2,\"x,3\n", "line 2: record: a quote that is never closed",
         "a quote never closed"},
        {header + "1,2,\"two\nlines\",3\n1,x,y,\n", "line 4: latitude: \"x\" is not a number",
         "lines inside quotes are counted"},
        {header + "east,2,x,\n", "line 2: longitude: \"east\" is not a number", "a word"},
        {header + ",2,x,\n", "line 2: longitude: empty, where a number belongs", "empty position"},
        {header + " 1,2,x,\n", "line 2: longitude: \" 1\" is not a number", "a leading blank"},
        {header + "1.5.5,2,x,\n", "line 2: longitude: \"1.5.5\" is not a number", "two points"},
        {header + "nan,2,x,\n", "line 2: longitude: \"nan\" is not a number", "not a number"},
        {header + "1,inf,x,\n", "line 2: latitude: \"inf\" is not a number", "infinity"},
        {header + "180.000001,2,x,\n", "line 2: longitude: \"180.000001\" is outside -180 to 180",
         "longitude past 180"},
        {header + "1,-90.5,x,\n", "line 2: latitude: \"-90.5\" is outside -90 to 90",
         "latitude past the pole"},
        {header + "1,2,x,-1\n", "line 2: direction: \"-1\" is outside 0 to 360",
         "negative direction"},
        {header + "1,2,x,360.01\n", "line 2: direction: \"360.01\" is outside 0 to 360",
         "direction past 360"},
        {header + "1,2,x,north\n", "line 2: direction: \"north\" is not a number",
         "direction as a word"},
        {header + std::string("1,2,a\0b,\n", 10),
         "line 2: name: holds a zero byte, which would end it", "a zero byte in the name"},
        {"longitude,latitude,name\n1,2," + longName + "x\n",
         "line 2: name: 2039 bytes in Windows-1252, more than a record holds (2038)",
         "a name too long for a simple record"},
        {header + "1,2," + longName + ",5\n",
         "line 2: name: 2038 bytes in Windows-1252, more than a record holds (2026)",
         "a name too long beside a direction"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.legend);
        const Written w = Write(r.csv);
        // The error is read through the optional on the next line, so a row that is wrongly
        // accepted has to end the test here.
        ASSERT_TRUE(w.error);
        EXPECT_EQ(w.error->Text(), r.error);
    }
    // The other side of the limit: 2038 bytes pass where the row above with 2039 is refused.
    EXPECT_FALSE(Write("longitude,latitude,name\n1,2," + longName + "\n").error)
        << "the longest name fits";
}

}  // namespace
}  // namespace ks::ov2
