#pragma once
// The test name of a parameterised case, made from its legend.

#include <string>
#include <string_view>

namespace ks::test {

// Its letters and digits, every other run of characters one underscore
// ("mph, limit 50: 80 km/h" -> "mph_limit_50_80_km_h").
inline std::string LegendAsTestName(std::string_view legend) {
    std::string name;
    for (char c : legend) {
        const bool keep =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (keep) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') {
        name.pop_back();
    }
    return name;
}

}  // namespace ks::test
