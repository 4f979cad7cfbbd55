/*
 * Lets a GPX recording serve as the route of a drive. ReadDriveTrack makes timed points from the
 * text, TrackDrive replays them by the millisecond, and AnswerFixes installs a hook that copies
 * the replayed fix into the navigator model. The replay counts in seconds, the drive in
 * milliseconds.
 */
#include "drive_track.h"

#include <algorithm>
#include <cmath>

#include "detect/drive_session.h"
#include "gpx.h"
#include "navlink/scripted_navigator.h"

namespace ks {

namespace {

constexpr double kMsPerSecond = 1000.0;
// Longer drives are cut here: their milliseconds stay within the tick counter.
constexpr double kLongestDriveSeconds = 4.0e6;
constexpr double kOverlayUnitsPerDegree = 100000.0;
constexpr std::int32_t kStatusFix = 0;
constexpr std::int32_t kStatusNoFix = -1;

// Rounds before taking the remainder, so 359.6 becomes 0 and not 360; -90 becomes 270. The result
// lies in 0 to 359.
int WholeDegrees(double heading) {
    long h = std::lround(heading) % 360;
    return static_cast<int>(h < 0 ? h + 360 : h);
}

// Rounds to the nearest unit: 13.37705 degrees gives 1337705.
std::int32_t ToOverlayUnits(double degrees) {
    return static_cast<std::int32_t>(std::lround(degrees * kOverlayUnitsPerDegree));
}

}  // namespace

TrackDrive::TrackDrive(std::vector<track::TrackPoint> points) : replay_(std::move(points)) {}

std::uint32_t TrackDrive::DurationMs() const {
    // The cut comes before the multiplication: 4,000,000 s is 4.0e9 ms, below the 4,294,967,295 a
    // std::uint32_t holds.
    return static_cast<std::uint32_t>(std::min(replay_.Duration(), kLongestDriveSeconds) *
                                      kMsPerSecond);
}

DriveFix TrackDrive::FixAt(std::uint32_t ms) const {
    const track::Fix fix = replay_.At(static_cast<double>(ms) / kMsPerSecond);
    DriveFix out;
    out.fix = fix.valid;
    out.sample.longitude = fix.where.lon;
    out.sample.latitude = fix.where.lat;
    out.sample.speed = static_cast<int>(std::lround(fix.speedKmh));
    out.sample.heading = WholeDegrees(fix.heading);
    return out;
}

DriveSample TrackDrive::At(std::uint32_t ms) const {
    return FixAt(ms).sample;
}

bool ReadDriveTrack(std::string_view text, std::vector<track::TrackPoint>& points,
                    std::string& error) {
    points.clear();
    track::GpxTrack read;
    if (!track::ParseGpx(text, read, error, track::BadGpxPoints::kRefuse)) {
        return false;
    }
    points = std::move(read.points);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!points[i].recorded) {
            // Needs ascending order, as each time builds on the one just set: two such points
            // after one at 40 s get 41 and 42.
            points[i].time = i == 0 ? 0.0 : points[i - 1].time + 1.0;
        }
    }
    return true;
}

void AnswerFixes(DriveSession& drive, const TrackDrive& route) {
    const std::uint32_t start = drive.StartTick();
    // The hook holds route by reference, so route must outlive its use by the drive.
    drive.Navigator().SetPositionHook(
        [&route, start](ScriptedNavigatorModel& m, std::uint32_t tick) {
            const DriveFix f = route.FixAt(tick - start);
            m.positionStatus = f.fix ? kStatusFix : kStatusNoFix;
            m.longitude = ToOverlayUnits(f.sample.longitude);
            m.latitude = ToOverlayUnits(f.sample.latitude);
            m.speed = f.sample.speed;
            m.heading = f.sample.heading;
        });
}

}  // namespace ks
