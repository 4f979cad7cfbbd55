/*
 * Gathers the POIs of the overlays into one vector ordered by longitude, then latitude, the order
 * that the lower_bound search in ForEachIn depends on.
 */
#include "poi_index.h"

namespace ks::navsim {

bool PoiIndex::Update(const std::vector<OverlayPois>& overlays) {
    std::vector<std::pair<const void*, std::size_t>> taken;
    taken.reserve(overlays.size());
    std::size_t total = 0;
    for (const OverlayPois& overlay : overlays) {
        taken.emplace_back(overlay.pois.data(), overlay.pois.size());
        total += overlay.pois.size();
    }
    // Pointers count as well as sizes, so an overlay read again into another buffer is taken
    // afresh.
    if (taken == taken_) {
        return false;
    }
    taken_ = std::move(taken);
    sorted_.clear();
    sorted_.reserve(total);
    for (const OverlayPois& overlay : overlays) {
        sorted_.insert(sorted_.end(), overlay.pois.begin(), overlay.pois.end());
    }
    std::sort(sorted_.begin(), sorted_.end());
    return true;
}

}  // namespace ks::navsim
