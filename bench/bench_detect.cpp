// The POI set at country scale: 1,000,000 POIs spread over an area the size of a large country
// (9 degrees of longitude by 8 of latitude, about 1.7 POIs per square kilometre), in ten
// overlay files. Goals: rebuild from the files < 1 s, candidate refresh < 1 ms, search ahead per
// tick < 20 us. Last, start-up's load at 10,000,000 POIs beside its floor (below).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "data/catalogue.h"
#include "data/overlay_files.h"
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

// Overlay t of a made-up country, in use and detected; its warnings are the caller's.
ks::OverlayType DetectedType(std::u16string_view name, int t) {
    ks::OverlayType type;
    std::memset(&type, 0, sizeof type);
    ks::CopyCut(type.Name, name);
    type.ID = -1 - t;
    type.InUse = 1;
    type.Detect = 1;
    return type;
}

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
        std::mt19937 random(42);
        std::uniform_real_distribution<double> lon(kWest, kEast);
        std::uniform_real_distribution<double> lat(kSouth, kNorth);
        for (int t = 0; t < kOverlayCount; ++t) {
            const std::u16string name = u"Overlay" + ks::Utf8ToUtf16(std::to_string(t));
            ks::OverlayType type = DetectedType(name, t);
            type.DetectionAngle = 25;
            type.TimeWarning[0] = 30;
            ks::ItemListAppend(types, type);
            std::string bytes;
            for (int i = 0; i < kPoiCount / kOverlayCount; ++i) {
                std::int32_t x = static_cast<std::int32_t>(lon(random) * 100000.0);
                std::int32_t y = static_cast<std::int32_t>(lat(random) * 100000.0);
                const char record[] = {2, 17, 0, 0, 0};
                bytes.append(record, sizeof record);
                bytes.append(reinterpret_cast<const char*>(&x), 4);
                bytes.append(reinterpret_cast<const char*>(&y), 4);
                bytes.append("poi", 4);
                if (positionsX.size() < 1000) {
                    // The car a little south of a POI, heading north towards it.
                    positionsX.push_back(x * 10);
                    positionsY.push_back(y * 10 - 3000);
                }
            }
            std::ofstream((root / "Maps" / "Country" / (ks::Utf16ToUtf8(name) + ".ov2")),
                          std::ios::binary)
                << bytes;
        }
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

// Start-up's load at ten times that size: 10,000,000 POIs in four overlays of 17-byte records,
// spread over central Europe as bench/startup_bench.sh makes them. Each iteration times, in
// turn, the rebuild (ours), one recorded POI added to it, the rebuild's two parts (the reading
// into a list, the sort of it), and the floor: the same files read bare (1 MiB reads, the
// position taken at a fixed offset of each record into an array sized from the files) and
// sorted with the set's own sort. The bare read with std::sort in its place is counted beside
// them.
constexpr int kLargePoiCount = 10000000;
constexpr int kLargeOverlayCount = 4;
constexpr char16_t kLargeFolder[] = u"\\Maps\\Large\\";
constexpr std::size_t kBareReadBytes = std::size_t{1} << 20;
constexpr std::size_t kBenchRecordBytes = 17;  // header, position, "cam" and its terminator

struct LargeCountry {
    std::filesystem::path root;
    std::unique_ptr<ks::HostFileSystem> fs;
    ks::ItemList<ks::OverlayType>* types = nullptr;
    std::vector<std::string> hostFiles;
    std::uintmax_t bytes = 0;

    LargeCountry() {
        root = std::filesystem::temp_directory_path() /
               ("ks-bench-detect-large-" + std::to_string(::getpid()));
        const std::filesystem::path folder = root / "Maps" / "Large";
        std::filesystem::create_directories(folder);
        fs = std::make_unique<ks::HostFileSystem>(root.string());
        types = ks::ItemListCreate<ks::OverlayType>(ks::kOverlayTypesShape);
        std::mt19937 random(7);
        std::uniform_int_distribution<std::int32_t> lon(500000, 1500000);
        std::uniform_int_distribution<std::int32_t> lat(4500000, 5500000);
        for (int t = 0; t < kLargeOverlayCount; ++t) {
            const std::u16string name = u"Cameras" + ks::Utf8ToUtf16(std::to_string(t));
            ks::OverlayType type = DetectedType(name, t);
            ks::ItemListAppend(types, type);
            std::string file(kBenchRecordBytes * (kLargePoiCount / kLargeOverlayCount), '\0');
            for (std::size_t at = 0; at < file.size(); at += kBenchRecordBytes) {
                const std::int32_t position[2] = {lon(random), lat(random)};
                file[at] = 2;
                file[at + 1] = static_cast<char>(kBenchRecordBytes);
                std::memcpy(&file[at + 5], position, sizeof position);
                std::memcpy(&file[at + 13], "cam", 4);
            }
            hostFiles.push_back((folder / (ks::Utf16ToUtf8(name) + ".ov2")).string());
            std::ofstream(hostFiles.back(), std::ios::binary) << file;
            bytes += file.size();
        }
    }
    ~LargeCountry() {
        ks::FreePoiSet();
        ks::ItemListDestroy(types);
        std::filesystem::remove_all(root);
    }
};

