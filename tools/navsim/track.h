#pragma once
// Where the simulated car is: a position source answers "where at this moment of the drive".

#include <optional>
#include <vector>

#include "geo.h"

namespace ks::navsim {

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

// A recorded track played back: the position is interpolated in time between the points around
// the moment; speed and heading come from the recording where it has them, else from the
// segment driven. Before the first point the car stands there, after the last it stands still
// at the end, or the replay starts again when it loops.
class TrackReplay final : public PositionSource {
  public:
    explicit TrackReplay(std::vector<TrackPoint> points, bool loop = false);
    Fix At(double elapsed) override;
    std::vector<LonLat> Route() const override;
    double Duration() const;

  private:
    std::vector<TrackPoint> points_;
    bool loop_;
};

// Sorts points by time and drops those whose time repeats an earlier one.
void NormaliseTrack(std::vector<TrackPoint>& points);
// Gives points without times times at a constant speed along the track, starting at 0.
void TimeTrackAtSpeed(std::vector<TrackPoint>& points, double speedKmh);

}  // namespace ks::navsim
