#pragma once
// What the driver said about a recorded POI, and the overlay type that answer names.

#include <cstdint>

#include "data/catalogue.h"

namespace ks {

// Results of the POI Type dialog, a bit set.
enum PoiTypeChoice : int {
    kChoiceNone = 0,
    kChoiceRedLight = 1,
    kChoiceSpeedCamera = 2,  // with kChoiceRedLight: both
    kChoiceRemove = 4,
    kChoiceOtherOverlay = 8,
};

// First type whose red-light and speed-camera flags are set exactly as the choice says and
// whose speed limit equals speedLimit; -1 when there is none.
[[nodiscard]] int FindCameraType(const ItemList<OverlayType>* types, int choice,
                                 std::int32_t speedLimit);
// First type named "Kerbsentry", ignoring case; -1 when the catalogue has none.
[[nodiscard]] int FindOwnOverlayType(const ItemList<OverlayType>* types);

}  // namespace ks