LargeCountry& TheLargeCountry() {
    static LargeCountry country;
    return country;
}

// The floor's reading: every record's position, nothing else looked at.
std::vector<ks::Poi> BareRead(const LargeCountry& c) {
    std::vector<ks::Poi> pois;
    pois.reserve(c.bytes / 14);
    std::vector<std::uint8_t> buffer(kBareReadBytes);
    for (std::size_t t = 0; t < c.hostFiles.size(); ++t) {
        const int fd = ::open(c.hostFiles[t].c_str(), O_RDONLY);
        std::size_t held = 0;
        ssize_t got = 0;
        while ((got = ::read(fd, buffer.data() + held, buffer.size() - held)) > 0) {
            held += static_cast<std::size_t>(got);
            std::size_t at = 0;
            while (held - at >= 5) {
                std::uint32_t length = 0;
                std::memcpy(&length, &buffer[at + 1], 4);
                if (length < 5 || held - at < length) {
                    break;  // the files are ours: only the end of a buffer comes here
                }
                ks::Poi poi{0, 0, static_cast<std::int32_t>(t), 1};
                std::memcpy(&poi, &buffer[at + 5], 8);
                pois.push_back(poi);
                at += length;
            }
            std::memmove(buffer.data(), buffer.data() + at, held - at);
            held -= at;
        }
        ::close(fd);
    }
    return pois;
}

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_RebuildTenMillion(benchmark::State& state) {
    LargeCountry& c = TheLargeCountry();
    ks::SetFileSystem(c.fs.get());
    using Clock = std::chrono::steady_clock;
    std::vector<double> ours, adding, reading, sorting, floor, withStdSort;
    int pois = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        ks::RebuildPoiSet(kLargeFolder, c.types);
        ours.push_back(Milliseconds(Clock::now() - start));
        state.SetIterationTime(ours.back() / 1000.0);
        pois = ks::PoiCount();
        start = Clock::now();
        ks::AddPoi(ks::Poi{1000000, 5000000, 0, 1});  // a recorded POI in the middle
        adding.push_back(Milliseconds(Clock::now() - start));

        ks::FreePoiSet();  // the parts on their own, with the same memory free
        start = Clock::now();
        auto* list = ks::ItemListCreate<ks::Poi>(ks::kPoiSetShape);
        for (int t = 0; t < kLargeOverlayCount; ++t) {
            std::u16string name = ks::OverlayFileName(ks::FieldView(c.types->storage[t].Name),
                                                      c.types->storage[t].ID);
            benchmark::DoNotOptimize(ks::ReadOverlayPois(kLargeFolder, name, t, 1, list));
        }
        const auto read = Clock::now();
        ks::SortPois(list);
        reading.push_back(Milliseconds(read - start));
        sorting.push_back(Milliseconds(Clock::now() - read));
        ks::ItemListDestroy(list);

        start = Clock::now();
        std::vector<ks::Poi> bare = BareRead(c);
        ks::ItemList<ks::Poi> view{static_cast<int>(sizeof(ks::Poi)),
                                   static_cast<int>(bare.size()),
                                   0,
                                   1,
                                   static_cast<int>(bare.size()),
                                   bare.data()};
        ks::SortPois(&view);
        floor.push_back(Milliseconds(Clock::now() - start));
        bare = {};

        start = Clock::now();
        bare = BareRead(c);
        std::sort(bare.begin(), bare.end(),
                  [](const ks::Poi& a, const ks::Poi& b) { return a.longitude < b.longitude; });
        withStdSort.push_back(Milliseconds(Clock::now() - start));
        benchmark::DoNotOptimize(bare.data());
    }
    state.counters["pois"] = pois;
    state.counters["median_ms"] = Median(ours);
    state.counters["add_poi_ms"] = Median(adding);
    state.counters["read_ms"] = Median(reading);
    state.counters["sort_ms"] = Median(sorting);
    state.counters["read_and_sort_floor_ms"] = Median(floor);
    state.counters["read_and_std_sort_ms"] = Median(withStdSort);
    ks::FreePoiSet();
    ks::SetFileSystem(nullptr);
}
BENCHMARK(BM_RebuildTenMillion)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
