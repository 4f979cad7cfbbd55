#pragma once
// A GPX track as a drive route, played back through the tools' track model as navsim plays it:
// the fixes' own speed and course, no fix across a gap in the recording.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "detect/drive_route.h"
#include "track.h"

namespace ks {

class DriveSession;

// The car at one moment of the drive; sample is meaningful only with a fix.
struct DriveFix {
    bool fix = false;
    DriveSample sample{};
};

class TrackDrive final : public DriveRoute {
  public:
    // Points in time order; those whose time does not come after the one before are dropped.
    explicit TrackDrive(std::vector<track::TrackPoint> points);
    // From the first fix to the last.
    std::uint32_t DurationMs() const override;
    // The position, speed and heading at ms after the first fix; where the receiver had no
    // fix this is no place at all, so the navigator answers from FixAt (see AnswerFixes).
    DriveSample At(std::uint32_t ms) const override;
    DriveFix FixAt(std::uint32_t ms) const;

  private:
    // At never changes the replay; its interface is that of every position source.
    mutable track::TrackReplay replay_;
};

// Reads a GPX document into track points: the track (or, without one, the route). A point
// without a time comes one second after the point before it (the first at 0) and is driven
// through like a planned one. False, with a reason, when the text is not GPX, holds no point,
// or holds a point without a valid position or with a time that is not one.
bool ReadDriveTrack(std::string_view text, std::vector<track::TrackPoint>& points,
                    std::string& error);

// Makes the drive's navigator answer the track's fixes, and "no position" where it has none.
void AnswerFixes(DriveSession& drive, const TrackDrive& route);

}  // namespace ks
