#pragma once
// The overlays' POIs sorted by longitude, so that the map draws the few in its window out of
// many without looking at the others.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "map_data.h"

namespace ks::navsim {

class PoiIndex {
  public:
    using Poi = std::pair<std::int32_t, std::int32_t>;  // longitude, latitude in 1/100000 degree

    // Takes the overlays' POIs when they are not the ones taken last time, and says whether it
    // did. The map's overlays are replaced whole when they are read again, never edited in
    // place, so the same buffers of the same sizes hold the same POIs.
    bool Update(const std::vector<OverlayPois>& overlays);

    // Calls visit(longitude, latitude) for every POI inside the box, edges included.
    template <class Visit>
    void ForEachIn(std::int32_t minLon, std::int32_t maxLon, std::int32_t minLat,
                   std::int32_t maxLat, Visit&& visit) const {
        auto it = std::lower_bound(sorted_.begin(), sorted_.end(),
                                   Poi{minLon, std::numeric_limits<std::int32_t>::min()});
        for (; it != sorted_.end() && it->first <= maxLon; ++it) {
            if (it->second >= minLat && it->second <= maxLat) {
                visit(it->first, it->second);
            }
        }
    }

    std::size_t Size() const { return sorted_.size(); }

  private:
    std::vector<Poi> sorted_;
    std::vector<std::pair<const void*, std::size_t>> taken_;  // each overlay's buffer and size
};

}  // namespace ks::navsim
