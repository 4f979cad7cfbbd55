// The seed format: what a good seed puts into the store, and bad lines refused whole.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "seed.h"
#include "store.h"

namespace spotbank {
namespace {

// GoogleTest builds a new fixture object for each test, so every test begins with its own empty
// in-memory store and no record passes from one test to the next.
class SeedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string reason;
        ASSERT_TRUE(store_.Open(":memory:", reason)) << reason;
    }
    // File names inside the seed are looked up in dir, and the reason for a refusal stays in
    // error_ for the test to inspect.
    bool Load(const std::string& text, const std::string& dir = ".") {
        return LoadSeed(text, dir, store_, error_);
    }
    Store store_;
    std::string error_;
};

// The text mixes forms the parser must accept: a comment, leading blanks, a carriage return before
// the line feed, an empty line and a repeated ID.
TEST_F(SeedTest, RecordsFillTheStoreAndLaterOnesReplaceInPlace) {
    ASSERT_TRUE(
        Load("# comment\n"
             "account a&b+c=d@example.org c+d=e&f\n"
             "  account new@example.org 1 unconfirmed\r\n"
             "account gone@example.org 2 disabled\n"
             "\n"
             "country 1 Germany\n"
             "country 2 Austria\n"
             "country 1 Deutschland  \n"
             "category 11 10 Fixed cameras\n"
             "type 7 11 2 1 0 50 1 Red Light  And Speed\n"
             "overlay 1 7 generate 3\n"
             "image Red_Light.BMP bmp ff0000\n"))
        << error_;
    // The characters +, & and = have no special meaning in a seed. Fields are split at blanks
    // only, so both the address and the code come back unchanged.
    EXPECT_EQ(store_.FindAccount("a&b+c=d@example.org")->code, "c+d=e&f");
    EXPECT_EQ(store_.FindAccount("new@example.org")->state, AccountState::kUnconfirmed);
    EXPECT_EQ(store_.FindAccount("gone@example.org")->state, AccountState::kDisabled);
    const auto countries = store_.Countries();
    ASSERT_EQ(countries.size(), 2u);
    // Three country lines leave two entries, because the second line for ID 1 overwrites the name
    // at the first position. The two blanks after "Deutschland" are cut off.
    EXPECT_EQ(countries[0].name, "Deutschland") << "the replaced country keeps its place";
    const auto cats = store_.Categories();
    ASSERT_EQ(cats.size(), 1u);
    EXPECT_EQ(cats[0].parentId, 10);
    const auto types = store_.Types();
    ASSERT_EQ(types.size(), 1u);
    // The name is the rest of the line after the seven numbers, and its inner double blank is
    // kept. Of those numbers, the third is redLightCamera (2) and the sixth is speedLimit (50).
    EXPECT_EQ(types[0].name, "Red Light  And Speed");
    EXPECT_EQ(types[0].redLightCamera, 2) << "flags are sent as given";
    EXPECT_EQ(types[0].speedLimit, 50);
    EXPECT_EQ(store_.Overlay(1, 7)->size(), 3u * 15u);
    EXPECT_FALSE(store_.HasOverlay(2, 7));
    EXPECT_TRUE(store_.Image("red_light.bmp").has_value());
    EXPECT_FALSE(store_.Image("Red_Light.BMP").has_value()) << "asked for in lower case only";
}

