#pragma once
// What the navigator answers to each request of the SDK exchange.

#include <functional>
#include <string>
#include <vector>

#include "map_data.h"
#include "track.h"

namespace ks::navsim {

// Position status of an answer: 0 a fix, below 0 none.
inline constexpr int kStatusFix = 0;
inline constexpr int kStatusNoFix = -1;

struct NavigatorIdentity {
    std::string versionText = "6.0";  // its first character is the major version
    std::string build = "1000";
};

class Navigator {
  public:
    Navigator(track::PositionSource* source, MapDataSet* map, NavigatorIdentity identity);

    // Brings the navigator's window to the front; false when there is none.
    void SetForegroundAction(std::function<bool()> action) { foreground_ = std::move(action); }
    // When set, positions are answered with a negative status.
    void SetNegativeStatus(bool on) { negativeStatus_ = on; }

    // The answer fields to a call's fields at the given drive time.
    std::vector<std::string> Handle(const std::vector<std::string>& fields, double driveSeconds);
    // The position at the given drive time, as last answered or drawn.
    track::Fix FixAt(double driveSeconds);
    // Bumped whenever a request changed an overlay.
    unsigned MapChanges() const { return mapChanges_; }

  private:
    // One for each request it understands: the call's fields, the drive time.
    std::vector<std::string> Version(const std::vector<std::string>&, double);
    std::vector<std::string> DataSet(const std::vector<std::string>&, double);
    std::vector<std::string> Position(const std::vector<std::string>&, double driveSeconds);
    std::vector<std::string> AddPoi(const std::vector<std::string>& fields, double);
    std::vector<std::string> DeleteClosestPoi(const std::vector<std::string>& fields, double);
    std::vector<std::string> BringToForeground(const std::vector<std::string>&, double);
    std::vector<std::string> PoiChange(const std::vector<std::string>& fields, bool add);

    track::PositionSource* source_;
    MapDataSet* map_;
    NavigatorIdentity identity_;
    std::function<bool()> foreground_;
    bool negativeStatus_ = false;
    unsigned mapChanges_ = 0;
};

// Signed 32-bit decimal, the whole text; false otherwise.
bool ParseInt32(const std::string& text, std::int32_t& value);

}  // namespace ks::navsim
