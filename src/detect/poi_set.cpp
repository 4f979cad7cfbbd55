#include "detect/poi_set.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <random>
#include <tuple>
#include <utility>

#include "data/catalogue.h"
#include "data/overlay_files.h"
#include "data/settings.h"
#include "detect/detection_context.h"
#include "detect/geodesy.h"
#include "detect/section_monitor.h"
#include "platform/text.h"

namespace ks {

namespace {

struct PoiSetLists {
    ItemList<Poi>* set = nullptr;
    ItemList<std::int32_t>* candidates = nullptr;
    ItemList<SearchResult>* results = nullptr;
    ItemList<DirectedPoi>* directions = nullptr;  // sorted by position, then type
    bool candidatesValid = false;
};

PoiSetLists& Lists() {
    static PoiSetLists lists;
    return lists;
}

// The pivot source: any source gives the same order except among equal keys.
std::minstd_rand& PivotSource() {
    static std::minstd_rand source;
    return source;
}

// Quicksort with a random pivot. Keys equal to the pivot are gathered in the middle, so a set
// with many POIs at one longitude sorts in linear time, and only the smaller part recurses, so
// the stack stays shallow whatever the data.
template <typename T, typename Key>
void QuickSort(T* a, int lo, int hi, Key key) {
    while (lo < hi) {
        auto span = static_cast<unsigned>(hi - lo + 1);
        int p = lo + static_cast<int>(PivotSource()() % span);
        std::swap(a[lo], a[p]);
        auto pivot = key(a[lo]);
        int lt = lo;
        int gt = hi;
        int i = lo + 1;
        while (i <= gt) {
            auto k = key(a[i]);
            if (k < pivot) {
                std::swap(a[lt], a[i]);
                ++lt;
                ++i;
            } else if (pivot < k) {
                std::swap(a[i], a[gt]);
                --gt;
            } else {
                ++i;
            }
        }
        if (lt - lo < hi - gt) {
            QuickSort(a, lo, lt - 1, key);
            lo = gt + 1;
        } else {
            QuickSort(a, gt + 1, hi, key);
            hi = lt - 1;
        }
    }
}

// The set is sorted by radix sorts on the longitude: a few linear passes beat a comparison sort
// at millions of POIs. A large set is split in place by the highest digit of its keys' span
// (one pass to count, one to move each record into its bucket), bucket by bucket until a
// bucket fits a small scratch list; there a stable counting sort per digit finishes it in the
// cache. Working in place keeps the memory to the set and the scratch list (1 MiB). Records of
// equal longitude are left in the order the passes leave them, which the same overlays always
// give.
constexpr int kDigitBits = 8;
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
constexpr std::size_t kSmallBucket = 32;
constexpr int kScratchPois = 65536;

// The longitude as an unsigned key with the signed order.
inline std::uint32_t LongitudeKey(const Poi& p) {
    return static_cast<std::uint32_t>(p.longitude) ^ 0x80000000u;
}

void InsertionSortByLongitude(Poi* a, std::size_t n) {
    for (std::size_t i = 1; i < n; ++i) {
        const Poi v = a[i];
        std::size_t j = i;
        for (; j > 0 && v.longitude < a[j - 1].longitude; --j) {
            a[j] = a[j - 1];
        }
        a[j] = v;
    }
}

// Least significant digit first, between a and scratch; the result ends in a.
void CountingSortsByLongitude(Poi* a, std::size_t n, Poi* scratch, std::uint32_t low,
                              int spanBits) {
    std::size_t next[kBuckets];
    Poi* from = a;
    Poi* to = scratch;
    for (int shift = 0; shift < spanBits; shift += kDigitBits) {
        auto digit = [low, shift](const Poi& p) {
            return static_cast<std::size_t>(((LongitudeKey(p) - low) >> shift) & (kBuckets - 1));
        };
        std::fill_n(next, kBuckets, std::size_t{0});
        for (std::size_t i = 0; i < n; ++i) {
            ++next[digit(from[i])];
        }
        std::size_t offset = 0;
        for (std::size_t& slot : next) {
            offset += std::exchange(slot, offset);
        }
        for (std::size_t i = 0; i < n; ++i) {
            to[next[digit(from[i])]++] = from[i];
        }
        std::swap(from, to);
    }
    if (from != a) {
        std::memcpy(static_cast<void*>(a), from, n * sizeof(Poi));
    }
}

// A bucket larger than the scratch list (none: 0 records) is split in place.
void RadixSortByLongitude(Poi* a, std::size_t n, Poi* scratch, std::size_t scratchPois) {
    if (n <= kSmallBucket) {
        InsertionSortByLongitude(a, n);
        return;
    }
    std::uint32_t low = LongitudeKey(a[0]);
    std::uint32_t high = low;
    for (std::size_t i = 1; i < n; ++i) {
        const std::uint32_t k = LongitudeKey(a[i]);
        low = std::min(low, k);
        high = std::max(high, k);
    }
    if (low == high) {
        return;
    }
    const int spanBits = std::bit_width(high - low);
    if (n <= scratchPois) {
        CountingSortsByLongitude(a, n, scratch, low, spanBits);
        return;
    }
    // The highest digit of the span; a narrow span needs fewer buckets.
    const int shift = spanBits > kDigitBits ? spanBits - kDigitBits : 0;
    const std::size_t buckets = std::size_t{1} << (spanBits - shift);
    auto digit = [low, shift](const Poi& p) {
        return static_cast<std::size_t>((LongitudeKey(p) - low) >> shift);
    };
    std::size_t head[kBuckets];
    std::size_t end[kBuckets];
    std::fill_n(head, buckets, std::size_t{0});
    for (std::size_t i = 0; i < n; ++i) {
        ++head[digit(a[i])];
    }
    std::size_t offset = 0;
    for (std::size_t d = 0; d < buckets; ++d) {
        offset += std::exchange(head[d], offset);
        end[d] = offset;
    }
    // Each record that is not in its bucket is carried along the cycle of the records it
    // displaces until one belongs where the cycle began.
    for (std::size_t d = 0; d < buckets; ++d) {
        while (head[d] < end[d]) {
            Poi v = a[head[d]];
            std::size_t k = digit(v);
            while (k != d) {
                std::swap(v, a[head[k]++]);
                k = digit(v);
            }
            a[head[d]++] = v;
        }
    }
    if (shift == 0) {
        return;  // each bucket holds one longitude
    }
    std::size_t begin = 0;
    for (std::size_t d = 0; d < buckets; ++d) {
        RadixSortByLongitude(a + begin, end[d] - begin, scratch, scratchPois);
        begin = end[d];
    }
}

auto DirectionKey(const DirectedPoi& d) {
    return std::tie(d.longitude, d.latitude, d.typeIndex);
}

void SortDirections(ItemList<DirectedPoi>* directions) {
    if (directions == nullptr) {
        return;
    }
    DirectedPoi* begin = directions->storage;
    std::sort(begin, begin + ItemListCount(directions),
              [](const DirectedPoi& a, const DirectedPoi& b) {
                  return DirectionKey(a) < DirectionKey(b);
              });
}

template <typename T>
ItemList<T>* EnsureList(ItemList<T>*& list, ItemListShape shape) {
    if (list == nullptr) {
        list = ItemListCreate<T>(shape);
    } else {
        ItemListClear(list);
    }
    return list;
}

// Appends to out the indices of the POIs inside the box whose western edge is west, eastern
// edge east and latitude band [south, north], all inclusive except as FindFirstAtOrEast leaves
// the western edge; with onlyDetected, POIs without a detect flag are left out.
void CollectBox(const ItemList<Poi>* set, std::int32_t west, std::int32_t east, std::int32_t south,
                std::int32_t north, bool onlyDetected, ItemList<std::int32_t>* out) {
    int n = ItemListCount(set);
    if (n == 0) {
        return;
    }
    for (int r = FindFirstAtOrEast(set, west); r < n; ++r) {
        const Poi& poi = set->storage[r];
        if (poi.longitude > east) {
            break;
        }
        if (poi.latitude >= south && poi.latitude <= north && (!onlyDetected || poi.detect != 0)) {
            ItemListAppend(out, static_cast<std::int32_t>(r));
        }
    }
}

// Half-widths of a box in overlay units. Near a pole (or at a latitude no navigator should
// report) the longitude half-width grows without bound; it is capped at the whole circle so
// that the conversion to an integer and the box edges stay defined.
constexpr double kWholeCircleDegrees = 360.0;

std::int32_t BoxHalfWidth(double degrees) {
    if (!(degrees < kWholeCircleDegrees)) {
        degrees = kWholeCircleDegrees;
    }
    return DegreesToOverlayUnits(degrees);
}

std::int32_t HalfWidthLatitude(double metres) {
    return BoxHalfWidth(MetresToLatitudeDegrees(metres));
}

std::int32_t HalfWidthLongitude(double metres, std::int32_t latitude) {
    return BoxHalfWidth(MetresToLongitudeDegrees(metres, OverlayUnitsToDegrees(latitude)));
}

GeoPoint PoiPoint(const Poi& poi) {
    return GeoPoint{OverlayUnitsToDegrees(poi.longitude), OverlayUnitsToDegrees(poi.latitude)};
}

}  // namespace

ItemList<Poi>* PoiSet() {
    return Lists().set;
}
ItemList<std::int32_t>* CandidateList() {
    return Lists().candidates;
}
ItemList<SearchResult>* SearchResults() {
    return Lists().results;
}
bool& CandidatesValid() {
    return Lists().candidatesValid;
}

void SortPois(ItemList<Poi>* set) {
    if (ItemListCount(set) < 2) {
        return;
    }
    // A sorted set with one record appended (a recorded POI) only needs that record moved to
    // its place; the scan that finds out stops at the first disorder of any other set.
    Poi* begin = set->storage;
    Poi* last = begin + set->count - 1;
    auto eastOf = [](const Poi& a, const Poi& b) { return b.longitude < a.longitude; };
    if (std::adjacent_find(begin, last, eastOf) == last) {
        Poi* place = std::upper_bound(begin, last, *last, [](const Poi& a, const Poi& b) {
            return a.longitude < b.longitude;
        });
        std::rotate(place, last, last + 1);
        return;
    }
    // Without memory for the scratch list the sort works in place all the way down.
    ItemList<Poi>* scratch = ItemListCreate<Poi>(std::min(set->count, kScratchPois), 1);
    RadixSortByLongitude(set->storage, static_cast<std::size_t>(set->count),
                         scratch != nullptr ? scratch->storage : nullptr,
                         static_cast<std::size_t>(scratch != nullptr ? scratch->capacity : 0));
    ItemListDestroy(scratch);
}

void SortSearchResults(ItemList<SearchResult>* results) {
    if (ItemListCount(results) > 1) {
        QuickSort(results->storage, 0, results->count - 1,
                  [](const SearchResult& r) { return r.distance; });
    }
}

int FindFirstAtOrEast(const ItemList<Poi>* set, std::int32_t target) {
    int lo = 0;
    int hi = ItemListCount(set);
    if (hi == 0) {
        return 0;
    }
    const Poi* pois = set->storage;
    for (;;) {
        int mid = lo + (hi - lo) / 2;
        if (pois[mid].longitude == target) {
            return mid;
        }
        if (mid == lo) {
            return pois[lo].longitude > target ? lo : hi;
        }
        if (pois[mid].longitude < target) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
}

void RebuildPoiSet(std::u16string_view mapFolder, const ItemList<OverlayType>* types) {
    PoiSetLists& lists = Lists();
    EnsureList(lists.set, kPoiSetShape);
    EnsureList(lists.candidates, kCandidatesShape);
    EnsureList(lists.results, kSearchResultsShape);
    EnsureList(lists.directions, kPoiDirectionsShape);
    ResetSection();
    ForgetTypeImagePaths();
    if (lists.set != nullptr) {
        int n = ItemListCount(types);
        for (int i = 0; i < n; ++i) {
            const OverlayType& type = types->storage[i];
            if (type.InUse == 0) {
                continue;
            }
            std::u16string fileName = OverlayFileName(FieldView(type.Name), type.ID);
            // A file that cannot be opened adds nothing; a damaged one is reported by the
            // reader and keeps the POIs read before the damage.
            static_cast<void>(
                ReadOverlayPois(mapFolder, fileName, i, type.Detect, lists.set, lists.directions));
        }
        SortPois(lists.set);
        SortDirections(lists.directions);
    }
    lists.candidatesValid = false;
}

void RebuildPoiSet() {
    const Settings* settings = DetectionSettings();
    if (settings == nullptr) {
        RebuildPoiSet(u"", nullptr);
        return;
    }
    RebuildPoiSet(FieldView(settings->MapFolder), settings->Types);
}

void AddPoi(const Poi& poi) {
    PoiSetLists& lists = Lists();
    if (lists.set == nullptr) {
        lists.set = ItemListCreate<Poi>(kPoiSetShape);
    }
    if (ItemListAppend(lists.set, poi) != 0) {
        SortPois(lists.set);
    }
}

int RemovePoi(int index) {
    return ItemListRemoveAt(Lists().set, index);
}

int PoiCount() {
    return ItemListCount(Lists().set);
}

int PoiDirection(const Poi& poi) {
    const ItemList<DirectedPoi>* directions = Lists().directions;
    if (ItemListCount(directions) == 0) {
        return kNoDirection;
    }
    const DirectedPoi* begin = directions->storage;
    const DirectedPoi* end = begin + ItemListCount(directions);
    const DirectedPoi* hit =
        std::lower_bound(begin, end, poi, [](const DirectedPoi& d, const Poi& p) {
            return DirectionKey(d) < std::tie(p.longitude, p.latitude, p.typeIndex);
        });
    if (hit == end || DirectionKey(*hit) != std::tie(poi.longitude, poi.latitude, poi.typeIndex)) {
        return kNoDirection;
    }
    return hit->degrees;
}

void FreePoiSet() {
    PoiSetLists& lists = Lists();
    ItemListDestroy(lists.set);
    ItemListDestroy(lists.candidates);
    ItemListDestroy(lists.results);
    ItemListDestroy(lists.directions);
    lists = PoiSetLists{};
}

void RebuildCandidates(std::int32_t x, std::int32_t y) {
    PoiSetLists& lists = Lists();
    std::int32_t cx = MicroDegreesToOverlayUnits(x);
    std::int32_t cy = MicroDegreesToOverlayUnits(y);
    std::int32_t hy = HalfWidthLatitude(CandidateRadius);
    std::int32_t hx = HalfWidthLongitude(CandidateRadius, cy);
    if (lists.candidates == nullptr) {
        lists.candidates = ItemListCreate<std::int32_t>(kCandidatesShape);
    }
    ItemListClear(lists.candidates);
    CollectBox(lists.set, cx - hx, cx + hx, cy - hy, cy + hy, true, lists.candidates);
}

ItemList<SearchResult>* SearchAhead(std::int32_t x, std::int32_t y, int speed, int heading,
                                    const ItemList<OverlayType>* types) {
    PoiSetLists& lists = Lists();
    if (lists.results == nullptr) {
        lists.results = ItemListCreate<SearchResult>(kSearchResultsShape);
    }
    ItemListClear(lists.results);
    GeoPoint position{MicroDegreesToDegrees(x), MicroDegreesToDegrees(y)};
    int n = ItemListCount(lists.candidates);
    for (int c = 0; c < n; ++c) {
        std::int32_t idx = lists.candidates->storage[c];
        const Poi* poi = ItemListAt(lists.set, idx);
        if (poi == nullptr) {
            continue;  // a stale index past the end of a set that shrank since the refresh
        }
        const OverlayType* type = ItemListAt(types, poi->typeIndex);
        if (type == nullptr) {
            continue;
        }
        double limit = static_cast<double>(type->TimeWarning[kFirstWarningSlot]) *
                       static_cast<double>(speed) * 1000.0 * (1.0 / 3600.0);
        GeoPoint q = PoiPoint(*poi);
        double d = Distance(position, q);
        if (!(d < limit)) {
            continue;
        }
        double a = static_cast<double>(type->DetectionAngle);
        double b = Bearing(position, q);
        double h = static_cast<double>(heading);
        if (h + a > 360.0 && b < h - a) {
            b += 360.0;
        }
        if (h - a < 0.0 && b > h + a) {
            b -= 360.0;
        }
        double rel = b - h;
        if (rel >= -a && rel <= a) {
            ItemListAppend(lists.results, SearchResult{idx, *poi, rel, d});
        }
    }
    SortSearchResults(lists.results);
    return lists.results;
}

int FindNearestPoi(std::int32_t x, std::int32_t y, double radius, Poi& out) {
    const ItemList<Poi>* set = Lists().set;
    std::int32_t cy = MicroDegreesToOverlayUnits(y);
    std::int32_t hy = HalfWidthLatitude(radius);
    std::int32_t cx = MicroDegreesToOverlayUnits(x);
    std::int32_t hx = HalfWidthLongitude(radius, cy);
    if (ItemListCount(set) == 0) {
        return -1;
    }
    ItemList<std::int32_t>* inBox = ItemListCreate<std::int32_t>(10, 10);
    CollectBox(set, cx - hx, cx + hx, cy - hy, cy + hy, false, inBox);
    GeoPoint centre{OverlayUnitsToDegrees(cx), OverlayUnitsToDegrees(cy)};
    double best = radius;
    int result = -1;
    int n = ItemListCount(inBox);
    for (int i = 0; i < n; ++i) {
        std::int32_t idx = inBox->storage[i];
        const Poi& poi = set->storage[idx];
        double d = Distance(centre, PoiPoint(poi));
        if (d < best) {
            result = idx;
            out = poi;
            best = d;
        }
    }
    ItemListDestroy(inBox);
    return result;
}

}  // namespace ks
