#pragma once
// The points of a GPX document as written, each value checked but not yet judged: what a point
// without a position or time means is the reader's decision.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ks {

// Seconds since 1970 of an ISO 8601 time as GPX writers put it ("2026-12-22T04:30:00Z",
// "...T04:30:00.250+01:00"; a time without zone is UTC).
std::optional<double> ParseIsoTime(std::string_view text);

// A finite decimal number; surrounding whitespace and a leading '+' are allowed.
std::optional<double> ParseGpxNumber(std::string_view text);

struct GpxPoint {
    bool hasLatLon = false;  // both attributes present
    std::string latText, lonText;
    std::optional<double> latitude;  // empty when not a number or beyond the poles
    std::optional<double> longitude;
    std::string timeText;          // empty when the point has no <time>
    std::optional<double> time;    // seconds since 1970
    std::optional<double> speed;   // GPX 1.0 <speed> in m/s, when not negative
    std::optional<double> course;  // GPX 1.0 <course> in degrees, when in [0, 360)

    bool HasPosition() const { return latitude && longitude; }
};

struct GpxPoints {
    std::vector<GpxPoint> track;  // every track and segment in document order
    std::vector<GpxPoint> route;
};

// False with a reason when the text is not XML or not GPX; no points at all is not an error here.
[[nodiscard]] bool ReadGpxPoints(std::string_view xml, GpxPoints& points, std::string& error);

}  // namespace ks
