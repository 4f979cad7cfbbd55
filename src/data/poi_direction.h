#pragma once
// The direction a POI watches, carried by an extended (type 3) overlay record: its further data,
// the bytes after the name's terminator, is the ASCII text "direction=D" and a zero byte, D the
// direction of travel in whole degrees clockwise from north, 0 to 359. Readers that take only
// the name (the navigator, gpsbabel, the device) see the same POI as in a simple record.

#include <cstddef>
#include <cstdint>

namespace ks {

inline constexpr int kNoDirection = -1;

// A POI whose record carried a direction, kept beside the POI set (few POIs have one).
struct DirectedPoi {
    std::int32_t longitude;  // 1/100000 degree
    std::int32_t latitude;
    std::int32_t typeIndex;
    std::int32_t degrees;
};
// "direction=359" and its terminator.
inline constexpr std::size_t kDirectionDataBytes = 14;

// The direction in a record's body after the position (name, terminator, further data); the body
// may end without a terminator. kNoDirection for a name alone or any other further data.
[[nodiscard]] int ParseRecordDirection(const std::uint8_t* text, std::size_t size);
// Writes the further data of degrees (taken modulo 360) with its terminator; returns its length.
std::size_t FormatDirectionData(int degrees, char (&out)[kDirectionDataBytes]);

}  // namespace ks
