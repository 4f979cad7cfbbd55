/*
 * Turns an NMEA log into time-ordered track points. ParseNmea() walks the lines, has each sentence
 * checked and stripped by NmeaSentenceBody(), splits it into fields and merges the sentences of
 * one time of day into the current Epoch; a new time, or the end of the log, closes that epoch
 * into at most one point. Times count in seconds from midnight of the log's first day. The fields
 * are views into the log, so they last no longer than the text the caller passed.
 */
#include "nmea.h"

#include <charconv>
#include <cmath>
#include <string>

namespace ks::navsim {
namespace {

constexpr double kKmhPerKnot = 1.852;
constexpr double kSecondsPerDay = 86400.0;

// Empty fields are kept, since NMEA fields are known by their position: "RMC,,A" gives three. Even
// an empty body gives one field, so f[0] exists for the caller.
std::vector<std::string_view> SplitFields(std::string_view body) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = body.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(body.substr(start));
            return fields;
        }
        fields.push_back(body.substr(start, comma - start));
        start = comma + 1;
    }
}

std::optional<double> ParseDouble(std::string_view s) {
    if (s.empty()) {
        return std::nullopt;
    }
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars also reads "inf" and "nan" as numbers; neither may become a speed or an angle.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// "hhmmss" or "hhmmss.sss" to seconds of the day.
std::optional<double> ParseTimeOfDay(std::string_view s) {
    if (s.size() < 6) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < 6; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return std::nullopt;
        }
    }
    const int h = (s[0] - '0') * 10 + (s[1] - '0');
    const int m = (s[2] - '0') * 10 + (s[3] - '0');
    double sec = (s[4] - '0') * 10 + (s[5] - '0');
    if (s.size() > 6) {
        if (s[6] != '.') {
            return std::nullopt;
        }
        // s.substr(6) begins with the point; with a zero before it, ".5" is read as 0.5. For
        // "123519.5" the result is 43200 + 2100 + 19.5 = 45319.5.
        auto frac = ParseDouble(std::string("0").append(s.substr(6)));
        if (!frac) {
            return std::nullopt;
        }
        sec += *frac;
    }
    // Seconds up to just below 61 leave room for a leap second.
    if (h > 23 || m > 59 || sec >= 61) {
        return std::nullopt;
    }
    return h * 3600.0 + m * 60.0 + sec;
}

// What the sentences of one time of day have given so far. voided outweighs valid when the epoch
// is closed, in whichever order the two were set.
struct Epoch {
    double timeOfDay = 0;
    bool valid = false;
    bool voided = false;  // one of its sentences says there is no fix
    track::LonLat where;
    std::optional<double> speedKmh;
    std::optional<double> heading;
};

// A course of 360 becomes 0, so a heading stays in 0 to below 360. An empty field gives none.
std::optional<double> ParseCourse(std::string_view s) {
    auto v = ParseDouble(s);
    if (!v || *v < 0 || *v > 360) {
        return std::nullopt;
    }
    return *v >= 360 ? 0.0 : *v;
}

std::optional<double> ParseSpeed(std::string_view s, double factor) {
    auto v = ParseDouble(s);
    if (!v || *v < 0) {
        return std::nullopt;
    }
    return *v * factor;
}

// RMC status V, or a mode indicator (NMEA 2.3 on) of no fix, simulator or manual input.
bool IsVoidRmc(const std::vector<std::string_view>& f) {
    if (f[2] == "V") {
        return true;
    }
    // The mode is the thirteenth field; shorter sentences lack it and are judged by their status
    // alone.
    return f.size() >= 13 && (f[12] == "N" || f[12] == "S" || f[12] == "M");
}

// GGA quality 0 (no fix), 7 (manual input) and 8 (simulator) are not positions of the car.
bool IsVoidQuality(std::string_view quality) {
    return quality == "0" || quality == "7" || quality == "8";
}

}  // namespace

