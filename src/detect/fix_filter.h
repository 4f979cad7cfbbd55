#pragma once
// Tells a position the car can really have been at from one a receiver got wrong: a jump faster
// than any car, a reported speed the motion does not bear out, or a fix the navigator keeps
// repeating while the car says it moves (the receiver lost its fix and the last one is held).
// Such fixes are then treated as no fix, so they never warn of a camera the car is nowhere near.

#include <cstdint>

namespace ks {

// One answer of the navigator, as the detection tick sees it.
struct FixSample {
    std::int32_t x;  // micro-degrees
    std::int32_t y;
    int speed;           // km/h, as reported
    std::uint32_t tick;  // ms, when it was asked for
};

enum class FixVerdict {
    kPlausible,
    kImpossibleSpeed,  // the reported speed is beyond any car
    kJump,             // the way from the last good fix is faster than any car
    kSpeedMismatch,    // the reported speed is far from the motion
    kFrozen,           // the same position for too long while the car reports moving
};

inline constexpr double kFastestCarKmh = 300.0;
// The motion between fixes is measured over whole fixes the receiver delivers at its own pace,
// so the reported speed may be off from it by this much plus the share below before it counts.
inline constexpr double kSpeedMismatchKmh = 50.0;
inline constexpr double kSpeedMismatchShare = 0.75;
// A receiver at 1 Hz repeats a fix for one tick now and then; longer means it is held.
inline constexpr std::uint32_t kFrozenAfterMs = 2500;
inline constexpr int kMovingKmh = 10;
// Older than this, the last good fix says nothing about the motion (a gap, a stop of detection).
inline constexpr std::uint32_t kMotionWindowMs = 10000;
// Shorter than this, a position step is mostly rounding.
inline constexpr std::uint32_t kShortestMotionMs = 500;
// So many rejected fixes in a row: the last good one was the wrong one, start over from here.
inline constexpr int kRejectedBeforeRestart = 5;

class FixFilter {
  public:
    // Judges the fix against the last plausible one, and remembers it when it is plausible.
    FixVerdict Judge(const FixSample& fix);

  private:
    FixVerdict Compare(const FixSample& fix) const;

    bool haveReference_ = false;
    FixSample reference_{};  // the last plausible fix with a new position
    int rejectedInRow_ = 0;
};

}  // namespace ks
