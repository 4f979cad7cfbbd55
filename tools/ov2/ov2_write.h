#pragma once
// POIs from CSV text into overlay records: "longitude,latitude,name[,direction]" in decimal
// degrees, names in UTF-8, the direction the camera watches in degrees clockwise from north.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ov2_formats.h"

namespace ks::ov2 {

// Where the CSV text is wrong: its line (from 1; the line a record starts on) and field.
struct InputError {
    std::size_t line = 0;
    std::string field;  // "header", "longitude", "latitude", "name", "direction" or "record"
    std::string reason;
    [[nodiscard]] std::string Text() const;  // "line 3: latitude: 91 is outside -90 to 90"
};

// Writes a record for each POI of csv into out, a simple record, or an extended one whose further
// data holds the direction when the POI has one. Stops at the first error, which it returns;
// what was written before it is then no overlay to keep.
std::optional<InputError> WriteCsvPois(std::string_view csv, OutBuffer& out);

}  // namespace ks::ov2
