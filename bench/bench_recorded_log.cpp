// Reading a recorded-POI log of 100,000 entries, beside a plain read of the same file through
// the platform's file layer: what unscrambling, checksumming and the list cost on top. And one
// change of that log as every writer makes it: under the lock, read, written back, flushed.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "data/recorded_poi_log.h"
#include "platform/device_fs.h"

namespace {

// Measures three uses of one synthetic log: parsing it into a list, reading its raw bytes, and
// passing it through a locked change. Each benchmark builds its own LogFolder before its timed
// loop, which makes a temporary folder, installs a file system rooted there and writes 100,000
// entries. A benchmark must check Ok() before it measures. The file system is a global setting, so
// only one LogFolder may be alive at a time.
constexpr int kEntries = 100000;

// A temporary device root holding a written log, for the benchmark's lifetime.
class LogFolder {
  public:
    LogFolder() : folder_(MakeFolder()), fs_(folder_) {
        ks::SetFileSystem(&fs_);
        auto* list = ks::ItemListCreate<ks::RecordedPoi>(kEntries, 100);
        for (int i = 0; i < kEntries; ++i) {
            ks::RecordedPoi e{};
            // The values depend only on i, so every run writes the same entries: entry 41 gets
            // action 2, typeID 101, longitude 850041 and latitude 4699959.
            e.time = ks::SystemTime{2026, 12, 2, 22, 9, 30, static_cast<std::uint16_t>(i % 60), 0};
            e.action = 1 + i % 2;
            e.typeID = 100 + i % 40;
            e.longitude = 850000 + i;
            e.latitude = 4700000 - i;
            ks::ItemListAppend(list, e);
        }
        ok_ = ks::WriteRecordedPois(u"\\", ks::kRecordedPoiLogName, list) == 1;
        ks::ItemListDestroy(list);
    }
    ~LogFolder() {
        // Uninstalled before fs_ is destroyed, so the global pointer never outlives its object.
        ks::SetFileSystem(nullptr);
        std::filesystem::remove_all(folder_);
    }
    bool Ok() const { return ok_; }

  private:
    static std::string MakeFolder() {
        std::string folder = (std::filesystem::temp_directory_path() / "ks-bench-XXXXXX").string();
        // mkdtemp fills in the X characters in place, so folder holds the real name afterwards; on
        // failure the result is empty.
        return ::mkdtemp(folder.data()) != nullptr ? folder : std::string();
    }
    // Must stay declared before fs_, which is constructed from it.
    std::string folder_;
    ks::HostFileSystem fs_;
    bool ok_ = false;
};

void BM_ReadRecordedPois(benchmark::State& state) {
    LogFolder folder;
    if (!folder.Ok()) {
        state.SkipWithError("log not written");
        return;
    }
    auto* list = ks::ItemListCreate<ks::RecordedPoi>(ks::kRecordedPoiLogShape);
    for (auto _ : state) {
        ks::ItemListClear(list);
        const int n = ks::ReadRecordedPois(u"\\", ks::kRecordedPoiLogName, list);
        // The rate below assumes kEntries per pass, so any other count ends the run as an error.
        if (n != kEntries) {
            state.SkipWithError("wrong entry count");
            break;
        }
        benchmark::DoNotOptimize(n);
    }
    // The library multiplies this by the iterations and divides by the time: 50 passes in one
    // second give 5,000,000 entries/s.
    state.counters["entries/s"] =
        benchmark::Counter(kEntries, benchmark::Counter::kIsIterationInvariantRate);
    ks::ItemListDestroy(list);
}
BENCHMARK(BM_ReadRecordedPois)->Unit(benchmark::kMicrosecond);

// The same bytes read in 16384-byte pieces and summed, nothing else.
void BM_PlainReadOfTheLog(benchmark::State& state) {
    LogFolder folder;
    if (!folder.Ok()) {
        state.SkipWithError("log not written");
        return;
    }
    auto buffer = std::make_unique<std::uint8_t[]>(16384);
    for (auto _ : state) {
        auto file = ks::Fs().Open(u"\\Kerbsentry.OVS", ks::OpenMode::kRead);
        std::uint32_t sum = 0;
        std::int64_t got = 0;
        while ((got = file->Read(buffer.get(), 16384)) > 0) {
            for (std::int64_t i = 0; i < got; ++i) {
                // Summing touches each byte, and DoNotOptimize below keeps the loop from being
                // dropped.
                sum += buffer[i];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["entries/s"] =
        benchmark::Counter(kEntries, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainReadOfTheLog)->Unit(benchmark::kMicrosecond);

void BM_ChangeUnderTheLock(benchmark::State& state) {
    LogFolder folder;
    if (!folder.Ok()) {
        state.SkipWithError("log not written");
        return;
    }
    for (auto _ : state) {
        const int done = ks::ChangeRecordedPois(
            u"\\", ks::kRecordedPoiLogName, [](ks::ItemList<ks::RecordedPoi>* log, int read) {
                // The callback leaves the list alone, so the next pass expects the same 100,000
                // entries again.
                return read == kEntries && ks::ItemListCount(log) == kEntries;
            });
        if (done != 1) {
            state.SkipWithError("change failed");
            break;
        }
    }
}
BENCHMARK(BM_ChangeUnderTheLock)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
