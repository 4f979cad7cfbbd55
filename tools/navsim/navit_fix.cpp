/*
 * Turns Navit's text answers into a position fix, and overlay POIs into a Navit textfile map.
 * NavitFixJudge::Take() first refuses readings that do not parse, then uses the fix time to date
 * and compare fixes, so it must be called again and again with a clock that does not run back. A
 * refused reading gives the Fix as it was constructed.
 */
#include "navit_fix.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace ks::navsim {
namespace {

constexpr double kOverlayUnitsPerDegree = 100000.0;

bool ToNumber(const std::string& text, double& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

}  // namespace

std::optional<double> ParseIsoTime(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
    char zone = 0;
    int used = 0;
    // %n is not counted among the seven conversions; used then shows whether text follows the
    // zone.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf%c%n", &year, &month, &day, &hour,
                    &minute, &second, &zone, &used) != 7 ||
        zone != 'Z' || static_cast<std::size_t>(used) != text.size() || month < 1 || month > 12 ||
        day < 1 || day > 31 || hour > 23 || minute > 59 || second < 0 || second >= 61) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // timegm takes the fields as UTC; the seconds are added afterwards to keep their fraction.
    return static_cast<double>(::timegm(&tm)) + second;
}

std::optional<track::LonLat> ParseCoordGeo(const std::string& text) {
    const std::size_t blank = text.find(' ');
    track::LonLat where;
    if (blank == std::string::npos || !ToNumber(text.substr(0, blank), where.lon) ||
        !ToNumber(text.substr(blank + 1), where.lat) || where.lon < -180 || where.lon > 180 ||
        where.lat < -90 || where.lat > 90 || (where.lon == 0 && where.lat == 0)) {
        return std::nullopt;
    }
    return where;
}

track::Fix NavitFixJudge::Take(const std::optional<NavitReading>& reading, double now) {
    track::Fix fix;
    if (!reading) {
        return fix;
    }
    const std::optional<track::LonLat> where = ParseCoordGeo(reading->coordGeo);
    double speed = 0;
    double heading = 0;
    if (reading->fixType.empty() || reading->fixType == "0" || !where ||
        !ToNumber(reading->speed, speed) || !ToNumber(reading->direction, heading) || speed < 0) {
        return fix;
    }
    // Entered only for a new fix time; repeated readings of one fix keep the earlier verdict and
    // the old timeChangedAt_.
    if (!timeChangedAt_ || reading->fixTime != lastTimeText_) {
        lastTimeText_ = reading->fixTime;
        timeChangedAt_ = now;
        const std::optional<double> seconds = ParseIsoTime(reading->fixTime);
        previous_ = latest_;
        // An unreadable time empties latest_, so neither this fix nor the next has a pair to
        // compare.
        latest_ = seconds ? std::optional<Seen>(Seen{*seconds, *where}) : std::nullopt;
        motionAgrees_ = false;
        if (previous_ && latest_ && latest_->fixSeconds > previous_->fixSeconds) {
            // 36 km/h over 1 s expects 10 m, so 2 m of motion is enough.
            const double expected = speed / 3.6 * (latest_->fixSeconds - previous_->fixSeconds);
            motionAgrees_ = track::DistanceMetres(previous_->where, latest_->where) >=
                            kNavitLeastMotionShare * expected;
        }
    }
    if (now - *timeChangedAt_ > kNavitStaleSeconds) {
        return fix;
    }
    // The first fix has nothing before it, so at 10 km/h or more it is held back until a second
    // one shows motion.
    if (speed >= kNavitCheckedSpeedKmh && !motionAgrees_) {
        return fix;
    }
    fix.valid = true;
    fix.where = *where;
    fix.speedKmh = speed;
    fix.heading = heading;
    return fix;
}

std::string NavitPoiMap(const std::vector<OverlayPois>& overlays) {
    std::string text;
    char line[200];
    for (const OverlayPois& overlay : overlays) {
        std::string label;
        for (char c : overlay.name) {
            // A quote would end the label early and a line break the entry.
            label += c == '"' || c == '\n' || c == '\r' ? ' ' : c;
        }
        for (const auto& [x, y] : overlay.pois) {
            std::snprintf(line, sizeof line, "%.5f %.5f type=tec_common label=\"",
                          x / kOverlayUnitsPerDegree, y / kOverlayUnitsPerDegree);
            text += line + label + "\"\n";
        }
    }
    return text;
}

}  // namespace ks::navsim
