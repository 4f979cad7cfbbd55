// Reading a large overlay into the POI list: time per file and POIs per second.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/overlay_files.h"
#include "platform/device_fs.h"

namespace {

// Builds a large overlay in memory, writes it once to a temporary folder and times ReadOverlayPois
// on it. The list is created once and cleared before each read, and the returned count is checked
// so that a partial read cannot pass as a fast one.
constexpr int kPoiCount = 1000000;

// Writes the low byte first on any host: 21 becomes 15 00 00 00 in hexadecimal. Negative
// coordinates are cast to unsigned by the caller, which keeps their two's complement bits.
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A million simple POIs with short names, a skipper record before every 25, as a navigator's
// overlay writer lays them out.
std::string MakeOverlay() {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(kPoiCount) * 24);
    for (int i = 0; i < kPoiCount; ++i) {
        if (i % 25 == 0) {
            bytes.push_back(1);
            // The length covers the whole record: 1 type byte, 4 length bytes and four values of 4
            // bytes make 21.
            PutU32(bytes, 21);
            for (int k = 0; k < 4; ++k) PutU32(bytes, static_cast<std::uint32_t>(i + k));
        }
        std::string name = "Camera " + std::to_string(i % 1000);
        bytes.push_back(2);
        // Counts the type and length fields, both coordinates, the name and its terminating zero:
        // "Camera 7" gives 5 + 8 + 8 + 1 = 22.
        PutU32(bytes, static_cast<std::uint32_t>(5 + 8 + name.size() + 1));
        // The remainder keeps the value between -1800000 and 1799999: i = 100000 gives 3700000 %
        // 3600000 = 100000, so -1700000.
        PutU32(bytes, static_cast<std::uint32_t>(-1800000 + (i * 37) % 3600000));
        PutU32(bytes, static_cast<std::uint32_t>(-900000 + (i * 53) % 1800000));
        bytes += name;
        bytes.push_back('\0');
    }
    return bytes;
}

void BM_ReadOverlayPois(benchmark::State& state) {
    std::string folder = (std::filesystem::temp_directory_path() / "ks-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    {
        // The inner scope closes the stream, so the file is complete on disk before the first
        // read, and frees the text.
        std::ofstream out(folder + "/big.ov2", std::ios::binary);
        std::string bytes = MakeOverlay();
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        state.counters["file MB"] = static_cast<double>(bytes.size()) / 1e6;
    }
    ks::HostFileSystem fs(folder);
    ks::SetFileSystem(&fs);
    auto* list = ks::ItemListCreate<ks::Poi>(ks::kPoiSetShape);
    for (auto _ : state) {
        ks::ItemListClear(list);
        int n = ks::ReadOverlayPois(u"\\", u"big.ov2", 0, 1, list);
        // The 40,000 skipper records are not POIs and must not be included in the count.
        if (n != kPoiCount) {
            state.SkipWithError("wrong POI count");
            break;
        }
        benchmark::DoNotOptimize(n);
    }
    // The count is for one iteration; the flag makes the library multiply it by the iterations and
    // divide by the time.
    state.counters["POIs/s"] =
        benchmark::Counter(kPoiCount, benchmark::Counter::kIsIterationInvariantRate);
    ks::ItemListDestroy(list);
    ks::SetFileSystem(nullptr);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ReadOverlayPois)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
