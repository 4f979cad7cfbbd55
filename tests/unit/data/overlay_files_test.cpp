/*
 * Checks reading, extending and rewriting overlay files, which are plain sequences of typed
 * records. Small builders put the bytes together, a temporary device root holds the file, and the
 * results are compared as lists of positions or byte for byte. Reading keeps what it has found
 * before damage, while appending and deleting either succeed completely or leave the old file as
 * it was; the fault-injecting file system tests that by failing writes, renames and opens. The
 * last group compares the positions with those decoded by gpsbabel and is skipped where that tool
 * is not installed.
 */
#include "data/overlay_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/buffered_reader.h"
#include "platform/device_fs.h"
#include "support/fault_injecting_fs.h"
#include "support/recording_message_boxes.h"
#include "support/temp_device_root.h"

namespace ks {
namespace {

constexpr std::u16string_view kMap = u"\\TomTom\\Maps\\Demo\\";

// Builders of overlay bytes.
std::string U32(std::uint32_t v) {
    // Lowest byte first, whatever the host's own order: 2052, which is 0x804, becomes 04 08 00 00.
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}
// A record is one type byte, a four-byte length, longitude, latitude and a name closed by a zero.
// The length counts the whole record including its five header bytes: with the name "x" the body
// has 10 bytes and the field says 15.
std::string Rec(std::uint8_t type, std::int32_t lon, std::int32_t lat, std::string name = "x") {
    std::string body = U32(static_cast<std::uint32_t>(lon)) + U32(static_cast<std::uint32_t>(lat)) +
                       name + std::string(1, '\0');
    return std::string(1, static_cast<char>(type)) +
           U32(static_cast<std::uint32_t>(5 + body.size())) + body;
}
// Makes a record whose body fits any given length field, so limits can be tried exactly. Length 15
// gives the position and two filler bytes; length 12 leaves seven bytes, one too few for a
// position; below 5 there is no body at all.
std::string RecOfLength(std::uint8_t type, std::uint32_t length, std::int32_t lon = 7,
                        std::int32_t lat = 8) {
    std::string body = U32(static_cast<std::uint32_t>(lon)) + U32(static_cast<std::uint32_t>(lat));
    body.resize(length >= 5 ? length - 5 : 0, 'n');
    return std::string(1, static_cast<char>(type)) + U32(length) + body;
}
// The body is 16 bytes whatever the length field says, 21 with the header. A wrong value in the
// field therefore shows whether the reader relies on it.
std::string Skipper(std::uint32_t lengthField = 21) {
    return std::string(1, '\1') + U32(lengthField) + U32(100) + U32(200) + U32(300) + U32(400);
}

// Longitude comes first here and in the records, but gpsbabel's table has latitude first.
struct Pos {
    std::int32_t lon, lat;
    bool operator==(const Pos&) const = default;
};
// Lets the test library print positions in a failed comparison instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Pos& p) {
    return os << p.lon << ' ' << p.lat;
}

// The start index leaves out items that were in the list before the file was read.
std::vector<Pos> Positions(const ItemList<Poi>* list, int from = 0) {
    std::vector<Pos> out;
    for (int i = from; i < ItemListCount(list); ++i) {
        out.push_back({ItemListAt(list, i)->longitude, ItemListAt(list, i)->latitude});
    }
    return out;
}

// Owns the list and frees it even when an ASSERT leaves the test early. It must not be copied,
// because both copies would free the same list.
struct PoiList {
    PoiList() : list(ItemListCreate<Poi>(kPoiSetShape)) {}
    ~PoiList() { ItemListDestroy(list); }
    ItemList<Poi>* list;
};

TEST(OverlayFiles, ReadsPoisAndStopsAtDamage) {
    std::string tenPois;
    for (int i = 0; i < 10; ++i)
        tenPois += Rec(2, i, -i);
    std::vector<Pos> tenPositions;
    for (int i = 0; i < 10; ++i)
        tenPositions.push_back({i, -i});

    struct Case {
        const char* legend;
        std::string bytes;
        std::vector<Pos> pois;
        bool damaged;
    };
    // Two kinds of ending are kept apart. An undefined type or a length outside 5 to 2052 is
    // damage and brings a message box; a file that just stops in the middle of a record ends
    // quietly. The POIs read before that point stay in either case.
    const Case cases[] = {
        {"empty file", "", {}, false},
        {"only skipper and deleted records", Skipper() + Rec(0, 1, 2) + Skipper(0), {}, false},
        {"type 3 reads like type 2",
         Rec(2, 5, 6) + Rec(3, 5, 6, "extended\0data"),
         {{5, 6}, {5, 6}},
         false},
        {"negative and extreme coordinates",
         Rec(2, -18000000, -9000000) + Rec(2, INT32_MIN, INT32_MAX),
         {{-18000000, -9000000}, {INT32_MIN, INT32_MAX}},
         false},
        {"undefined type after ten POIs", tenPois + RecOfLength(4, 15) + Rec(2, 99, 99),
         tenPositions, true},
        {"length 2052 is accepted", RecOfLength(2, 2052) + Rec(2, 1, 1), {{7, 8}, {1, 1}}, false},
        {"length 2053 is damage", Rec(2, 1, 1) + RecOfLength(2, 2053), {{1, 1}}, true},
        {"length 4 is damage", Rec(2, 1, 1) + RecOfLength(0, 4), {{1, 1}}, true},
        {"length 0 is damage", RecOfLength(3, 0), {}, true},
        {"record cut in its body", Rec(2, 1, 1) + Rec(2, 2, 2).substr(0, 9), {{1, 1}}, false},
        {"skipper cut short", Rec(2, 1, 1) + Skipper().substr(0, 12), {{1, 1}}, false},
        {"fragment shorter than a header", Rec(2, 1, 1) + "\2\17", {{1, 1}}, false},
        {"POI records too short for a position are skipped",
         RecOfLength(2, 12) + RecOfLength(3, 5) + Rec(2, 3, 4),
         {{3, 4}},
         false},
        {"skipper length field is ignored", Skipper(9999) + Rec(2, 3, 4), {{3, 4}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        test::TempDeviceRoot root;
        test::RecordingMessageBoxes boxes;
        root.Put(std::u16string(kMap) + u"Cams.ov2", c.bytes);
        // Only damaged files may bring a box, so it is announced for those cases alone.
        if (c.damaged)
            boxes.Expect();
        PoiList pois;
        ItemListAppend(pois.list, Poi{42, 42, 0, 0});  // the loader appends to what is there
        // The folder is passed in lower case and without its last backslash, unlike the path the
        // file was stored under. Both forms have to lead to the same file.
        int count = ReadOverlayPois(u"\\tomtom\\maps\\demo", u"Cams.ov2", 3, 1, pois.list);
        // The result is the length of the whole list, not the number of POIs added, hence one more
        // for the item put in beforehand.
        EXPECT_EQ(count, static_cast<int>(c.pois.size()) + 1);
        EXPECT_EQ(Positions(pois.list, 1), c.pois);
        for (int i = 1; i < ItemListCount(pois.list); ++i) {
            EXPECT_EQ(ItemListAt(pois.list, i)->typeIndex, 3);
            EXPECT_EQ(ItemListAt(pois.list, i)->detect, 1);
        }
        if (c.damaged) {
            auto shown = boxes.Take();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, u"Overlay 'Cams.ov2' contains data Kerbsentry can not handle");
            EXPECT_EQ(shown[0].caption, u"Error");
            EXPECT_EQ(shown[0].flags, unsigned{kMbOk | kMbIconWarning});
        }
    }
}

TEST(OverlayFiles, MissingOverlayGivesMinusOneAndLeavesTheList) {
    test::TempDeviceRoot root;
    test::RecordingMessageBoxes boxes;
    PoiList pois;
    ItemListAppend(pois.list, Poi{1, 2, 0, 0});
    // -1 is kept for a missing file. An overlay that exists but holds no POI gives the list's
    // unchanged count instead.
    EXPECT_EQ(ReadOverlayPois(kMap, u"None.ov2", 0, 1, pois.list), -1);
    EXPECT_EQ(ItemListCount(pois.list), 1);
}

TEST(OverlayFiles, RecordsAcrossBufferBoundariesAreReadWhole) {
    // Records of every body size from 8 to 2047 bytes, so that headers and bodies straddle the
    // loader's buffer at many offsets.
    test::TempDeviceRoot root;
    test::RecordingMessageBoxes boxes;
    std::string bytes;
    std::vector<Pos> expected;
    for (std::int32_t round = 0; bytes.size() <= 10 * kOverlayLoadBytes; ++round) {
        // Round 0 takes the lengths 13, 20, 27 and so on, round 1 takes 14, 21, 28. It needs seven
        // rounds to go through every length up to 2052.
        for (std::uint32_t length = 13 + round % 7; length <= 2052; length += 7) {
            // Each record gets a value of its own, since lengths stay below 10000: length 15 in
            // round 2 gives 20015. A lost, doubled or swapped record therefore shows up in the
            // comparison.
            auto i = static_cast<std::int32_t>(length) + 10000 * round;
            bytes += RecOfLength(length % 2 ? 2 : 3, length, i, -i);
            expected.push_back({i, -i});
            // Skippers in between move the records that follow by 21 bytes, which gives still more
            // offsets against the buffer.
            if (length % 5 == 0)
                bytes += Skipper();
        }
    }
    root.Put(std::u16string(kMap) + u"Big.ov2", bytes);
    PoiList pois;
    EXPECT_EQ(ReadOverlayPois(kMap, u"Big.ov2", 0, 1, pois.list),
              static_cast<int>(expected.size()));
    EXPECT_EQ(Positions(pois.list), expected);
}

TEST(OverlayFiles, LoaderWithoutMemoryForItsRoomReadsEveryPoi) {
    // The room a large overlay asks for is not there; the list grows record by record instead.
    test::TempDeviceRoot root;
    std::string bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += Rec(2, i, -i);
    root.Put(std::u16string(kMap) + u"Cams.ov2", bytes);
    // Starts with little room, so that 3000 records cannot fit without the list growing.
    auto* list = ItemListCreate<Poi>(10, 10);
    ItemListAppend(list, Poi{42, 42, 0, 0});
    ItemListFailingAllocations() = 2;  // both the reallocation and the fresh block
    EXPECT_EQ(ReadOverlayPois(kMap, u"Cams.ov2", 0, 1, list), 3001);
    // The counter is shared by all lists in the process; a value left over would make allocations
    // fail in some later test.
    ItemListFailingAllocations() = 0;
    ASSERT_EQ(ItemListCount(list), 3001);
    EXPECT_EQ(ItemListAt(list, 0)->longitude, 42);
    EXPECT_EQ(ItemListAt(list, 3000)->longitude, 2999);
    ItemListDestroy(list);
}

TEST(OverlayFiles, BufferedReaderDeliversWhatItHas) {
    test::TempDeviceRoot root;
    root.Put(u"\\f", "abcdefghij");
    auto file = Fs().Open(u"\\f", OpenMode::kRead);
    ASSERT_TRUE(file);
    // Four bytes against a file of ten make each step easy to follow. After "abc" the "d" is left,
    // moves to the front and is joined by "efg", so the second read gives "def" and leaves "g".
    std::uint8_t buffer[4];
    BeginBufferedRead(buffer, sizeof buffer);
    char out[8] = {};
    std::size_t got = 0;
    EXPECT_EQ(ReadBuffered(*file, out, 3, &got), 1);
    EXPECT_EQ(std::string(out, got), "abc");
    EXPECT_EQ(ReadBuffered(*file, out, 3, &got), 1) << "remainder moved to the front, refilled";
    EXPECT_EQ(std::string(out, got), "def");
    EXPECT_EQ(ReadBuffered(*file, out, 0, &got), 1);
    // The result is 1 only when the full amount was delivered. Eight bytes can never fit into
    // four, so the buffer is filled up once and "ghij" is handed out together with a 0.
    EXPECT_EQ(ReadBuffered(*file, out, 8, &got), 0) << "more than the buffer holds";
    EXPECT_EQ(std::string(out, got), "ghij");
    EXPECT_EQ(ReadBuffered(*file, out, 1, &got), 0);
    EXPECT_EQ(got, 0u);
}

TEST(OverlayFiles, AppendCreatesAndExtends) {
    test::TempDeviceRoot root;
    const std::u16string path = std::u16string(kMap) + u"Own.ov2";
    root.Put(std::u16string(kMap) + u"keep", "");  // the map folder exists
    ASSERT_EQ(AppendPoiRecord(kMap, u"Own.ov2", -1234567, 4512345), 1);
    const std::string one = root.Get(path);
    // The name of an own record is a single blank and its closing zero, which makes 5 + 8 + 2 = 15
    // bytes. The length is given to std::string because the zero would otherwise end the text.
    EXPECT_EQ(one, "\x02" + U32(15) + U32(static_cast<std::uint32_t>(-1234567)) + U32(4512345) +
                       std::string(" \0", 2));
    // A different spelling of the name must extend the existing file and not create a second one
    // beside it.
    ASSERT_EQ(AppendPoiRecord(kMap, u"own.OV2", 5, 6), 1);
    EXPECT_EQ(root.Get(path), one + Rec(2, 5, 6, " "));
    EXPECT_FALSE(root.Exists(path + u".new"));
}

TEST(OverlayFiles, FailedAppendLeavesTheOverlayAsItWas) {
    test::TempDeviceRoot root;
    const std::u16string path = std::u16string(kMap) + u"Own.ov2";
    const std::string before = Rec(2, 1, 1) + Skipper() + Rec(3, 2, 2);
    root.Put(path, before);
    // Fails before the first byte, in the middle of the record and one byte before its end.
    for (std::int64_t budget : {0, 10, 14}) {  // the record is 15 bytes
        SCOPED_TRACE(budget);
        // A new fault layer for each budget, so that bytes written in one round do not use up the
        // allowance of the next.
        test::FaultInjectingFs faulty(root.Fs());
        faulty.FailWritesAfter(budget);
        EXPECT_EQ(AppendPoiRecord(kMap, u"Own.ov2", 9, 9), 0);
        EXPECT_EQ(root.Get(path), before);
        EXPECT_FALSE(root.Exists(path + u".new"));
    }
    test::FaultInjectingFs faulty(root.Fs());
    // The other way to fail: nothing can be opened for writing, so not a single byte is written.
    faulty.FailOpensForWriting(true);
    EXPECT_EQ(AppendPoiRecord(kMap, u"Own.ov2", 9, 9), 0);
    EXPECT_EQ(root.Get(path), before);
}

TEST(OverlayFiles, DeleteRewritesWithoutTheRecordsAtThePosition) {
    // The body holds the wanted position twice. The record must stay all the same, because the
    // type decides whether a position is looked for.
    const std::string skipperHoldingThePosition =
        std::string(1, '\1') + U32(21) + U32(50) + U32(60) + U32(50) + U32(60);
    struct Case {
        const char* legend;
        std::string before;
        int result;
        std::string after;  // when result is 1
    };
    // A match needs both numbers to be equal, signs included: deleting 50, 60 keeps 50, 61 and
    // -50, 60. Rewriting is stricter than reading, since a record cut short in its body gives 0
    // here. A rest too short to be a header is copied as it stands, like the two bytes at the end
    // of the second case.
    const Case cases[] = {
        {"every record type 0, 2 and 3 at the position goes",
         Rec(2, 50, 60) + Rec(2, 1, 2) + Rec(0, 50, 60) + skipperHoldingThePosition +
             Rec(3, 50, 60, "e") + Rec(2, 50, 61),
         1, Rec(2, 1, 2) + skipperHoldingThePosition + Rec(2, 50, 61)},
        {"absent position: byte for byte the same",
         Rec(2, 1, 2) + Skipper(0) + RecOfLength(2, 12) + RecOfLength(2, 2052) +
             std::string("\2\0", 2),
         1,
         Rec(2, 1, 2) + Skipper(0) + RecOfLength(2, 12) + RecOfLength(2, 2052) +
             std::string("\2\0", 2)},
        {"the same position with other signs stays",
         Rec(2, -50, -60) + Rec(2, 50, 60) + Rec(2, -50, 60), 1,
         Rec(2, -50, -60) + Rec(2, -50, 60)},
        {"undefined type abandons", Rec(2, 50, 60) + RecOfLength(9, 15), 0, ""},
        {"damaged length abandons", Rec(2, 50, 60) + RecOfLength(2, 3), 0, ""},
        {"record cut short abandons", Rec(2, 50, 60) + Rec(2, 1, 1).substr(0, 10), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        test::TempDeviceRoot root;
        const std::u16string path = std::u16string(kMap) + u"Cams.ov2";
        root.Put(path, c.before);
        EXPECT_EQ(DeletePoiRecords(kMap, u"Cams.ov2", 50, 60), c.result);
        // On result 0 the file has to equal its old bytes, even where a matching record came
        // before the damage. Comparing inside EXPECT_TRUE keeps binary data out of the failure
        // message.
        EXPECT_TRUE(root.Get(path) == (c.result == 1 ? c.after : c.before));
        EXPECT_FALSE(root.Exists(path + u".new"));
    }
}

TEST(OverlayFiles, DeleteFromAMissingOverlayLeavesAnEmptyOne) {
    test::TempDeviceRoot root;
    // Creates the map folder, so that only the overlay itself is missing.
    root.Put(std::u16string(kMap) + u"keep", "");
    // Deleting from nothing counts as success, and it leaves a file behind where there was none.
    EXPECT_EQ(DeletePoiRecords(kMap, u"New.ov2", 1, 2), 1);
    EXPECT_TRUE(root.Exists(std::u16string(kMap) + u"New.ov2"));
    EXPECT_EQ(root.Get(std::u16string(kMap) + u"New.ov2"), "");
}

TEST(OverlayFiles, FailedRewriteLeavesTheOverlayByteForByte) {
    test::TempDeviceRoot root;
    const std::u16string path = std::u16string(kMap) + u"Cams.ov2";
    std::string before, after;
    // Records repeat the positions 0, 3 to 6, 3, and the call below removes 3, 3, which is 429 of
    // the 3000. A skipper after every fiftieth index must survive, even when the record before it
    // goes.
    for (int i = 0; i < 3000; ++i) {
        std::string skipper = i % 50 == 0 ? Skipper() : "";
        before += Rec(2, i % 7, 3) + skipper;
        after += (i % 7 == 3 ? "" : Rec(2, i % 7, 3)) + skipper;
    }
    root.Put(path, before);
    struct Fault {
        const char* legend;
        std::int64_t writeBudget;
        bool failRename;
        bool failOpen;
    };
    // The faults hit each stage in turn: first write, middle, last hundred bytes, renaming and
    // creating the temporary file. A write budget of -1 sets no limit, so in the last two cases
    // only the named step can fail.
    const Fault faults[] = {
        {"first write fails", 0, false, false},
        {"write fails in the middle of a record", 20007, false, false},
        {"write fails late", static_cast<std::int64_t>(after.size()) - 100, false, false},
        {"rename fails", -1, true, false},
        {"temporary file cannot be created", -1, false, true},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.legend);
        test::FaultInjectingFs faulty(root.Fs());
        faulty.FailWritesAfter(f.writeBudget);
        faulty.FailRenames(f.failRename);
        faulty.FailOpensForWriting(f.failOpen);
        EXPECT_EQ(DeletePoiRecords(kMap, u"Cams.ov2", 3, 3), 0);
        // Checked after each fault. The next round depends on it as well, since all of them work
        // on the same file.
        EXPECT_TRUE(root.Get(path) == before);
        EXPECT_FALSE(root.Exists(path + u".new"));
    }
    // The same call on the same file now succeeds, so the refusals above came from the faults and
    // not from the data.
    EXPECT_EQ(DeletePoiRecords(kMap, u"Cams.ov2", 3, 3), 1) << "without faults";
    EXPECT_TRUE(root.Get(path) == after);
}

TEST(OverlayFiles, NamesAndFolders) {
    struct NameCase {
        const char* legend;
        std::u16string_view name;
        std::int32_t id;
        std::u16string_view file, image;
    };
    // Only a positive id has its name changed; 0 and negative ids keep it. Each character that is
    // not a plain letter or digit becomes one underscore, so the backslash, two dots and backslash
    // in the last case turn into four. The extension is added afterwards and keeps its dot.
    const NameCase names[] = {
        {"service overlay made safe", u"Speed Cams (DE)", 12, u"Speed_Cams__DE_.ov2",
         u"Speed_Cams__DE_.bmp"},
        {"local overlay as it stands", u"Speed Cams (DE)", -3, u"Speed Cams (DE).ov2",
         u"Speed Cams (DE).bmp"},
        {"own overlay as it stands", u"Kerbsentry", 0, u"Kerbsentry.ov2", u"Kerbsentry.bmp"},
        {"non-ASCII and separators", u"M\u00fchle\\..\\x.y", 7, u"M_hle____x_y.ov2",
         u"M_hle____x_y.bmp"},
    };
    for (const NameCase& c : names) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(OverlayFileName(c.name, c.id), c.file);
        EXPECT_EQ(OverlayImageName(c.name, c.id), c.image);
    }
    // Room for seven characters and the closing zero. The file name is cut to "Long_na" and loses
    // its extension; the joined path further down is cut in the same way.
    char16_t field[8];
    EXPECT_EQ(std::u16string(OverlayFileName(u"Long name", 1, field, 8)), u"Long_na") << "cut";
    char16_t text[] = u"a-b c";
    MakeSafeFileName(text, u'#');
    EXPECT_EQ(std::u16string(text), u"a#b#c");

    EXPECT_EQ(JoinPath(u"\\Maps\\A\\", u"x.ov2"), u"\\Maps\\A\\x.ov2");
    EXPECT_EQ(JoinPath(u"\\Maps\\A", u"x.ov2"), u"\\Maps\\A\\x.ov2");
    // An empty folder adds no backslash, so the name stays relative.
    EXPECT_EQ(JoinPath(u"", u"x.ov2"), u"x.ov2");
    EXPECT_EQ(std::u16string(JoinPath(u"\\ab", u"cdefgh", field)), u"\\ab\\cde");

    test::TempDeviceRoot root;
    // Asking for the folder also creates it, which the next check confirms on the host.
    EXPECT_EQ(OwnFilesFolder(), u"\\My Documents\\Kerbsentry Files\\");
    EXPECT_TRUE(std::filesystem::is_directory(root.HostRoot() + "/My Documents/Kerbsentry Files"));
    EXPECT_EQ(OwnFilesFolder(), u"\\My Documents\\Kerbsentry Files\\") << "when it exists already";

    root.Put(u"\\Maps\\empty.bmp", "");
    root.Put(u"\\Maps\\five.bmp", "12345");
    EXPECT_EQ(FileSizeOrZero(u"\\Maps\\FIVE.BMP"), 5u);
    EXPECT_EQ(FileSizeOrZero(u"\\Maps\\empty.bmp"), 0u);
    // A missing file and an empty one both give 0, so this size cannot be used to find out whether
    // a file exists.
    EXPECT_EQ(FileSizeOrZero(u"\\Maps\\none.bmp"), 0u);
}

// --- cross-checks with gpsbabel, a reader no one here wrote ---

bool HaveGpsbabel() {
    // The shell's built-in lookup returns 0 when the program is found. Its output is thrown away,
    // so a missing tool leaves no noise in the test log.
    return std::system("command -v gpsbabel >/dev/null 2>&1") == 0;
}

// The positions gpsbabel decodes from an overlay, in 1/100000 degree. It prints degrees with
// six decimals, which holds every overlay unit exactly, so rounding recovers the integer.
std::vector<Pos> GpsbabelPositions(const std::string& ov2, const std::string& csv) {
    std::string command = "gpsbabel -i tomtom -f '" + ov2 + "' -o unicsv -F '" + csv + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);
    // The fields below are taken by their place in the line. If the tool ever changed its columns,
    // this check would say so before the numbers were mixed up.
    EXPECT_EQ(line.rfind("No,Latitude,Longitude", 0), 0u) << line;
    std::vector<Pos> out;
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::string no, lat, lon;
        std::getline(fields, no, ',');
        std::getline(fields, lat, ',');
        std::getline(fields, lon, ',');
        // Rounds instead of cutting off, because the product of a decimal fraction may come out
        // just below the whole number: 451233.9999 has to become 451234. Longitude is the third
        // column but comes first in Pos.
        out.push_back({static_cast<std::int32_t>(std::llround(std::stod(lon) * 100000.0)),
                       static_cast<std::int32_t>(std::llround(std::stod(lat) * 100000.0))});
    }
    return out;
}

