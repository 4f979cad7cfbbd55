#include "gpx_track.h"

#include <pugixml.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ks {

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    long long era = (y >= 0 ? y : y - 399) / 400;
    auto yoe = static_cast<unsigned>(y - era * 400);
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool ReadNumber(std::string_view text, std::size_t& pos, std::size_t digits, int& out) {
    if (pos + digits > text.size()) {
        return false;
    }
    int v = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
    }
    pos += digits;
    out = v;
    return true;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

}  // namespace

bool ParseIsoTime(std::string_view text, double& seconds) {
    std::size_t pos = 0;
    int year, month, day, hour, minute, second;
    if (!ReadNumber(text, pos, 4, year) || !Expect(text, pos, '-') ||
        !ReadNumber(text, pos, 2, month) || !Expect(text, pos, '-') ||
        !ReadNumber(text, pos, 2, day) || !Expect(text, pos, 'T') ||
        !ReadNumber(text, pos, 2, hour) || !Expect(text, pos, ':') ||
        !ReadNumber(text, pos, 2, minute) || !Expect(text, pos, ':') ||
        !ReadNumber(text, pos, 2, second)) {
        return false;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return false;
    }
    double fraction = 0.0;
    if (Expect(text, pos, '.')) {
        double scale = 0.1;
        std::size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            fraction += (text[pos] - '0') * scale;
            scale /= 10.0;
            ++pos;
        }
        if (pos == start) {
            return false;
        }
    }
    int offset = 0;
    if (Expect(text, pos, 'Z')) {
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        int oh, om;
        if (!ReadNumber(text, pos, 2, oh) || !Expect(text, pos, ':') ||
            !ReadNumber(text, pos, 2, om)) {
            return false;
        }
        offset = sign * (oh * 3600 + om * 60);
    }
    if (pos != text.size()) {
        return false;
    }
    long long days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    seconds =
        static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second - offset) + fraction;
    return true;
}

bool ParseGpxTrack(std::string_view text, std::vector<TrackPoint>& points, std::string& error) {
    points.clear();
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    if (!parsed) {
        error = std::string("not XML: ") + parsed.description();
        return false;
    }
    pugi::xml_node gpx = doc.child("gpx");
    if (!gpx) {
        error = "no <gpx> element";
        return false;
    }
    std::vector<pugi::xml_node> nodes;
    for (pugi::xml_node trk : gpx.children("trk")) {
        for (pugi::xml_node seg : trk.children("trkseg")) {
            for (pugi::xml_node pt : seg.children("trkpt")) {
                nodes.push_back(pt);
            }
        }
    }
    if (nodes.empty()) {
        for (pugi::xml_node rte : gpx.children("rte")) {
            for (pugi::xml_node pt : rte.children("rtept")) {
                nodes.push_back(pt);
            }
        }
    }
    double first = 0.0;
    bool haveFirst = false;
    for (pugi::xml_node pt : nodes) {
        pugi::xml_attribute lat = pt.attribute("lat");
        pugi::xml_attribute lon = pt.attribute("lon");
        if (!lat || !lon) {
            error = "a point without lat or lon";
            return false;
        }
        char* end = nullptr;
        double la = std::strtod(lat.value(), &end);
        bool latOk = end != lat.value() && *end == '\0';
        double lo = std::strtod(lon.value(), &end);
        bool lonOk = end != lon.value() && *end == '\0';
        if (!latOk || !lonOk || !std::isfinite(la) || !std::isfinite(lo) || la < -90.0 ||
            la > 90.0 || lo < -180.0 || lo > 180.0) {
            error = std::string("a point with a bad position: ") + lat.value() + "," + lon.value();
            return false;
        }
        double t = 0.0;
        const char* timeText = pt.child_value("time");
        bool timed = *timeText != '\0' && ParseIsoTime(timeText, t);
        if (*timeText != '\0' && !timed) {
            error = std::string("a bad time: ") + timeText;
            return false;
        }
        if (!timed) {
            t = points.empty() ? 0.0 : points.back().seconds + first + 1.0;
        }
        if (!haveFirst) {
            first = t;
            haveFirst = true;
        }
        points.push_back(TrackPoint{lo, la, t - first});
    }
    if (points.empty()) {
        error = "no track or route points";
        return false;
    }
    return true;
}

}  // namespace ks
