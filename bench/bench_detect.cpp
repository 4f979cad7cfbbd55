// The POI set at country scale: 1,000,000 POIs spread over an area the size of a large country
// (9 degrees of longitude by 8 of latitude, about 1.7 POIs per square kilometre), in ten
// overlay files. Goals: rebuild from the files < 1 s, candidate refresh < 1 ms, search ahead per
// tick < 20 us.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "data/catalogue.h"
#include "data/poi.h"
#include "detect/poi_set.h"
#include "platform/device_fs.h"
#include "platform/item_list.h"
#include "platform/text.h"

namespace {

// Measures rebuilding the POI set from files, choosing candidates around a position, searching
// ahead among them and finding the nearest POI. All benchmarks share one Country, built on first
// use, which writes the overlay files, installs the file system and loads the set. The POI set and
// the candidate list live behind the ks functions, not in Country, so each benchmark works on the
// state that earlier calls left. SearchAhead needs a RebuildCandidates call before it, and a
// benchmark that frees the set must load it again.
constexpr int kPoiCount = 1000000;
constexpr int kOverlayCount = 10;
constexpr double kWest = 6.0, kEast = 15.0, kSouth = 47.0, kNorth = 55.0;
constexpr char16_t kFolder[] = u"\\Maps\\Country\\";

struct Country {
    std::filesystem::path root;
    std::unique_ptr<ks::HostFileSystem> fs;
    ks::ItemList<ks::OverlayType>* types = nullptr;
    std::vector<std::int32_t> positionsX;  // micro-degrees, on the road network: at POIs
    std::vector<std::int32_t> positionsY;

