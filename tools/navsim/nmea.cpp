#include "nmea.h"

#include <charconv>
#include <cmath>
#include <string>

namespace ks::navsim {
namespace {

constexpr double kKmhPerKnot = 1.852;
constexpr double kSecondsPerDay = 86400.0;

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
        auto frac = ParseDouble(std::string("0").append(s.substr(6)));
        if (!frac) {
            return std::nullopt;
        }
        sec += *frac;
    }
    if (h > 23 || m > 59 || sec >= 61) {
        return std::nullopt;
    }
    return h * 3600.0 + m * 60.0 + sec;
}

struct Epoch {
    double timeOfDay = 0;
    bool valid = false;
    bool voided = false;  // one of its sentences says there is no fix
    track::LonLat where;
    std::optional<double> speedKmh;
    std::optional<double> heading;
};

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
    return f.size() >= 13 && (f[12] == "N" || f[12] == "S" || f[12] == "M");
}

// GGA quality 0 (no fix), 7 (manual input) and 8 (simulator) are not positions of the car.
bool IsVoidQuality(std::string_view quality) {
    return quality == "0" || quality == "7" || quality == "8";
}

}  // namespace

std::optional<std::string_view> NmeaSentenceBody(std::string_view line, bool& badChecksum) {
    badChecksum = false;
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
        expected = static_cast<unsigned char>(expected ^ static_cast<unsigned char>(c));
    }
    if (sum.size() != 2 || HexValue(sum[0]) < 0 || HexValue(sum[1]) < 0 ||
        HexValue(sum[0]) * 16 + HexValue(sum[1]) != expected) {
        badChecksum = true;
        return std::nullopt;
    }
    return body;
}

std::optional<double> ParseNmeaAngle(std::string_view value, std::string_view hemisphere,
                                     int degreeDigits) {
    const auto digits = static_cast<std::size_t>(degreeDigits);
    if (value.size() < digits + 2) {
        return std::nullopt;
    }
    auto degrees = ParseDouble(value.substr(0, digits));
    auto minutes = ParseDouble(value.substr(digits));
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

namespace {

// Gathers the sentences of one epoch (one time of day) into one track point at a time.
class NmeaReader {
  public:
    NmeaReader(std::vector<track::TrackPoint>& points, NmeaStats& stats)
        : points_(points), stats_(stats) {}

    void ReadLine(std::string_view line) {
        if (line.find('$') == std::string_view::npos) {
            return;
        }
        ++stats_.sentences;
        bool badChecksum = false;
        auto body = NmeaSentenceBody(line, badChecksum);
        if (!body) {
            ++(badChecksum ? stats_.badChecksum : stats_.unusable);
            return;
        }
        std::vector<std::string_view> fields = SplitFields(*body);
        if (fields[0].size() != 5) {
            ++stats_.unusable;
            return;
        }
        std::string_view type = fields[0].substr(2);
        if (type == "RMC" && fields.size() >= 10) {
            ReadRmc(fields);
        } else if (type == "GGA" && fields.size() >= 7) {
            ReadGga(fields);
        } else if (type == "VTG" && fields.size() >= 5) {
            ReadVtg(fields);
        } else if (type == "RMC" || type == "GGA" || type == "VTG") {
            ++stats_.unusable;
        } else {
            ++stats_.ignored;
        }
    }

    // Ends the last epoch; the number of fixes read.
    std::size_t Finish() {
        FinishEpoch();
        return fixes_;
    }

  private:
    void ReadRmc(const std::vector<std::string_view>& f) {
        auto timeOfDay = ParseTimeOfDay(f[1]);
        auto lat = ParseNmeaAngle(f[3], f[4], 2);
        auto lon = ParseNmeaAngle(f[5], f[6], 3);
        if (timeOfDay && IsVoidRmc(f)) {
            EnterEpoch(*timeOfDay);
            current_->voided = true;
            return;
        }
        if (!timeOfDay || f[2] != "A" || !lat || !lon) {
            ++stats_.unusable;
            return;
        }
        EnterEpoch(*timeOfDay);
        current_->valid = true;
        current_->where = {*lon, *lat};
        if (!current_->speedKmh) {
            current_->speedKmh = ParseSpeed(f[7], kKmhPerKnot);
        }
        if (!current_->heading) {
            current_->heading = ParseCourse(f[8]);
        }
    }

    void ReadGga(const std::vector<std::string_view>& f) {
        auto timeOfDay = ParseTimeOfDay(f[1]);
        auto lat = ParseNmeaAngle(f[2], f[3], 2);
        auto lon = ParseNmeaAngle(f[4], f[5], 3);
        if (timeOfDay && IsVoidQuality(f[6])) {
            EnterEpoch(*timeOfDay);
            current_->voided = true;
            return;
        }
        if (!timeOfDay || f[6].empty() || !lat || !lon) {
            ++stats_.unusable;
            return;
        }
        EnterEpoch(*timeOfDay);
        current_->valid = true;
        current_->where = {*lon, *lat};
    }

    // VTG has no time: it belongs to the epoch of the sentences before it.
    void ReadVtg(const std::vector<std::string_view>& f) {
        if (!current_) {
            ++stats_.unusable;
            return;
        }
        // Old receivers leave out the unit letters: course, course, knots, km/h.
        const bool lettered = f.size() >= 8 && f[2] == "T";
        auto course = ParseCourse(f[1]);
        auto kmh = ParseSpeed(lettered ? f[7] : f[4], 1.0);
        if (course) {
            current_->heading = course;
        }
        if (kmh) {
            current_->speedKmh = kmh;
        }
    }

    // Moves to the epoch of a sentence's time of day; a time far before the last one is the
    // next day.
    void EnterEpoch(double timeOfDay) {
        if (current_ && current_->timeOfDay == timeOfDay) {
            return;
        }
        FinishEpoch();
        if (lastTimeOfDay_ && timeOfDay < *lastTimeOfDay_ - kSecondsPerDay / 2) {
            dayOffset_ += kSecondsPerDay;
        }
        lastTimeOfDay_ = timeOfDay;
        current_ = Epoch{};
        current_->timeOfDay = timeOfDay;
    }

    void FinishEpoch() {
        if (current_ && (current_->valid || current_->voided)) {
            track::TrackPoint point;
            point.time = dayOffset_ + current_->timeOfDay;
            if (!points_.empty() && point.time <= points_.back().time) {
                ++stats_.unusable;  // the receiver's clock ran back: as gpsd, drop it
            } else if (current_->voided) {
                point.fix = false;
                ++stats_.voidFixes;
                points_.push_back(point);
            } else {
                point.where = current_->where;
                point.speedKmh = current_->speedKmh;
                point.heading = current_->heading;
                points_.push_back(point);
                ++fixes_;
            }
        }
        current_.reset();
    }

    std::vector<track::TrackPoint>& points_;
    NmeaStats& stats_;
    std::optional<Epoch> current_;
    double dayOffset_ = 0;
    std::optional<double> lastTimeOfDay_;
    std::size_t fixes_ = 0;
};

}  // namespace

bool ParseNmea(std::string_view log, std::vector<track::TrackPoint>& points, NmeaStats& stats,
               std::string& error) {
    points.clear();
    stats = {};
    NmeaReader reader(points, stats);
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string_view::npos) {
            end = log.size();
        }
        reader.ReadLine(log.substr(start, end - start));
        start = end + 1;
    }
    if (reader.Finish() == 0) {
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