std::optional<std::string_view> NmeaSentenceBody(std::string_view line, bool& badChecksum) {
    badChecksum = false;
    // Line ends and blanks go first, as the checksum must be exactly two characters.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
        line.remove_suffix(1);
    }
    std::size_t dollar = line.find('$');
    if (dollar == std::string_view::npos) {
        return std::nullopt;
    }
    line.remove_prefix(dollar + 1);
    std::size_t star = line.find('*');
    if (star == std::string_view::npos) {
        return line;
    }
    std::string_view body = line.substr(0, star);
    std::string_view sum = line.substr(star + 1);
    unsigned char expected = 0;
    for (char c : body) {
        // The checksum is the XOR of the characters between '$' and '*': for the body "GP" 0x47 ^
        // 0x50 = 0x17, so "$GP*17" passes.
        expected = static_cast<unsigned char>(expected ^ static_cast<unsigned char>(c));
    }
    if (sum.size() != 2 || HexValue(sum[0]) < 0 || HexValue(sum[1]) < 0 ||
        HexValue(sum[0]) * 16 + HexValue(sum[1]) != expected) {
        badChecksum = true;
        return std::nullopt;
    }
    return body;
}

// The degrees take a fixed number of digits and the rest is minutes: "4807.038" with "N" and 2 is
// 48 + 7.038 / 60 = 48.1173. Minutes of 60 or more and values past 90 or 180 degrees are refused.
std::optional<double> ParseNmeaAngle(std::string_view value, std::string_view hemisphere,
                                     int degreeDigits) {
    const auto digits = static_cast<std::size_t>(degreeDigits);
    if (value.size() < digits + 2) {
        return std::nullopt;
    }
    auto degrees = ParseDouble(value.substr(0, digits));
    auto minutes = ParseDouble(value.substr(digits));
    // The digit test also refuses a sign or a point in the degree part, which ParseDouble() could
    // let through.
    if (!degrees || !minutes || *degrees < 0 || *minutes < 0 || *minutes >= 60 ||
        value.substr(0, digits).find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    double v = *degrees + *minutes / 60.0;
    const double limit = degreeDigits == 2 ? 90.0 : 180.0;
    if (v > limit) {
        return std::nullopt;
    }
    if (hemisphere == "S" || hemisphere == "W") {
        v = -v;
    } else if (hemisphere != "N" && hemisphere != "E") {
        return std::nullopt;
    }
    return v;
}

bool ParseNmea(std::string_view log, std::vector<track::TrackPoint>& points, NmeaStats& stats,
               std::string& error) {
    points.clear();
    stats = {};
    std::optional<Epoch> current;
    double dayOffset = 0;
    std::optional<double> lastTimeOfDay;

    std::size_t fixes = 0;
    auto finish = [&]() {
        if (current && (current->valid || current->voided)) {
            track::TrackPoint p;
            p.time = dayOffset + current->timeOfDay;
            if (!points.empty() && p.time <= points.back().time) {
                ++stats.unusable;  // the receiver's clock ran back: as gpsd, drop it
            } else if (current->voided) {
                p.fix = false;
                ++stats.voidFixes;
                points.push_back(p);
            } else {
                p.where = current->where;
                p.speedKmh = current->speedKmh;
                p.heading = current->heading;
                points.push_back(p);
                ++fixes;
            }
        }
        current.reset();
    };
    // Moves to the epoch of a sentence's time of day.
    auto enter = [&](double timeOfDay) {
        if (current && current->timeOfDay == timeOfDay) {
            return;
        }
        // Closed before dayOffset moves: the old epoch still belongs to the old day.
        finish();
        // From 23:59:50 (86390) to 00:00:05 (5) the time falls below 86390 - 43200, so the new
        // point lies at 86400 + 5 = 86405. A smaller step back keeps the day and fails the order
        // test in finish().
        if (lastTimeOfDay && timeOfDay < *lastTimeOfDay - kSecondsPerDay / 2) {
            dayOffset += kSecondsPerDay;
        }
        lastTimeOfDay = timeOfDay;
        current = Epoch{};
        current->timeOfDay = timeOfDay;
    };

    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string_view::npos) {
            end = log.size();
        }
        std::string_view line = log.substr(start, end - start);
        start = end + 1;
        if (line.find('$') == std::string_view::npos) {
            continue;
        }
        ++stats.sentences;
        bool badChecksum = false;
        auto body = NmeaSentenceBody(line, badChecksum);
        if (!body) {
            if (badChecksum) {
                ++stats.badChecksum;
            } else {
                ++stats.unusable;
            }
            continue;
        }
        std::vector<std::string_view> f = SplitFields(*body);
        if (f[0].size() != 5) {
            ++stats.unusable;
            continue;
        }
        std::string_view type = f[0].substr(2);
        if (type == "RMC" && f.size() >= 10) {
            auto tod = ParseTimeOfDay(f[1]);
            auto lat = ParseNmeaAngle(f[3], f[4], 2);
            auto lon = ParseNmeaAngle(f[5], f[6], 3);
            // Tested before the position, since a void sentence may leave its coordinates empty;
            // it needs only a time.
            if (tod && IsVoidRmc(f)) {
                enter(*tod);
                current->voided = true;
                continue;
            }
            if (!tod || f[2] != "A" || !lat || !lon) {
                ++stats.unusable;
                continue;
            }
            enter(*tod);
            current->valid = true;
            current->where = {*lon, *lat};
            // Filled only when still open, so a VTG that came earlier in the same epoch keeps its
            // say; a later one overwrites.
            if (!current->speedKmh) {
                current->speedKmh = ParseSpeed(f[7], kKmhPerKnot);
            }
            if (!current->heading) {
                current->heading = ParseCourse(f[8]);
            }
        } else if (type == "GGA" && f.size() >= 7) {
            auto tod = ParseTimeOfDay(f[1]);
            auto lat = ParseNmeaAngle(f[2], f[3], 2);
            auto lon = ParseNmeaAngle(f[4], f[5], 3);
            if (tod && IsVoidQuality(f[6])) {
                enter(*tod);
                current->voided = true;
                continue;
            }
            if (!tod || f[6].empty() || !lat || !lon) {
                ++stats.unusable;
                continue;
            }
            enter(*tod);
            current->valid = true;
            current->where = {*lon, *lat};
        } else if (type == "VTG" && f.size() >= 5) {
            // VTG carries no time and joins the epoch already open, so one ahead of the first
            // timed sentence has nowhere to go.
            if (!current) {
                ++stats.unusable;
                continue;
            }
            // Old receivers leave out the unit letters: course, course, knots, km/h.
            const bool lettered = f.size() >= 8 && f[2] == "T";
            auto course = ParseCourse(f[1]);
            // Lettered, "054.7,T,034.4,M,005.5,N,010.2,K" has km/h at f[7]; without letters the
            // four values fill f[1] to f[4].
            auto kmh = ParseSpeed(lettered ? f[7] : f[4], 1.0);
            if (course) {
                current->heading = course;
            }
            if (kmh) {
                current->speedKmh = kmh;
            }
        } else if (type == "RMC" || type == "GGA" || type == "VTG") {
            ++stats.unusable;
        } else {
            ++stats.ignored;
        }
    }
    // No later sentence closes the last epoch.
    finish();
    // Void points alone are no track: they are cleared, while stats keeps the counts.
    if (fixes == 0) {
        error = "no valid fix in the log";
        if (stats.voidFixes > 0) {
            error += " (" + std::to_string(stats.voidFixes) +
                     " times without a fix: void, or a receiver in simulator mode)";
        }
        points.clear();
        return false;
    }
    return true;
}

}  // namespace ks::navsim