// Takes bytes and not a path, so a file from the host goes through the device file system like any
// other overlay. A result of 0 is accepted here; the callers compare the positions.
std::vector<Pos> OurPositions(test::TempDeviceRoot& root, const std::string& bytes) {
    root.Put(u"\\Maps\\x.ov2", bytes);
    PoiList pois;
    EXPECT_GE(ReadOverlayPois(u"\\Maps", u"x.ov2", 0, 1, pois.list), 0);
    return Positions(pois.list);
}

std::string ReadHostFile(const std::string& path) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty text,
    // which the comparison of positions then shows.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(OverlayFilesCrossCheck, RealOverlayGivesGpsbabelsPositions) {
    const std::string file = std::string(KERBSENTRY_SHARED_DATA) + "/ov2/tomtom.ov2";
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "no shared fixture " << file;
    if (!HaveGpsbabel())
        GTEST_SKIP() << "gpsbabel not installed";
    test::TempDeviceRoot root;
    test::RecordingMessageBoxes boxes;
    auto theirs = GpsbabelPositions(file, root.HostRoot() + "/out.csv");
    auto ours = OurPositions(root, ReadHostFile(file));
    // The fixed number is needed beside the comparison, since two empty lists would be equal as
    // well.
    EXPECT_EQ(ours.size(), 54u);
    EXPECT_EQ(ours, theirs);
}