TEST_F(SeedTest, ABadLineChangesNothing) {
    struct Row {
        const char* legend;
        const char* line;
        const char* error;
    };
    const Row rows[] = {
        {"unknown record", "region 1 Bavaria", "line 2: unknown record 'region'"},
        {"name missing", "country 3", "line 2: wants country ID NAME"},
        {"id no number", "country x3 Spain", "line 2: 'x3' is no whole number"},
        {"type name missing", "type 1 2 0 1 0 50 Camera", "line 2: wants type ID"},
        {"account state", "account a@b 1 closed", "line 2: unknown account state 'closed'"},
        {"code missing", "account a@b", "line 2: wants account EMAIL CODE"},
        {"generate count", "overlay 1 7 generate many", "line 2: wants generate COUNT [LON LAT]"},
        {"generate centre", "overlay 1 7 generate 5 200 10",
         "line 2: wants generate COUNT [LON LAT]"},
        {"overlay file", "overlay 1 7 no-such.ov2", "line 2: cannot read no-such.ov2"},
        {"bitmap colour", "image a.bmp bmp red", "line 2: wants bmp RRGGBB"},
        {"image path", "image ../a.bmp bmp ff0000", "line 2: an image name is a plain file name"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        EXPECT_FALSE(Load(std::string("country 9 Nowhere\n") + row.line + "\n"));
        // Searching backwards from position 0 makes this a prefix test, so a row may give just the
        // start of a longer message.
        EXPECT_EQ(error_.rfind(row.error, 0), 0u) << error_;
        EXPECT_TRUE(store_.Countries().empty());
    }
}

TEST_F(SeedTest, FilesAreReadBesideTheSeed) {
    const auto dir = std::filesystem::temp_directory_path() / "spotbank-seed-test";
    // An existing folder is accepted here and the streams below truncate their files, so remains
    // of an aborted run do not disturb the test.
    std::filesystem::create_directories(dir);
    // The explicit length 5 keeps the zero bytes, at the first of which a plain C string would
    // end. Each stream is a temporary, so its file is closed at the end of the statement and
    // complete before the seed is loaded.
    std::ofstream(dir / "cams.ov2", std::ios::binary) << std::string("\x02\x0f\0\0\0", 5);
    std::ofstream(dir / "cams.bmp", std::ios::binary) << "BMfake";
    std::ofstream(dir / "test.seed") << "overlay 1 2 cams.ov2\nimage cams.bmp cams.bmp\n";
    std::string error;
    ASSERT_TRUE(LoadSeedFile((dir / "test.seed").string(), store_, error)) << error;
    EXPECT_EQ(store_.Overlay(1, 2)->size(), 5u);
    EXPECT_EQ(*store_.Image("cams.bmp"), "BMfake");
    EXPECT_FALSE(LoadSeedFile((dir / "missing.seed").string(), store_, error));
    std::filesystem::remove_all(dir);
}

// Copies four bytes in host order, so the expected values hold on a little-endian machine. The
// copy also allows odd offsets such as 1 or 5. The caller must make sure that at + 4 lies within
// the string.
std::int32_t Le32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return static_cast<std::int32_t>(v);
}

// A record takes 15 bytes: type (1), length (4), longitude (4), latitude (4) and a name of two
// bytes. Coordinates count in 1/100000 degree, so -3.7 becomes -370000, and the tolerance of
// 100000 is one degree either way.
TEST(GenerateTest, OverlayHoldsSimplePoisAroundTheCentre) {
    const std::string ov2 = GenerateOverlay(50, -3.7, 40.4);
    ASSERT_EQ(ov2.size(), 50u * 15u);
    for (std::size_t at = 0; at < ov2.size(); at += 15) {
        EXPECT_EQ(ov2[at], 2);
        EXPECT_EQ(Le32(ov2, at + 1), 15);
        EXPECT_LE(std::abs(Le32(ov2, at + 5) + 370000), 100000);
        EXPECT_LE(std::abs(Le32(ov2, at + 9) - 4040000), 100000);
        EXPECT_EQ(ov2.substr(at + 13, 2), std::string(" \0", 2));
    }
    // Equal arguments must give equal bytes, so a generated overlay can be reproduced.
    EXPECT_EQ(ov2, GenerateOverlay(50, -3.7, 40.4));
}

// The 54 bytes are a file header of 14 and an info header of 40. A row has 16 * 3 = 48 bytes,
// already a multiple of 4, so no padding is added and the file has 822 bytes. The size stands at
// offset 2, the width at 18.
TEST(GenerateTest, BitmapIsA16By16TrueColourImage) {
    const std::string bmp = GenerateBitmap(0x102030);
    ASSERT_EQ(bmp.size(), 54u + 16u * 16u * 3u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(Le32(bmp, 2), static_cast<std::int32_t>(bmp.size()));
    EXPECT_EQ(Le32(bmp, 18), 16);
    EXPECT_EQ(bmp.substr(54, 3), "\x30\x20\x10") << "pixels are stored blue first";
}

}  // namespace
}  // namespace spotbank
