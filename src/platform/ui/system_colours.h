#pragma once
// The device's colour references and the few system colours the user interface uses. The
// values are those of the device's default scheme, so that screens look alike everywhere.

#include <cstdint>

namespace ks {

// 0x00BBGGRR, as the device stores colours.
using ColourRef = std::uint32_t;

constexpr ColourRef Rgb(int r, int g, int b) {
    return static_cast<ColourRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(ColourRef c) {
    return static_cast<int>(c & 0xFF);
}
constexpr int GreenOf(ColourRef c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int BlueOf(ColourRef c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

enum SystemColour : int {
    kColorWindow = 5,
    kColorWindowFrame = 6,
    kColorWindowText = 8,
    kColorGrayText = 17,
};

constexpr ColourRef SysColour(int index) {
    switch (index) {
        case kColorWindow:
            return Rgb(255, 255, 255);
        case kColorGrayText:
            return Rgb(128, 128, 128);
        case kColorWindowFrame:
        case kColorWindowText:
        default:
            return Rgb(0, 0, 0);
    }
}

}  // namespace ks
