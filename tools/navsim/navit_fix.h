#pragma once
// What navsim --navit serves from Navit's vehicle: Navit's own answers, read as text, judged
// before they are handed on. Navit keeps its last fix after the receiver has stopped, and its
// demo vehicle reports a speed while it stands: neither is a position to warn from.

#include <optional>
#include <string>
#include <vector>

#include "map_data.h"
#include "track.h"

namespace ks::navsim {

// The vehicle attributes navsim asks Navit for, each as evaluate() answers it.
struct NavitReading {
    std::string coordGeo;   // "LON LAT" in degrees
    std::string speed;      // km/h
    std::string direction;  // degrees clockwise from north
    std::string fixTime;    // ISO 8601, "2026-06-01T09:00:56Z"
    std::string fixType;    // 0: none
};

// A fix whose time has not advanced for longer than this is no longer served.
inline constexpr double kNavitStaleSeconds = 3.0;
// Below this speed a vehicle may stand still: its motion is not checked.
inline constexpr double kNavitCheckedSpeedKmh = 10.0;
// A vehicle that covered less than this share of what its speed says between two fixes is
// taken to stand: receivers and replays lag, but never by that much.
inline constexpr double kNavitLeastMotionShare = 0.2;

class NavitFixJudge {
  public:
    // reading: none when Navit did not answer. now: seconds on a steady clock.
    track::Fix Take(const std::optional<NavitReading>& reading, double now);

  private:
    struct Seen {
        double fixSeconds = 0;  // Navit's fix time
        track::LonLat where;
    };
    std::string lastTimeText_;
    std::optional<double> timeChangedAt_;  // when the fix time last changed
    std::optional<Seen> previous_;         // the fix before the latest fix time
    std::optional<Seen> latest_;
    bool motionAgrees_ = false;
};

// Seconds since 1970 of an ISO 8601 UTC time ("YYYY-MM-DDTHH:MM:SS[.fff]Z"); none otherwise.
std::optional<double> ParseIsoTime(const std::string& text);
// "LON LAT" in degrees; none for anything else, and for 0 0 (Navit's "nowhere").
std::optional<track::LonLat> ParseCoordGeo(const std::string& text);

// A Navit textfile map of the overlays' POIs, one line each, labelled with the overlay's name.
std::string NavitPoiMap(const std::vector<OverlayPois>& overlays);

}  // namespace ks::navsim
