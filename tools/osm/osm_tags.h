#pragma once
// The tag values of OpenStreetMap that the camera import reads: speed limits and directions.

#include <optional>
#include <string>
#include <string_view>

namespace ks::osm {

struct Speed {
    double value = 0;  // in its own unit
    bool mph = false;  // else km/h
};

// "50", "50 km/h", "50kmh", "30 mph", "30mph"; nothing for what names no number ("DE:urban",
// "signals", "variable", "none", "50;70") or for a limit of 0 or above 400 km/h.
[[nodiscard]] std::optional<Speed> ParseSpeed(std::string_view text);

// value in km/h or mph, rounded to whole units.
[[nodiscard]] int SpeedIn(const Speed& speed, bool mph);

// "90", "270.5" or a compass point ("N", "NNE" ... "NNW") as degrees from north, clockwise;
// nothing for other forms ("forward", "45-90").
[[nodiscard]] std::optional<double> ParseDirection(std::string_view text);

}  // namespace ks::osm
