/*
 * Turns the text of a GPX document into lists of track and route points. ReadGpxPoints parses the
 * XML and hands each point element to ReadPoint, which sends the raw texts through ParseGpxNumber
 * and ParseIsoTime. A value that fails its check becomes an empty optional and the point is kept;
 * only malformed XML or a missing gpx element fails the whole read. ParseIsoTime moves one
 * position through the text with ReadInt and Expect, then has DaysFromCivil count the days.
 * Nothing is kept between calls.
 */
#include "gpx_points.h"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>

namespace ks {
namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end of a year.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted by 399 to round down: year -1
    // gives era -1 and year 399 within it.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // March becomes month 0 and February month 11. The -3 wraps around as unsigned and the sum
    // wraps back, which is well defined. For 22 December the month is 9, (153 * 9 + 2) / 5 is 275,
    // and adding 21 gives day 296.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 is the count from 1 March of year 0 to the epoch. For
    // 1970-01-01 the era is 4 and doe is 135080, so 584388 + 135080 - 719468 gives 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Reads exactly the given number of digits and moves pos only on success.
bool ReadInt(std::string_view text, std::size_t& pos, std::size_t digits, int& out) {
    if (pos + digits > text.size()) {
        return false;
    }
    auto [end, ec] = std::from_chars(text.data() + pos, text.data() + pos + digits, out);
    // from_chars takes a minus sign, so "-1" would pass as a two-character field without the last
    // check. A field with fewer digits is caught by comparing end.
    if (ec != std::errc() || end != text.data() + pos + digits || text[pos] == '-') {
        return false;
    }
    pos += digits;
    return true;
}

// On a mismatch pos stays put, so callers can try one character after another, as for T, t or a
// space.
bool Expect(std::string_view text, std::size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

GpxPoint ReadPoint(const pugi::xml_node& node) {
    GpxPoint p;
    pugi::xml_attribute lat = node.attribute("lat");
    pugi::xml_attribute lon = node.attribute("lon");
    // A missing attribute is a null handle in pugixml and its value() is an empty string, so the
    // lines below need no test of their own.
    p.hasLatLon = lat && lon;
    p.latText = lat.value();
    p.lonText = lon.value();
    if (auto v = ParseGpxNumber(p.latText); v && std::fabs(*v) <= 90.0) {
        p.latitude = v;
    }
    if (auto v = ParseGpxNumber(p.lonText); v && std::fabs(*v) <= 180.0) {
        p.longitude = v;
    }
    p.timeText = node.child_value("time");
    // A point without a time has an empty text here, which ParseIsoTime refuses, so time stays
    // empty.
    p.time = ParseIsoTime(p.timeText);
    if (auto v = ParseGpxNumber(node.child_value("speed")); v && *v >= 0) {
        p.speed = v;
    }
    if (auto v = ParseGpxNumber(node.child_value("course")); v && *v >= 0 && *v < 360) {
        p.course = v;
    }
    return p;
}

}  // namespace

std::optional<double> ParseIsoTime(std::string_view text) {
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The checks short-circuit from left to right, so their order is the layout of the text, and
    // each one starts where the one before it stopped.
    if (!ReadInt(text, pos, 4, year) || !Expect(text, pos, '-') || !ReadInt(text, pos, 2, month) ||
        !Expect(text, pos, '-') || !ReadInt(text, pos, 2, day) ||
        !(Expect(text, pos, 'T') || Expect(text, pos, 't') || Expect(text, pos, ' ')) ||
        !ReadInt(text, pos, 2, hour) || !Expect(text, pos, ':') || !ReadInt(text, pos, 2, minute) ||
        !Expect(text, pos, ':') || !ReadInt(text, pos, 2, second)) {
        return std::nullopt;
    }
    // Second 60 is let through for leap seconds and gives the same value as second 0 of the next
    // minute. Negative fields need no check, since ReadInt refuses a minus sign.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    double fraction = 0;
    if (Expect(text, pos, '.')) {
        double scale = 0.1;
        // Remembered so that a point with no digit after it can be refused. For ".25" the loop
        // adds 2 * 0.1 and 5 * 0.01.
        const std::size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            fraction += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start) {
            return std::nullopt;
        }
    }
    int offsetSeconds = 0;
    // The body is empty on purpose: the zone letter is consumed and the offset stays 0, as it does
    // when no zone is given.
    if (Expect(text, pos, 'Z') || Expect(text, pos, 'z')) {
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        int oh = 0, om = 0;
        if (!ReadInt(text, pos, 2, oh) || !Expect(text, pos, ':') || !ReadInt(text, pos, 2, om)) {
            return std::nullopt;
        }
        // The sign covers the minutes too: -04:30 gives -16200, and subtracting that below moves
        // the time later, to UTC.
        offsetSeconds = sign * (oh * 3600 + om * 60);
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    const std::int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // days is 64 bits wide, so the whole sum is computed in 64 bits before it becomes a double.
    return static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds) +
           fraction;
}

std::optional<double> ParseGpxNumber(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && space(s.back())) {
        s.remove_suffix(1);
    }
    // from_chars does not accept a leading plus sign, so it is dropped first.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character it can't use, so end must be the end of the text, or
    // "12abc" would pass as 12. It also reads "inf" and "nan", which isfinite turns away.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

bool ReadGpxPoints(std::string_view xml, GpxPoints& points, std::string& error) {
    // Cleared first, so that a failed read leaves no points from an earlier call.
    points = {};
    // The document lives only during this call; ReadPoint copies the texts it keeps into strings,
    // so the points outlive it.
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed) {
        error = std::string("not well-formed XML at byte ") + std::to_string(parsed.offset) + ": " +
                parsed.description();
        return false;
    }
    pugi::xml_node gpx = doc.child("gpx");
    if (!gpx) {
        error = "no <gpx> element";
        return false;
    }
    // The loops take direct children only and join all tracks and segments into one list, so the
    // borders between segments are not recorded.
    for (pugi::xml_node trk : gpx.children("trk")) {
        for (pugi::xml_node seg : trk.children("trkseg")) {
            for (pugi::xml_node pt : seg.children("trkpt")) {
                points.track.push_back(ReadPoint(pt));
            }
        }
    }
    for (pugi::xml_node rte : gpx.children("rte")) {
        for (pugi::xml_node pt : rte.children("rtept")) {
            points.route.push_back(ReadPoint(pt));
        }
    }
    return true;
}

}  // namespace ks
