#pragma once
// The overlays a drive's text fixture lists, one point a line: "name<TAB>lon<TAB>lat" in
// degrees; empty lines and '#' comments are skipped.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ks::test {

struct ListedPoint {
    std::int32_t longitude;  // 1e-5 degrees, as an overlay stores it
    std::int32_t latitude;
};

// The points of each overlay by name, in the order the listing gives them.
inline std::map<std::string, std::vector<ListedPoint>> ReadOverlayListing(
    const std::filesystem::path& listing) {
    std::map<std::string, std::vector<ListedPoint>> overlays;
    std::ifstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string name, lon, lat;
        std::getline(fields, name, '\t');
        std::getline(fields, lon, '\t');
        std::getline(fields, lat, '\t');
        overlays[name].push_back(
            {static_cast<std::int32_t>(std::lround(std::stod(lon) * 100000.0)),
             static_cast<std::int32_t>(std::lround(std::stod(lat) * 100000.0))});
    }
    return overlays;
}

}  // namespace ks::test
