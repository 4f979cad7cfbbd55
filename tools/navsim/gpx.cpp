#include "gpx.h"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>

namespace ks::navsim {
namespace {

constexpr double kKmhPerMetrePerSecond = 3.6;

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool ReadInt(std::string_view text, std::size_t& pos, std::size_t digits, int& out) {
    if (pos + digits > text.size()) {
        return false;
    }
    auto [end, ec] = std::from_chars(text.data() + pos, text.data() + pos + digits, out);
    if (ec != std::errc() || end != text.data() + pos + digits) {
        return false;
    }
    pos += digits;
    return true;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

std::optional<double> ParseNumber(const char* text) {
    std::string_view s(text);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

bool ReadPoint(const pugi::xml_node& node, TrackPoint& point, bool& timed) {
    auto lat = ParseNumber(node.attribute("lat").as_string());
    auto lon = ParseNumber(node.attribute("lon").as_string());
    if (!lat || !lon || std::fabs(*lat) > 90.0 || std::fabs(*lon) > 180.0) {
        return false;
    }
    point.where = {*lon, *lat};
    auto time = ParseIsoTime(node.child_value("time"));
    if (time) {
        point.time = *time;
    } else {
        timed = false;
    }
    if (auto speed = ParseNumber(node.child_value("speed")); speed && *speed >= 0) {
        point.speedKmh = *speed * kKmhPerMetrePerSecond;
    }
    if (auto course = ParseNumber(node.child_value("course"));
        course && *course >= 0 && *course < 360) {
        point.heading = *course;
    }
    return true;
}

}  // namespace

std::optional<double> ParseIsoTime(std::string_view text) {
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ReadInt(text, pos, 4, year) || !Expect(text, pos, '-') || !ReadInt(text, pos, 2, month) ||
        !Expect(text, pos, '-') || !ReadInt(text, pos, 2, day) ||
        !(Expect(text, pos, 'T') || Expect(text, pos, 't') || Expect(text, pos, ' ')) ||
        !ReadInt(text, pos, 2, hour) || !Expect(text, pos, ':') || !ReadInt(text, pos, 2, minute) ||
        !Expect(text, pos, ':') || !ReadInt(text, pos, 2, second)) {
        return std::nullopt;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    double fraction = 0;
    if (Expect(text, pos, '.')) {
        double scale = 0.1;
        std::size_t start = pos;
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
    if (Expect(text, pos, 'Z') || Expect(text, pos, 'z')) {
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        int oh = 0, om = 0;
        if (!ReadInt(text, pos, 2, oh) || !Expect(text, pos, ':') || !ReadInt(text, pos, 2, om)) {
            return std::nullopt;
        }
        offsetSeconds = sign * (oh * 3600 + om * 60);
    }
    // GPX times are UTC; a time without zone is taken as UTC too.
    if (pos != text.size()) {
        return std::nullopt;
    }
    const std::int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds) +
           fraction;
}

bool ParseGpx(std::string_view xml, GpxTrack& track, std::string& error) {
    track = {};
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
    bool timed = true;
    std::size_t rejected = 0;
    for (pugi::xml_node trk : gpx.children("trk")) {
        for (pugi::xml_node seg : trk.children("trkseg")) {
            for (pugi::xml_node pt : seg.children("trkpt")) {
                TrackPoint point;
                if (ReadPoint(pt, point, timed)) {
                    track.points.push_back(point);
                } else {
                    ++rejected;
                }
            }
        }
    }
    if (track.points.empty()) {
        for (pugi::xml_node rte : gpx.children("rte")) {
            for (pugi::xml_node pt : rte.children("rtept")) {
                TrackPoint point;
                if (ReadPoint(pt, point, timed)) {
                    track.points.push_back(point);
                } else {
                    ++rejected;
                }
            }
        }
    }
    if (track.points.empty()) {
        error = rejected > 0 ? "no point with a valid position" : "no track or route points";
        return false;
    }
    track.timed = timed;
    return true;
}

}  // namespace ks::navsim
