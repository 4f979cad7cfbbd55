#pragma once
// One point of interest in memory: 16 bytes, the element of the POI set.

#include <cstdint>

namespace ks {

struct Poi {
    std::int32_t longitude;  // 1/100000 degree, as in the overlay file
    std::int32_t latitude;   // 1/100000 degree
    std::int32_t typeIndex;  // index of the POI's overlay type in the catalogue when loaded
    std::int32_t detect;     // the type's Detect value when loaded; 0: never offered
};
static_assert(sizeof(Poi) == 16);

}  // namespace ks
