// GPX and NMEA logs from anywhere, as navsim reads and replays them: parsing never crashes, a
// log it accepts has a point, and every fix the replay serves is a real place with a real
// speed and heading. Built twice: FUZZ_GPX reads GPX, otherwise NMEA.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "gpx.h"
#include "nmea.h"
#include "track.h"

namespace {

void CheckReplay(std::vector<ks::track::TrackPoint> points, bool loop) {
    ks::track::TrackReplay replay(std::move(points), loop);
    const double duration = replay.Duration();
    if (!(duration >= 0)) {
        std::abort();
    }
    for (double f : {0.0, 0.1, 0.37, 0.5, 0.99, 1.0, 2.5}) {
        const double t = std::isfinite(duration) ? duration * f : f;
        ks::track::Fix fix = replay.At(t);
        if (!fix.valid) {
            continue;
        }
        if (!(std::fabs(fix.where.lat) <= 90.0) || !(std::fabs(fix.where.lon) <= 180.0) ||
            !(fix.speedKmh >= 0) || !std::isfinite(fix.speedKmh) || !(fix.heading >= 0) ||
            !(fix.heading < 360.0)) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::vector<ks::track::TrackPoint> points;
#ifdef FUZZ_GPX
    ks::track::GpxTrack track;
    if (!ks::track::ParseGpx(text, track, error)) {
        return 0;
    }
    if (!track.timed) {
        ks::track::TimeTrackAtSpeed(track.points, 50.0);
    }
    points = std::move(track.points);
#else
    ks::navsim::NmeaStats stats;
    if (!ks::navsim::ParseNmea(text, points, stats, error)) {
        if (!points.empty() || error.empty()) {
            std::abort();
        }
        return 0;
    }
#endif
    if (points.empty()) {
        std::abort();
    }
    CheckReplay(points, false);
    CheckReplay(points, true);
    return 0;
}
