/*
 * Tracks one POI, the nearest distance to it and its missing time, to decide on each tick whether
 * the approach goes on. Seen sets the missing time back to zero. Holds applies its distance and
 * heading tests, then, like HoldsWithoutPosition, leaves the timing to StillWithinHold. After a
 * release both answer false until Seen is called again.
 */
#include "detect/warning_hold.h"

#include "detect/poi_set.h"

namespace ks {

void WarningHold::Seen(const Poi& poi, double distance, int aheadDegrees, std::uint32_t now) {
    if (holdMs_ == 0) {
        return;
    }
    if (!(holding_ && SamePoi(poi, poi_)) || distance < nearestDistance_) {
        nearestDistance_ = distance;
    }
    holding_ = true;
    missing_ = false;
    poi_ = poi;
    aheadDegrees_ = aheadDegrees;
    lastLook_ = now;
    missingMs_ = 0;
}

bool WarningHold::HoldsAnotherThan(const Poi& poi) const {
    return holding_ && missing_ && !SamePoi(poi, poi_);
}

bool WarningHold::StillWithinHold(std::uint32_t now, bool approaching) {
    missing_ = true;
    if (!approaching) {
        // With a hold of 5000 and ticks 1000 apart, the fifth miss still holds and the sixth
        // releases. Unsigned subtraction stays right when the counter wraps.
        missingMs_ += now - lastLook_;
    }
    // Moves on uncounted ticks too, or time spent crawling would be charged at the next counted
    // one.
    lastLook_ = now;
    if (missingMs_ > holdMs_) {
        holding_ = false;
    }
    return holding_;
}

bool WarningHold::Holds(const GeoPoint& here, int speed, int heading, std::uint32_t now) {
    if (!holding_) {
        return false;
    }
    const GeoPoint there{OverlayUnitsToDegrees(poi_.longitude),
                         OverlayUnitsToDegrees(poi_.latitude)};
    const double distance = Distance(here, there);
    const double off = AngleBetween(Bearing(here, there), static_cast<double>(heading));
    const bool crawling = speed < kCrawlKmh;
    // At a crawl the heading is noise: only the distance tells whether the car left the POI.
    const bool behind = !crawling && off > kBehindDegrees;
    if (behind || distance > nearestDistance_ + kMovingAwayMetres) {
        holding_ = false;
        return false;
    }
    // Still straight ahead and no farther: missing only because slowing down shrank the
    // first-warning distance.
    const bool closingIn = off <= aheadDegrees_ && distance <= nearestDistance_ + kFixNoiseMetres;
    if (distance < nearestDistance_) {
        nearestDistance_ = distance;
    }
    return StillWithinHold(now, crawling || closingIn);
}

bool WarningHold::HoldsWithoutPosition(std::uint32_t now) {
    return holding_ && StillWithinHold(now, false);
}

}  // namespace ks
