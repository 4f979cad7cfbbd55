// Synchronisation against a running spotbank-sim on loopback: the download of every overlay of
// the catalogue and an upload of 1,000 recorded POIs. Started by bench/bench_sync.sh, which
// makes the service and measures curl fetching the same bytes beside it.
//   SPOTBANK_URL=http://127.0.0.1:PORT SPOTBANK_EMAIL=... SPOTBANK_CODE=... bench_sync

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "data/overlay_tree.h"
#include "data/recorded_poi_log.h"
#include "data/settings.h"
#include "platform/device_fs.h"
#include "platform/text.h"
#include "sync/http_client.h"
#include "sync/service_protocol.h"
#include "sync/service_requests.h"
#include "sync/sync_work.h"

namespace {

// Times a full synchronisation and an upload against a live service named by environment
// variables. Setup runs once for both benchmarks: it prepares a temporary device root, fills the
// settings, refreshes the catalogue from the service and selects all overlays. The resulting Bench
// is shared, so the settings and the tree carry over from one benchmark to the next. If a step
// fails, each benchmark skips itself with the stored message.
constexpr int kUploadedPois = 1000;
constexpr int kCountry = 1;

// Shows nothing, but stores the position so that work reading it back through Position gets the
// value it last set.
class QuietProgress final : public ks::SyncProgress {
  public:
    void SetRange(int, int) override {}
    void SetPosition(int p) override { position = p; }
    int Position() const override { return position; }
    void SetStatusText(std::u16string_view) override {}
    int position = 0;
};

// error has text only while ready is false, so the benchmarks test ready first and then report
// error.
struct Bench {
    ks::Settings settings{};
    ks::OverlayTree tree;
    bool ready = false;
    std::string error;
};

// getenv returns null for an unset variable, from which a std::string must not be built. Unset and
// empty variables therefore look the same to the caller.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

Bench& Setup() {
    static Bench bench;
    static bool done = false;
    if (done)
        return bench;
    // Set before any step is tried, so a failed setup is not repeated: the second benchmark
    // receives the same Bench with the same error.
    done = true;
    if (Env("SPOTBANK_URL").empty()) {
        bench.error = "SPOTBANK_URL is not set (run bench/bench_sync.sh)";
        return bench;
    }
    std::string root = (std::filesystem::temp_directory_path() / "bench-sync-XXXXXX").string();
    if (::mkdtemp(root.data()) == nullptr) {
        bench.error = "no temporary folder";
        return bench;
    }
    // The root must be in place before the folders below are created, as they are made through the
    // current file system.
    ks::ConfigureDeviceRoot(root);
    ks::Fs().CreateDirectory(u"\\Maps");
    ks::Fs().CreateDirectory(u"\\Maps\\Bench");
    ks::SetServiceAddressOverride(ks::Utf8ToUtf16(Env("SPOTBANK_URL")));
    ks::Settings& s = bench.settings;
    s.Language = ks::kLanguageEnglish;
    s.InternetConnection = ks::kConnectionDirect;
    ks::CopyCut(s.EMailAddress, ks::Utf8ToUtf16(Env("SPOTBANK_EMAIL")));
    ks::CopyCut(s.SecurityCode, ks::Utf8ToUtf16(Env("SPOTBANK_CODE")));
    ks::CopyCut(s.MapFolder, u"\\Maps\\Bench\\");
    s.Countries = ks::ItemListCreate<ks::Country>(25, 5);
    s.TypeCategories = ks::ItemListCreate<ks::TypeCategory>(50, 10);
    s.Types = ks::ItemListCreate<ks::OverlayType>(500, 100);
    QuietProgress progress;
    // The lists were created empty just above; the refresh fills them from the service, and the
    // loop below depends on that. Any result other than 0 is a failure, and its number goes into
    // the message.
    if (int r = ks::RefreshWork(s, progress, 0, u"1.0.0.0"); r != 0) {
        bench.error = "refresh failed with " + std::to_string(r);
        return bench;
    }
    for (int i = 0; i < ks::ItemListCount(s.Types); ++i)
        ks::ItemListAt(s.Types, i)->Synchronize = 1;
    ks::FillOverlayTree(bench.tree, s.TypeCategories, s.Types, 0);
    ks::UpdateCategoryChecks(bench.tree, ks::kNoTreeItem, ks::TreeRelation::kRoot);
    bench.ready = true;
    return bench;
}

void BM_SynchronizeAllOverlays(benchmark::State& state) {
    Bench& bench = Setup();
    if (!bench.ready) {
        state.SkipWithError(bench.error.c_str());
        return;
    }
    QuietProgress progress;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        int r =
            ks::SynchronizingWork(bench.settings, progress, 0, kCountry, bench.tree, u"1.0.0.0");
        if (r != 0) {
            state.SkipWithError("synchronisation failed");
            return;
        }
        // Reset in each iteration so that it ends as the size of one complete download and not a
        // running total. Listing the folder takes place inside the timed loop.
        bytes = 0;
        for (const auto& entry :
             std::filesystem::directory_iterator(*ks::Fs().HostPath(u"\\Maps\\Bench")))
            if (entry.path().extension() == ".ov2")
                bytes += static_cast<std::int64_t>(entry.file_size());
    }
    state.counters["overlays"] = ks::ItemListCount(bench.settings.Types);
    state.counters["overlay_bytes"] = static_cast<double>(bytes);
    // bytes is the size of a single pass, so it is multiplied by the number of passes: 10
    // iterations of 2 MB count as 20 MB.
    state.SetBytesProcessed(state.iterations() * bytes);
}
// Wall-clock time is used because waiting for the service takes hardly any processor time and
// would otherwise not show.
BENCHMARK(BM_SynchronizeAllOverlays)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UploadRecordedPois(benchmark::State& state) {
    Bench& bench = Setup();
    if (!bench.ready) {
        state.SkipWithError(bench.error.c_str());
        return;
    }
    const std::int32_t typeID = ks::ItemListAt(bench.settings.Types, 0)->ID;
    for (auto _ : state) {
        // Building the 1,000 entries is kept out of the measurement; the session, log-on, upload
        // and clean-up are all timed.
        state.PauseTiming();
        auto* pois = ks::ItemListCreate<ks::RecordedPoi>(250, 100);
        for (int i = 0; i < kUploadedPois; ++i)
            ks::ItemListAppend(pois, ks::MakeRecordedPoi(1, typeID, 1150000 + i, 4810000 + i));
        state.ResumeTiming();
        static_cast<void>(ks::OpenInternetSession(bench.settings));
        int r = ks::LogOn(0, ks::FieldView(bench.settings.EMailAddress),
                          ks::FieldView(bench.settings.SecurityCode), u"1.0.0.0", 9);
        // Uploads only after a successful log-on, and r keeps the first failure. The log-off, the
        // closing of the session and the freeing of the list run in either case, before r is
        // examined, so the early return leaves nothing open.
        if (r == 0)
            r = ks::UploadRecordedPois(pois, kCountry, bench.settings, nullptr);
        ks::LogOff();
        ks::CloseInternetSession();
        ks::ItemListDestroy(pois);
        if (r != 0) {
            state.SkipWithError("upload failed");
            return;
        }
    }
    state.counters["pois"] = kUploadedPois;
}
BENCHMARK(BM_UploadRecordedPois)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
