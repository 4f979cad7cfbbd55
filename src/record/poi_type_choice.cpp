/*
 * Finds overlay types in the catalogue by linear search, first match wins, so the order of the
 * list decides between equals.
 */
#include "record/poi_type_choice.h"

#include "platform/text.h"

namespace ks {

int FindCameraType(const ItemList<OverlayType>* types, int choice, std::int32_t speedLimit) {
    const bool redLight = (choice & kChoiceRedLight) != 0;
    const bool speedCamera = (choice & kChoiceSpeedCamera) != 0;
    for (int i = 0; i < ItemListCount(types); ++i) {
        const OverlayType& t = *ItemListAt(types, i);
        // Both flags must agree, not just the chosen one: choice 1 skips a type that has both
        // flags set.
        if ((t.RedLightCamera == 1) == redLight && (t.SpeedCamera == 1) == speedCamera &&
            t.SpeedLimit == speedLimit) {
            return i;
        }
    }
    return -1;
}

int FindOwnOverlayType(const ItemList<OverlayType>* types) {
    for (int i = 0; i < ItemListCount(types); ++i) {
        if (EqualsNoCase(FieldView(ItemListAt(types, i)->Name), kOwnOverlayName)) {
            return i;
        }
    }
    return -1;
}

}  // namespace ks
