#include "drive_options.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace ks {

namespace {

constexpr double kLongestDriveSeconds = 7 * 24 * 3600.0;
constexpr std::uint32_t kLongestIntervalMs = 600000;

bool ParseDouble(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end != text.c_str() && *end == '\0' && std::isfinite(out);
}

bool ParseStraight(const std::string& text, DriveOptions& o) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        parts.push_back(part);
    }
    double v[5];
    if (parts.size() != 5) {
        return false;
    }
    for (int i = 0; i < 5; ++i) {
        if (!ParseDouble(parts[static_cast<std::size_t>(i)], v[i])) {
            return false;
        }
    }
    o.longitude = v[0];
    o.latitude = v[1];
    o.heading = v[2];
    o.speedKmh = v[3];
    o.seconds = v[4];
    return o.longitude >= -180 && o.longitude <= 180 && o.latitude >= -90 && o.latitude <= 90 &&
           o.speedKmh >= 0 && o.speedKmh < 1000 && o.seconds >= 0 &&
           o.seconds <= kLongestDriveSeconds;
}

}  // namespace

bool ParseDriveOptions(const std::vector<std::string>& args, DriveOptions& options,
                       std::string& error) {
    options = DriveOptions{};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--map") {
            if (!value(options.mapName))
                return false;
        } else if (a == "--folder") {
            if (!value(options.mapFolder))
                return false;
        } else if (a == "--gpx") {
            if (!value(options.gpxFile))
                return false;
        } else if (a == "--registry") {
            if (!value(options.registryFile))
                return false;
        } else if (a == "--straight") {
            if (!value(v))
                return false;
            if (!ParseStraight(v, options)) {
                error = "--straight wants LON,LAT,HEADING,SPEED_KMH,SECONDS: " + v;
                return false;
            }
            options.straight = true;
        } else if (a == "--interval") {
            if (!value(v))
                return false;
            double ms = 0;
            if (!ParseDouble(v, ms) || ms < 1 || ms > kLongestIntervalMs || ms != std::floor(ms)) {
                error = "--interval wants milliseconds from 1 to 600000: " + v;
                return false;
            }
            options.intervalMs = static_cast<std::uint32_t>(ms);
        } else {
            error = "unknown argument: " + a;
            return false;
        }
    }
    if (options.mapName.empty() || options.mapFolder.empty()) {
        error = "--map and --folder are required";
        return false;
    }
    if (options.straight == !options.gpxFile.empty()) {
        error = "give exactly one of --gpx and --straight";
        return false;
    }
    return true;
}

}  // namespace ks