TEST(OverlayFilesCrossCheck, OverlaysWrittenByGpsbabelWithNestedSkippers) {
    if (!HaveGpsbabel())
        GTEST_SKIP() << "gpsbabel not installed";
    // The tool writes the overlays itself, so these files do not depend on the builders above or
    // on their idea of the format.
    for (const char* gpx : {"cameras.gpx", "sample.gpx"}) {
        SCOPED_TRACE(gpx);
        test::TempDeviceRoot root;
        test::RecordingMessageBoxes boxes;
        const std::string ov2 = root.HostRoot() + "/written.ov2";
        std::string command = std::string("gpsbabel -i gpx -f '") + KERBSENTRY_TEST_DATA + "/ov2/" +
                              gpx + "' -o tomtom -F '" + ov2 + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::string bytes = ReadHostFile(ov2);
        ASSERT_NE(bytes.find('\1'), std::string::npos);
        auto theirs = GpsbabelPositions(ov2, root.HostRoot() + "/out.csv");
        EXPECT_EQ(OurPositions(root, bytes), theirs);
        // Negative coordinates test whether the sign survives reading. Without both signs in the
        // fixture the comparison would pass and say nothing about that.
        bool negativeLon = false, negativeLat = false;
        for (const Pos& p : theirs) {
            negativeLon = negativeLon || p.lon < 0;
            negativeLat = negativeLat || p.lat < 0;
        }
        EXPECT_TRUE(negativeLon && negativeLat) << "the fixture must cover both signs";
    }
}

TEST(OverlayFilesCrossCheck, CommittedSampleMatchesGpsbabel) {
    if (!HaveGpsbabel())
        GTEST_SKIP() << "gpsbabel not installed";
    test::TempDeviceRoot root;
    test::RecordingMessageBoxes boxes;
    const std::string sample = std::string(KERBSENTRY_TEST_DATA) + "/ov2/sample.ov2";
    auto theirs = GpsbabelPositions(sample, root.HostRoot() + "/out.csv");
    // Counts the tool's own result, so that a failed conversion cannot pass as two equal empty
    // lists.
    EXPECT_EQ(theirs.size(), 12u);
    EXPECT_EQ(OurPositions(root, ReadHostFile(sample)), theirs);
}

}  // namespace
}  // namespace ks
