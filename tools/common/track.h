#pragma once
// Where the simulated car is: a position source answers "where at this moment of the drive".

#include <cstddef>
#include <optional>
#include <vector>

#include "geo.h"

namespace ks::track {

struct Fix {
    bool valid = false;  // false: no position known (yet)
    LonLat where;
    double speedKmh = 0;
    double heading = 0;  // degrees clockwise from true north
};

// One recorded point of a track; times are seconds on the recording's own clock.
struct TrackPoint {
    double time = 0;
    LonLat where;
    std::optional<double> speedKmh;  // when the recording says so
    std::optional<double> heading;
    bool fix = true;       // false: the receiver had no fix then (void, simulated); no position
    bool recorded = true;  // false: a planned point, timed at a constant speed
};

class PositionSource {
  public:
    virtual ~PositionSource() = default;
    // elapsed: seconds of drive time since the source began.
    virtual Fix At(double elapsed) = 0;
    // The points to draw as the route (may be empty).
    virtual std::vector<LonLat> Route() const = 0;
};

// A straight line at constant speed, on a great circle.
class StraightDrive final : public PositionSource {
  public:
    StraightDrive(LonLat start, double heading, double speedKmh);
    Fix At(double elapsed) override;
    std::vector<LonLat> Route() const override;

  private:
    LonLat start_;
    double heading_;
    double speedKmh_;
};

// A recorded track played back as the receiver had it. Between fixes at most
// kMaxInterpolatedGapSeconds apart the position is interpolated in time; speed and heading come
// from the fixes where they carry them, else from the motion replayed. Across a longer gap
// nothing is made up: the last fix holds for kFixLifetimeSeconds, as a live one would, then
// there is no fix until the next one. A point without a fix is served as no position. Planned
// points (not recorded) are always interpolated. After the last point the car stands still
// at the end, or the replay starts again when it loops.
inline constexpr double kMaxInterpolatedGapSeconds = 5.0;
inline constexpr double kFixLifetimeSeconds = 5.0;
class TrackReplay final : public PositionSource {
  public:
    explicit TrackReplay(std::vector<TrackPoint> points, bool loop = false);
    Fix At(double elapsed) override;
    std::vector<LonLat> Route() const override;
    double Duration() const;

  private:
    bool Interpolates(std::size_t a) const;
    Fix Between(std::size_t a, double t) const;
    Fix Standing(std::size_t a, double speedKmh) const;

    std::vector<TrackPoint> points_;
    std::vector<double> standingHeading_;  // per point: the heading while standing there
    bool loop_;
};

// One position report of a live receiver.
struct LiveReport {
    bool fix = false;            // a real position: 2D or better, neither simulated nor time only
    std::optional<double> time;  // the receiver's time of the fix, seconds
    LonLat where;
    std::optional<double> speedKmh;
    std::optional<double> heading;
};

// The fix served from live reports. A report whose time does not come after the last fix's is
// ignored, as gpsd does; speed and heading come from the report, else from the move since the
// previous fix (none across a gap longer than kMaxInterpolatedGapSeconds).
class LiveFixes {
  public:
    // False when the report was ignored.
    bool Take(const LiveReport& report);
    const Fix& Current() const { return fix_; }

  private:
    Fix fix_;
    std::optional<double> lastTime_;
};

// Keeps the points in their recorded order and drops every one whose time does not come after
// the last one kept, as gpsd does: a recording whose clock runs back is never replayed back
// and forth. Returns the number dropped.
std::size_t NormaliseTrack(std::vector<TrackPoint>& points);
// Gives points without times times at a constant speed along the track, starting at 0, and
// marks them planned.
void TimeTrackAtSpeed(std::vector<TrackPoint>& points, double speedKmh);

}  // namespace ks::track