    Country() {
        root = std::filesystem::temp_directory_path() /
               ("ks-bench-detect-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "Maps" / "Country");
        fs = std::make_unique<ks::HostFileSystem>(root.string());
        ks::SetFileSystem(fs.get());
        types = ks::ItemListCreate<ks::OverlayType>(ks::kOverlayTypesShape);
        // A fixed seed gives the same POIs on each run with the same standard library, so timings
        // can be compared between runs.
        std::mt19937 random(42);
        std::uniform_real_distribution<double> lon(kWest, kEast);
        std::uniform_real_distribution<double> lat(kSouth, kNorth);
        for (int t = 0; t < kOverlayCount; ++t) {
            ks::OverlayType type;
            // Clears the whole record first, so the fields not set below, such as the other
            // warning times, are zero rather than indeterminate.
            std::memset(&type, 0, sizeof type);
            std::u16string name = u"Overlay" + ks::Utf8ToUtf16(std::to_string(t));
            ks::CopyCut(type.Name, name);
            type.ID = -1 - t;
            type.InUse = 1;
            type.Detect = 1;
            type.DetectionAngle = 25;
            type.TimeWarning[0] = 30;
            ks::ItemListAppend(types, type);
            std::string bytes;
            for (int i = 0; i < kPoiCount / kOverlayCount; ++i) {
                // The files hold hundred-thousandths of a degree: a longitude of 7.5 becomes
                // 750000. The car positions below are in micro-degrees, hence the factor of 10
                // that turns it into 7500000.
                std::int32_t x = static_cast<std::int32_t>(lon(random) * 100000.0);
                std::int32_t y = static_cast<std::int32_t>(lat(random) * 100000.0);
                // The second byte is the length of the whole record: 5 bytes here, 4 for each
                // coordinate and 4 for "poi" with its terminating zero make 17. A longer name
                // needs a new length. The coordinates are copied in the machine's own byte order,
                // so a little-endian host is assumed.
                const char record[] = {2, 17, 0, 0, 0};
                bytes.append(record, sizeof record);
                bytes.append(reinterpret_cast<const char*>(&x), 4);
                bytes.append(reinterpret_cast<const char*>(&y), 4);
                bytes.append("poi", 4);
                // The first overlay alone has 100,000 POIs, so all 1,000 positions come from it.
                // Taking off 3000 micro-degrees puts the car about 330 metres south of its POI.
                if (positionsX.size() < 1000) {
                    // The car a little south of a POI, heading north towards it.
                    positionsX.push_back(x * 10);
                    positionsY.push_back(y * 10 - 3000);
                }
            }
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before RebuildPoiSet opens it.
            std::ofstream((root / "Maps" / "Country" / (ks::Utf16ToUtf8(name) + ".ov2")),
                          std::ios::binary)
                << bytes;
        }
        // Loads the set here so that each benchmark finds it filled, even when a filter runs just
        // one of them.
        ks::RebuildPoiSet(kFolder, types);
    }
    ~Country() {
        ks::FreePoiSet();
        ks::ItemListDestroy(types);
        ks::SetFileSystem(nullptr);
        std::filesystem::remove_all(root);
    }
};

// Construction happens on the first call, which each benchmark makes before its timed loop, so
// writing the files is never timed. The destructor runs at program exit.
Country& TheCountry() {
    static Country country;
    return country;
}

void BM_RebuildPoiSetFromFiles(benchmark::State& state) {
    Country& c = TheCountry();
    for (auto _ : state) {
        ks::RebuildPoiSet(kFolder, c.types);
        benchmark::DoNotOptimize(ks::PoiCount());
    }
    const ks::ItemList<ks::Poi>* set = ks::PoiSet();
    state.counters["pois"] = ks::PoiCount();
    // Counts the capacity and not just the POIs in use, so spare room left by the list's growth
    // shows up in the figure.
    state.counters["bytes_per_poi"] =
        static_cast<double>(set->capacity) * static_cast<double>(set->elementSize) / ks::PoiCount();
}
BENCHMARK(BM_RebuildPoiSetFromFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FreshRebuildPoiSet(benchmark::State& state) {
    // The first load of a run: the lists grow from their initial capacity.
    Country& c = TheCountry();
    for (auto _ : state) {
        // Freeing is part of the timed loop. The rebuild after it leaves the set loaded for the
        // benchmarks that follow.
        ks::FreePoiSet();
        ks::RebuildPoiSet(kFolder, c.types);
        benchmark::DoNotOptimize(ks::PoiCount());
    }
}
BENCHMARK(BM_FreshRebuildPoiSet)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RebuildCandidates(benchmark::State& state) {
    Country& c = TheCountry();
    std::size_t i = 0;
    for (auto _ : state) {
        // Moves to another position on each pass, so the result is an average over sparse and
        // dense places. The counter below reports the candidates of the last position only.
        ks::RebuildCandidates(c.positionsX[i], c.positionsY[i]);
        i = (i + 1) % c.positionsX.size();
    }
    state.counters["candidates"] = ks::ItemListCount(ks::CandidateList());
}
BENCHMARK(BM_RebuildCandidates)->Unit(benchmark::kMicrosecond);

void BM_SearchAheadPerTick(benchmark::State& state) {
    Country& c = TheCountry();
    // Done once and untimed: the loop stays at this position, so it measures the search alone over
    // an unchanged candidate list.
    ks::RebuildCandidates(c.positionsX[0], c.positionsY[0]);
    int found = 0;
    for (auto _ : state) {
        ks::ItemList<ks::SearchResult>* results =
            ks::SearchAhead(c.positionsX[0], c.positionsY[0], 100, 0, c.types);
        found = ks::ItemListCount(results);
        benchmark::DoNotOptimize(results);
    }
    state.counters["candidates"] = ks::ItemListCount(ks::CandidateList());
    state.counters["found"] = found;
}
BENCHMARK(BM_SearchAheadPerTick)->Unit(benchmark::kMicrosecond);

void BM_FindNearestPoi(benchmark::State& state) {
    Country& c = TheCountry();
    std::size_t i = 0;
    ks::Poi out{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ks::FindNearestPoi(c.positionsX[i], c.positionsY[i] + 3000, ks::RemovalRadius, out));
        i = (i + 1) % c.positionsX.size();
    }
}
BENCHMARK(BM_FindNearestPoi)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
