/*
 * Checks both directions of the record's "direction=" text. A table feeds ParseRecordDirection
 * exact bytes, and a loop passes what FormatDirectionData wrote back through the same parser, so
 * the two must agree on one spelling.
 */
#include "data/poi_direction.h"

#include <gtest/gtest.h>

#include <string>

namespace ks {
namespace {

struct DirectionCase {
    const char* legend;
    // A name, its NUL, then optional further data with a NUL of its own.
    std::string body;  // the record's text after the position
    int expected;
};

int Parse(const std::string& body) {
    return ParseRecordDirection(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
}

TEST(PoiDirection, OnlyTheOneSpellingOfEachDirectionCounts) {
    using namespace std::string_literals;
    // The s suffix keeps embedded NULs in the length; a plain literal would end at the first one.
    const DirectionCase cases[] = {
        {"a name alone", "Blitzer\0"s, kNoDirection},
        {"no terminator at all", "Blitzer"s, kNoDirection},
        {"further data without its terminator", "B\0direction=90"s, kNoDirection},
        {"north", "B\0direction=0\0"s, 0},
        {"east", "B\0direction=90\0"s, 90},
        {"the last degree", "B\0direction=359\0"s, 359},
        {"empty name", "\0direction=180\0"s, 180},
        {"a full circle is not a degree", "B\0direction=360\0"s, kNoDirection},
        {"leading zero", "B\0direction=090\0"s, kNoDirection},
        {"sign", "B\0direction=-90\0"s, kNoDirection},
        {"fraction", "B\0direction=90.5\0"s, kNoDirection},
        {"nothing after the key", "B\0direction=\0"s, kNoDirection},
        {"another writer's further data", "B\0id=4711\0"s, kNoDirection},
        {"key in the name only", "direction=90\0"s, kNoDirection},
        {"bytes after the further data", "B\0direction=45\0xyz"s, 45},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parse(c.body), c.expected) << c.legend;
    }
}

TEST(PoiDirection, WrittenDataReadsBackForEveryDegree) {
    for (int degrees = -360; degrees < 720; ++degrees) {
        char data[kDirectionDataBytes];
        // The length n counts the closing NUL, without which the parser would refuse the data.
        std::size_t n = FormatDirectionData(degrees, data);
        std::string body = std::string("x\0", 2) + std::string(data, n);
        // Degrees wrap into 0 to 359: -90 gives -90, then 270, and 719 gives 359.
        ASSERT_EQ(Parse(body), ((degrees % 360) + 360) % 360) << degrees;
        ASSERT_EQ(data[n - 1], '\0');
    }
}

}  // namespace
}  // namespace ks
