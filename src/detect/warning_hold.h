#pragma once
// Keeps the approach to a POI that was warned of while the POI is briefly missing from the
// search ahead: one empty tick after a bend, heading noise, a dip in speed that shrinks the
// first-warning distance, a tick without a usable fix. The warnings already given are not given
// again and the screen stays, until the POI is behind the car, the car moves away from it, or it
// has been missing longer than the hold. Time does not count while the car crawls (a queue) or
// while the POI is still straight ahead and no farther (slowing down took it out of the first-
// warning distance), so such a camera is still held when the car is back at speed.

#include <cstdint>

#include "data/poi.h"
#include "detect/geodesy.h"

namespace ks {

// Below this speed the heading says little and a queue is likely.
inline constexpr int kCrawlKmh = 20;
// A POI off the heading by more than this is behind the car.
inline constexpr double kBehindDegrees = 90.0;
// The distance grows by this much over the nearest it was: the car goes another way.
inline constexpr double kMovingAwayMetres = 100.0;
// What a fix may wander by between ticks while the car closes in.
inline constexpr double kFixNoiseMetres = 10.0;

class WarningHold {
  public:
    WarningHold() = default;
    // The hold in seconds; 0 holds nothing.
    explicit WarningHold(int seconds)
        : holdMs_(seconds > 0 ? static_cast<std::uint32_t>(seconds) * kMsPerHoldSecond : 0U) {}

    // The POI of the approach, seen at distance metres on the tick now; aheadDegrees is its
    // type's detection angle.
    void Seen(const Poi& poi, double distance, int aheadDegrees, std::uint32_t now);
    // The POI is missing on a tick with a position: true while it is still held.
    [[nodiscard]] bool Holds(const GeoPoint& here, int speed, int heading, std::uint32_t now);
    // The same on a tick without a usable position: only the time tells.
    [[nodiscard]] bool HoldsWithoutPosition(std::uint32_t now);
    void Release() { holding_ = false; }
    // A POI is held that was missing on the last tick and is not this one: the approach to
    // this one is a new one.
    [[nodiscard]] bool HoldsAnotherThan(const Poi& poi) const;

  private:
    // Adds the time since the last look to the missing time, unless the car is still
    // approaching the POI; false once the hold has run out.
    bool StillWithinHold(std::uint32_t now, bool approaching);

    static constexpr std::uint32_t kMsPerHoldSecond = 1000;
    std::uint32_t holdMs_ = 0;
    bool holding_ = false;
    bool missing_ = false;  // on the last look
    Poi poi_{};
    int aheadDegrees_ = 0;
    double nearestDistance_ = 0.0;  // metres, the nearest the POI was seen or held
    std::uint32_t lastLook_ = 0;    // tick of the last Seen or Holds
    std::uint32_t missingMs_ = 0;   // missing time that counts against the hold
};

}  // namespace ks
