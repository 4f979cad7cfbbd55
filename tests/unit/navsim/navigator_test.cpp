// The navigator's side of the exchange: which files are calls, how their texts split, and what
// the POI requests do to the map's overlay files.

#include <gtest/gtest.h>

#include "exchange.h"
#include "map_data.h"
#include "requests.h"
#include "support/temp_device_root.h"

namespace ks::navsim {
namespace {

// The tests follow a call through the simulated navigator. First come the file names and texts it
// has to recognise, then the overlay files its map data edits, and last the request handler that
// joins them to a drive and gives back answer fields. The map tests work on real bytes in a
// temporary device root, and the map data has to be prepared before it is used. A delete counts as
// right only if every other byte of the file stays as it was, apart from the block sizes that must
// follow it.
TEST(CallFiles, OnlyMarkersOfCallsToUsAreTaken) {
    struct Case {
        const char* legend;
        const char* name;
        const char* caller;  // nullptr: not a call to us
    } cases[] = {
        {"the program's call", "TTNKS.TomTomNavigationServer.4242.17.finished", "TTNKS"},
        {"a caller with a dot", "a.b.TomTomNavigationServer.1.2.finished", "a.b"},
        {"the call text", "TTNKS.TomTomNavigationServer.4242.17.message", nullptr},
        {"our own answer", "TomTomNavigationServer.TTNKS.4242.17.finished", nullptr},
        {"to someone else", "TTNKS.Other.4242.17.finished", nullptr},
        {"no caller", ".TomTomNavigationServer.1.2.finished", nullptr},
        {"from ourselves", "TomTomNavigationServer.TomTomNavigationServer.1.2.finished", nullptr},
        {"number not decimal", "TTNKS.TomTomNavigationServer.12x.3.finished", nullptr},
        {"number beyond 32 bits", "TTNKS.TomTomNavigationServer.4294967296.3.finished", nullptr},
        {"number missing", "TTNKS.TomTomNavigationServer.3.finished", nullptr},
    };
    for (const Case& c : cases) {
        // The name has to be read from its end: the ending, two numbers and the server's name are
        // fixed in form, and whatever stands before them is the caller, dots included. 4294967296
        // is the first number that no longer fits 32 bits.
        auto call = ParseCallMarkerName(c.name, kServerPartyName);
        // An ASSERT, so that the caller is compared only where a call was expected and found.
        ASSERT_EQ(call.has_value(), c.caller != nullptr) << c.legend;
        if (call) {
            EXPECT_EQ(call->caller, c.caller) << c.legend;
        }
    }
    auto call =
        ParseCallMarkerName("TTNKS.TomTomNavigationServer.4242.17.finished", kServerPartyName);
    EXPECT_EQ(call->pid, "4242");
    EXPECT_EQ(call->seq, "17");
}

TEST(CallFiles, FieldsEndWithTheSeparator) {
    struct Case {
        const char* legend;
        // A string and not a char pointer, because some texts go on after a NUL; those are built
        // with their length, such as 23 for 21 characters, the separator and the NUL.
        std::string text;
        std::vector<std::string> fields;
    } cases[] = {
        {"a call with its NUL",
         std::string("GetCurrentPositionV01|\0", 23),
         {"GetCurrentPositionV01"}},
        {"arguments", std::string("AddPoiV01|x|5|-3|\0", 18), {"AddPoiV01", "x", "5", "-3"}},
        {"the piece after the last separator", "0|12", {"0"}},
        {"only the first line", "0|1|\n2|3|", {"0", "1"}},
        {"empty fields", "||", {"", ""}},
        {"nothing", "", {}},
        {"text after a NUL", std::string("A|\0B|", 5), {"A"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitFields(c.text), c.fields) << c.legend;
    }
    // The answer closes every field with a separator and then ends in a line feed, without the NUL
    // that a call text carries.
    EXPECT_EQ(FormatAnswerText({"0", "0", "1100000", "-4810000", "72", "90"}),
              "0|0|1100000|-4810000|72|90|\n");
}

class MapDataTest : public ::testing::Test {
  protected:
    test::TempDeviceRoot root;
    // The folder is given without its closing backslash, which Folder() then adds.
    MapDataSet map{"Europe", u"\\Maps\\Europe"};
    const std::u16string file = u"\\Maps\\Europe\\Cams.ov2";

    // A failed ASSERT in SetUp keeps the test body from running on a map that is not ready.
    void SetUp() override { ASSERT_TRUE(map.Prepare()); }
};

TEST_F(MapDataTest, AddAppendsTheSimpleRecord) {
    EXPECT_EQ(map.Folder(), u"\\Maps\\Europe\\");
    ASSERT_EQ(map.AddPoi(u"Cams", 1150000, -4810000), kResultOk);
    // A type byte of 2, the record's whole size 15, the two coordinates and an empty-looking name
    // of a space and a NUL: 1 + 4 + 4 + 4 + 2. Numbers are little-endian, so 1150000, which is
    // 0x00118C30, is stored as 30 8C 11 00.
    const std::string record("\x02\x0f\x00\x00\x00\x30\x8c\x11\x00\xf0\x9a\xb6\xff\x20\x00", 15);
    EXPECT_EQ(root.Get(file), record);
    ASSERT_EQ(map.AddPoi(u"cams", 1, 2), kResultOk);  // names without regard to case
    EXPECT_EQ(root.Get(file), record + SimplePoiRecord(1, 2));
}

TEST_F(MapDataTest, DeleteRemovesOnlyTheClosestPoiAndKeepsTheRest) {
    // A skipper record, a deleted POI right at the target, then three POIs.
    std::string skipper("\x01\x15\x00\x00\x00", 5);
    skipper.append(16, '\x07');
    std::string deleted = SimplePoiRecord(1000000, 5000000);
    // Only the type byte is zeroed; the size stays valid, so a reader can still step over the
    // record.
    deleted[0] = 0;
    std::string extended("\x03\x14\x00\x00\x00", 5);
    // Bytes 5 to 12 of a simple record are its coordinates. With the 5 bytes of type and size and
    // 7 of text, the literal's closing NUL included, this makes the 0x14 = 20 bytes stated.
    extended += SimplePoiRecord(1000100, 5000100).substr(5, 8) + std::string("abc\0x\0", 7);
    const std::string far = SimplePoiRecord(1100000, 5000000);
    const std::string near = SimplePoiRecord(1000050, 5000000);
    root.Put(file, skipper + deleted + far + extended + near);

    // The deleted record lies right on the target but must not be chosen. The others go by
    // distance and not by file order: near is 50 away, extended 100 on both axes, far 100000.
    EXPECT_EQ(map.DeleteClosestPoi(u"Cams", 1000000, 5000000), kResultOk);
    EXPECT_EQ(root.Get(file), skipper + deleted + far + extended);
    EXPECT_EQ(map.DeleteClosestPoi(u"Cams", 1000000, 5000000), kResultOk);
    EXPECT_EQ(root.Get(file), skipper + deleted + far);
    EXPECT_EQ(map.DeleteClosestPoi(u"Cams", 1000000, 5000000), kResultOk);
    EXPECT_EQ(root.Get(file), skipper + deleted);
    // Only the skipper and the deleted record are left, so nothing can be found any more.
    EXPECT_EQ(map.DeleteClosestPoi(u"Cams", 1000000, 5000000), kResultNoSuchPoi);
    EXPECT_FALSE(root.Exists(file + u".tmp"));
}

TEST_F(MapDataTest, SkipperBlocksAroundADeletedPoiShrink) {
    auto skipper = [](std::uint32_t block) {
        std::string r("\x01", 1);
        for (int i = 0; i < 4; ++i) {
            // Writes the size with its lowest byte first: 72 becomes 48 00 00 00 in hex.
            r.push_back(static_cast<char>((block >> (8 * i)) & 0xFF));
        }
        return r + std::string(16, '\x05');
    };
    const std::string a = SimplePoiRecord(100, 100);
    const std::string b = SimplePoiRecord(900, 900);
    // An outer block holding an inner block with a, then b after the inner block.
    root.Put(file, skipper(21 + 21 + 15 + 15) + skipper(21 + 15) + a + b + SimplePoiRecord(5, 5));
    ASSERT_EQ(map.DeleteClosestPoi(u"Cams", 100, 100), kResultOk);
    // Removing the 15 bytes of a takes the outer size from 72 to 57 and the inner one from 36 to
    // 21.
    EXPECT_EQ(root.Get(file), skipper(21 + 21 + 15) + skipper(21) + b + SimplePoiRecord(5, 5));
    // b lies outside the inner block: only the outer one shrinks.
    ASSERT_EQ(map.DeleteClosestPoi(u"Cams", 900, 900), kResultOk);
    EXPECT_EQ(root.Get(file), skipper(21 + 21) + skipper(21) + SimplePoiRecord(5, 5));
}

TEST_F(MapDataTest, DamagedOrMissingOverlaysAreLeftAlone) {
    // The POI asked for is intact, but the record behind it has an unknown type and claims 15
    // bytes where 5 remain. The whole file is refused before anything is changed.
    const std::string damaged = SimplePoiRecord(1, 2) + std::string("\x09\x0f\x00\x00\x00", 5);
    root.Put(file, damaged);
    EXPECT_EQ(map.DeleteClosestPoi(u"Cams", 1, 2), kResultFileError);
    EXPECT_EQ(root.Get(file), damaged);

    // Type, size and two coordinates need 13 bytes, and this record states 12, so its second
    // coordinate is incomplete.
    const std::string tooShort("\x02\x0c\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00", 12);
    root.Put(file, tooShort);
    EXPECT_EQ(map.DeleteClosestPoi(u"Cams", 1, 2), kResultFileError);
    EXPECT_EQ(root.Get(file), tooShort);

    // A missing overlay is an ordinary miss and not a file error, and looking for a POI must not
    // create the file.
    EXPECT_EQ(map.DeleteClosestPoi(u"Missing", 1, 2), kResultNoSuchPoi);
    EXPECT_FALSE(root.Exists(u"\\Maps\\Europe\\Missing.ov2"));
}

TEST_F(MapDataTest, OverlayNamesCannotLeaveTheMapFolder) {
    // Both kinds of slash, the empty name, the parent folder, a colon and a control character are
    // refused for adding and deleting alike.
    for (const char16_t* name : {u"..\\..\\TomTom\\x", u"../x", u"", u"..", u"a:b", u"a\nb"}) {
        EXPECT_EQ(map.AddPoi(name, 1, 2), kResultBadArguments);
        EXPECT_EQ(map.DeleteClosestPoi(name, 1, 2), kResultBadArguments);
    }
    EXPECT_FALSE(root.Exists(u"\\TomTom\\x.ov2"));
}

TEST(Requests, AnswerFieldsPerRequest) {
    test::TempDeviceRoot root;
    MapDataSet map("Europe", u"\\Maps\\Europe\\");
    ASSERT_TRUE(map.Prepare());
    track::StraightDrive drive({11.0, -48.0}, 270.0, 36.0);
    // The navigator is given pointers to the drive and the map, so both are declared before it and
    // outlive it.
    Navigator nav(&drive, &map, {"5.21", "4811"});
    struct Case {
        const char* legend;
        std::vector<std::string> call;
        std::vector<std::string> answer;
    } cases[] = {
        {"version", {"GetApplicationVersionV01"}, {"0", "5.21", "4811"}},
        {"data set", {"GetDataSetInfoV01"}, {"0", "Europe", "\\Maps\\Europe\\", "0", "0"}},
        {"position", {"GetCurrentPositionV01"}, {"0", "0", "1100000", "-4800000", "36", "270"}},
        {"add", {"AddPoiV01", "Cams", "1100000", "-4800000", "(added manually)", "0"}, {"0"}},
        {"add with a bad number", {"AddPoiV01", "Cams", "12abc", "1"}, {"2"}},
        {"add beyond 32 bits", {"AddPoiV01", "Cams", "2147483648", "1"}, {"2"}},
        {"add too short", {"AddPoiV01", "Cams", "1"}, {"2"}},
        {"delete", {"DeleteClosestPoiV01", "Cams", "1100000", "-4800000"}, {"0"}},
        {"delete again", {"DeleteClosestPoiV01", "Cams", "1100000", "-4800000"}, {"4"}},
        {"foreground without a window", {"BringNavigatorToForegroundV01"}, {"0"}},
        {"unknown", {"FlashMessageV01", "hello"}, {"1"}},
        {"empty call", {}, {"1"}},
    };
    // The cases share one navigator and run in order: the first delete finds the POI added before
    // it, and the second answers 4 because that one is gone. Time is 0 throughout, so the position
    // is the start of the drive, with 11.0 degrees given as 1100000.
    for (const Case& c : cases) {
        EXPECT_EQ(nav.Handle(c.call, 0.0), c.answer) << c.legend;
    }
    nav.SetNegativeStatus(true);
    // Field 0 is the result code and field 1 the position's status, which is forced negative here
    // although the drive has a position.
    EXPECT_EQ(nav.Handle({"GetCurrentPositionV01"}, 0.0)[1], "-1");

    // Without a map the request itself fails with 3, while a missing drive only makes the status
    // negative.
    Navigator noMap(nullptr, nullptr, {});
    EXPECT_EQ(noMap.Handle({"GetDataSetInfoV01"}, 0.0), std::vector<std::string>{"3"});
    EXPECT_EQ(noMap.Handle({"GetCurrentPositionV01"}, 0.0)[1], "-1");  // no position source
}

}  // namespace
}  // namespace ks::navsim
