/*
 * Checks that scrambling with the same row twice restores a buffer, that at most 128 bytes change,
 * and how unusual lengths and row numbers are treated. The tests scramble buffers made by Ramp and
 * compare them with a fresh ramp or with each other.
 */
#include "data/scrambler.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>

namespace ks {
namespace {

// Holds 0 to 199, all different, so a moved byte shows as well as a changed one.
std::array<std::uint8_t, 200> Ramp() {
    std::array<std::uint8_t, 200> bytes{};
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

TEST(Scrambler, TwiceWithTheSameRowRestoresTheBuffer) {
    for (int row = 0; row < kScramblerRows; ++row) {
        auto bytes = Ramp();
        EXPECT_EQ(Scramble(bytes.data(), 100, row), 100);
        EXPECT_NE(bytes, Ramp()) << "row " << row;
        EXPECT_EQ(Scramble(bytes.data(), 100, row), 100);
        EXPECT_EQ(bytes, Ramp()) << "row " << row;
    }
}

TEST(Scrambler, OnlyTheFirst128BytesChange) {
    auto bytes = Ramp();
    EXPECT_EQ(Scramble(bytes.data(), 200, 2), 128);
    auto original = Ramp();
    for (int i = 0; i < 128; ++i) {
        // Asks for a change at every single position, so row 2 may not leave any of the 128 bytes
        // as it was.
        EXPECT_NE(bytes[i], original[i]) << "byte " << i;
    }
    for (int i = 128; i < 200; ++i) {
        EXPECT_EQ(bytes[i], original[i]) << "byte " << i;
    }
}

TEST(Scrambler, LengthZeroOrLessChangesNothing) {
    for (int length : {0, -1, -200}) {
        auto bytes = Ramp();
        EXPECT_EQ(Scramble(bytes.data(), length, 1), 0);
        EXPECT_EQ(bytes, Ramp());
    }
}

TEST(Scrambler, RowsRepeatEveryFourAndNegativeRowsStayInTheTable) {
    struct Case {
        const char* legend;
        int row;
        int sameAs;
    };
    // In C++ the remainder of -1 by 4 is -1, so a negative row needs an extra step to land on row
    // 3.
    const Case cases[] = {{"row 4 is row 0", 4, 0},
                          {"row 7 is row 3", 7, 3},
                          {"row -1 is row 3", -1, 3},
                          {"row -4 is row 0", -4, 0}};
    for (const Case& c : cases) {
        auto a = Ramp();
        auto b = Ramp();
        Scramble(a.data(), 128, c.row);
        Scramble(b.data(), 128, c.sameAs);
        EXPECT_EQ(a, b) << c.legend;
    }
}

TEST(Scrambler, RowsDiffer) {
    auto a = Ramp();
    auto b = Ramp();
    Scramble(a.data(), 128, 0);
    Scramble(b.data(), 128, 1);
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace ks
