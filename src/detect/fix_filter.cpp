/*
 * Sorts position fixes into believable and not by comparing each with a remembered reference fix.
 * Judge takes the verdict from Compare, which changes nothing, then updates the reference and the
 * count of rejections. Fixes must therefore come in time order, each judged once.
 */
#include "detect/fix_filter.h"

#include <cmath>

#include "detect/geodesy.h"

namespace ks {

namespace {

constexpr double kMsPerHour = 3600000.0;
constexpr double kMetresPerKm = 1000.0;

// ms must not be 0; Compare returns earlier for steps under kShortestMotionMs. 50 m in 1000 ms
// gives 180 km/h.
double KmhOver(double metres, std::uint32_t ms) {
    return metres / kMetresPerKm / (static_cast<double>(ms) / kMsPerHour);
}

GeoPoint PointOf(const FixSample& fix) {
    return GeoPoint{MicroDegreesToDegrees(fix.x), MicroDegreesToDegrees(fix.y)};
}

}  // namespace

FixVerdict FixFilter::Compare(const FixSample& fix) const {
    if (fix.speed < 0 || fix.speed > kFastestCarKmh) {
        return FixVerdict::kImpossibleSpeed;
    }
    if (!haveReference_) {
        return FixVerdict::kPlausible;
    }
    // Unsigned subtraction stays right when the tick counter wraps past zero.
    const std::uint32_t elapsed = fix.tick - reference_.tick;
    if (fix.x == reference_.x && fix.y == reference_.y) {
        const bool moving = fix.speed >= kMovingKmh;
        return moving && elapsed > kFrozenAfterMs ? FixVerdict::kFrozen : FixVerdict::kPlausible;
    }
    if (elapsed > kMotionWindowMs || elapsed < kShortestMotionMs) {
        return FixVerdict::kPlausible;
    }
    const double motionKmh = KmhOver(Distance(PointOf(reference_), PointOf(fix)), elapsed);
    if (motionKmh > kFastestCarKmh) {
        return FixVerdict::kJump;
    }
    // At a reported 100 the tolerance is 125, so motion up to 225 km/h passes; up to a reported
    // 200 even no motion is within it.
    const double tolerance = kSpeedMismatchKmh + kSpeedMismatchShare * fix.speed;
    if (std::fabs(motionKmh - fix.speed) > tolerance) {
        return FixVerdict::kSpeedMismatch;
    }
    return FixVerdict::kPlausible;
}

FixVerdict FixFilter::Judge(const FixSample& fix) {
    const FixVerdict verdict = Compare(fix);
    switch (verdict) {
        case FixVerdict::kPlausible:
            rejectedInRow_ = 0;
            // A repeated position keeps the time it first came, so that the motion to the next
            // new one is measured over the whole time it took.
            if (!haveReference_ || fix.x != reference_.x || fix.y != reference_.y) {
                haveReference_ = true;
                reference_ = fix;
            }
            break;
        case FixVerdict::kJump:
        case FixVerdict::kSpeedMismatch:
            if (++rejectedInRow_ >= kRejectedBeforeRestart) {
                // Still no fix now; the next ones are judged from this one.
                reference_ = fix;
                rejectedInRow_ = 0;
            }
            break;
        case FixVerdict::kImpossibleSpeed:
        // Reference and count stay as they are, so a held position keeps its first tick and its
        // age goes on growing.
        case FixVerdict::kFrozen:
            break;
    }
    return verdict;
}

}  // namespace ks
