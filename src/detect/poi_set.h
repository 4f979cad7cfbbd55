#pragma once
// The POI set: every POI of every overlay of the current map, in memory, sorted by longitude,
// and the three searches on it. The candidate search narrows the set to a box around the
// position with integer comparisons only, so the per-tick search ahead touches few POIs.

#include <cstdint>
#include <string_view>

#include "data/poi.h"
#include "data/poi_direction.h"
#include "platform/item_list.h"

namespace ks {

struct OverlayType;

// One hit of the search ahead. The POI is copied so that a result held across ticks stays
// meaningful when the set changes; the index is only valid until then.
struct SearchResult {
    std::int32_t poiIndex;
    Poi poi;
    double relativeBearing;  // bearing to the POI minus the heading, within [-angle, +angle]
    double distance;         // metres
};

// The same POI: the same place and type, whatever else its record carried.
[[nodiscard]] inline bool SamePoi(const Poi& a, const Poi& b) {
    return a.longitude == b.longitude && a.latitude == b.latitude && a.typeIndex == b.typeIndex;
}

inline constexpr double CandidateRadius = 2500.0;  // half-size of the candidate box, metres
inline constexpr double RemovalRadius = 100.0;     // radius of the nearest search's callers
inline constexpr double KmhToMetresPerSecond = 1000.0 * (1.0 / 3600.0);

// The lists, created by the first rebuild (none before).
ItemList<Poi>* PoiSet();
ItemList<std::int32_t>* CandidateList();
ItemList<SearchResult>* SearchResults();

// Candidates were refreshed since the set was last rebuilt; cleared by every rebuild so that
// the next detection tick refreshes them at once.
bool& CandidatesValid();

// Rebuilds the set from the overlay files of the settings' map folder and catalogue.
void RebuildPoiSet();
// The same from the given folder and types (the catalogue's list).
void RebuildPoiSet(std::u16string_view mapFolder, const ItemList<OverlayType>* types);
// Adds a copy of poi and sorts the set again. The candidate indices are not refreshed.
void AddPoi(const Poi& poi);
// 1 when removed, 0 for an index outside the set; later POIs move down by one.
int RemovePoi(int index);
int PoiCount();
// The direction the POI's record carried (degrees from north), else kNoDirection. POIs added
// since the last rebuild have none.
[[nodiscard]] int PoiDirection(const Poi& poi);
// Frees the three lists (shutdown).
void FreePoiSet();

// Fills the candidate list: POIs with a detect flag inside the square box of CandidateRadius
// around the position (micro-degrees).
void RebuildCandidates(std::int32_t x, std::int32_t y);
// The candidates nearer than the first-warning distance at the speed (km/h) and inside their
// type's detection angle around the heading (degrees), nearest first. Valid until the next call.
ItemList<SearchResult>* SearchAhead(std::int32_t x, std::int32_t y, int speed, int heading,
                                    const ItemList<OverlayType>* types);
// Index of the POI nearest to the position (micro-degrees) and strictly nearer than radius
// (metres), whatever its detect flag, with out set to it; -1 (out untouched) when none.
[[nodiscard]] int FindNearestPoi(std::int32_t x, std::int32_t y, double radius, Poi& out);

// First index whose longitude exceeds target, unless a probe hits target exactly, which is then
// returned. Needs a set of at least one POI; may return the count.
[[nodiscard]] int FindFirstAtOrEast(const ItemList<Poi>* set, std::int32_t target);
// Sorts by longitude (the set) or by distance (search results), ascending.
void SortPois(ItemList<Poi>* set);
void SortSearchResults(ItemList<SearchResult>* results);

}  // namespace ks
