/*
 * Turns the free text of a speed or direction tag into numbers, or into nothing when the text has
 * another form. Both parsers trim first and share one strict decimal reader. A speed keeps the
 * unit it was written in, so conversion and rounding happen once, when a whole number in a chosen
 * unit is asked for.
 */
#include "osm_tags.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace ks::osm {
namespace {

constexpr double kKmPerMile = 1.609344;
constexpr double kMaxKmh = 400;

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// A plain decimal number, the whole of text; no sign, no exponent.
std::optional<double> ParseNumber(std::string_view text) {
    // ParseSpeed passes an empty view when the text starts with no digit, as "signals" does.
    if (text.empty() || text.size() > 12) {
        return std::nullopt;
    }
    int dots = 0;
    for (char c : text) {
        if (c == '.') {
            ++dots;
        } else if (!std::isdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
    }
    if (dots > 1 || text.front() == '.' || text.back() == '.') {
        return std::nullopt;
    }
    // strtod needs a terminating zero, which a view does not promise, hence the copy.
    return std::strtod(std::string(text).c_str(), nullptr);
}

}  // namespace

std::optional<Speed> ParseSpeed(std::string_view text) {
    text = Trim(text);
    std::size_t digits = 0;
    while (digits < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[digits])) || text[digits] == '.')) {
        ++digits;
    }
    std::optional<double> number = ParseNumber(text.substr(0, digits));
    if (!number) {
        return std::nullopt;
    }
    // Whatever follows the number must be a known unit and nothing else: "50;70" leaves ";70" and
    // is refused.
    std::string_view unit = Trim(text.substr(digits));
    Speed speed{*number, false};
    if (unit == "mph") {
        speed.mph = true;
    } else if (!unit.empty() && unit != "km/h" && unit != "kmh" && unit != "kph") {
        return std::nullopt;
    }
    // The range is checked in km/h for both units: 248 mph is 399.1 km/h and passes, 249 mph is
    // 400.7 and does not.
    const double kmh = speed.mph ? speed.value * kKmPerMile : speed.value;
    if (kmh <= 0 || kmh > kMaxKmh) {
        return std::nullopt;
    }
    return speed;
}

int SpeedIn(const Speed& speed, bool mph) {
    double value = speed.value;
    // 30 mph asked for in km/h is 48.28, so 48.
    if (speed.mph != mph) {
        value = mph ? value / kKmPerMile : value * kKmPerMile;
    }
    return static_cast<int>(std::lround(value));
}

std::optional<double> ParseDirection(std::string_view text) {
    static constexpr std::array<std::string_view, 16> kPoints = {
        "N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
        "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
    text = Trim(text);
    for (std::size_t i = 0; i < kPoints.size(); ++i) {
        if (text == kPoints[i]) {
            // The points stand 22.5 degrees apart in clockwise order: "SW" has index 10 and gives
            // 225.
            return 22.5 * static_cast<double>(i);
        }
    }
    std::optional<double> degrees = ParseNumber(text);
    if (!degrees || *degrees > 360) {
        return std::nullopt;
    }
    // North has one value only, so 360 becomes 0.
    return *degrees == 360 ? 0.0 : *degrees;
}

}  // namespace ks::osm
