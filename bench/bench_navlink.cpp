// Round trips of GetCurrentPositionV01, the request of every detection tick: through the real
// file exchange against an answerer thread (bounded by the 5 ms polling of the answer wait),
// through the exchange with busy polling (the cost of the files alone), and in process.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "navlink/call_channel.h"
#include "navlink/nav_presence.h"
#include "navlink/nav_requests.h"
#include "navlink/scripted_navigator.h"
#include "platform/clock.h"
#include "platform/device_fs.h"

namespace {

// Measures how long one position request takes with and without the files and the polling wait.
// TempRoot installs a temporary folder as the file system, AnswererThread plays the navigator from
// a ScriptedNavigator, and the benchmark thread sends requests and waits for replies. The
// navigation channel, clock and file system are process-wide, so each benchmark installs what it
// needs and takes it out again. Declaration order matters: the answerer comes after the root and
// the navigator, so its thread has ended before either is destroyed.
class TempRoot {
  public:
    TempRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ks-bench-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        fs_ = std::make_unique<ks::HostFileSystem>(path_);
        ks::SetFileSystem(fs_.get());
    }
    ~TempRoot() {
        ks::SetFileSystem(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

  private:
    std::string path_;
    std::unique_ptr<ks::HostFileSystem> fs_;
};

// Serves the exchange from its own thread, polling every 100 microseconds.
class AnswererThread {
  public:
    explicit AnswererThread(ks::ScriptedNavigator& nav) : answerer_(nav) {
        // Started in the body and not in the initialiser list: by now answerer_ and stop_ are
        // constructed, and the new thread uses both at once.
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                // Sleeps only when nothing was pending, so a request that follows directly is
                // picked up without a pause.
                if (answerer_.ServePending() == 0) {
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                }
            }
        });
    }
    ~AnswererThread() {
        // The flag must be set before join, or join would wait forever. The join must finish
        // before the members go, because the thread still uses them, and destroying a joinable
        // std::thread ends the program.
        stop_.store(true);
        thread_.join();
    }

  private:
    ks::FileExchangeAnswerer answerer_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Sorts the caller's samples in place. For 400 samples the median is element 200 and the 99th
// percentile element 396. With no samples it adds no counters, which also keeps the indexing
// valid.
void ReportPercentiles(benchmark::State& state, std::vector<double>& ms) {
    if (ms.empty()) {
        return;
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["poll_floor_ms"] = ks::kNavAnswerPollMs;
}

void BM_PositionRoundTripThroughFiles(benchmark::State& state) {
    TempRoot root;
    ks::ScriptedNavigator nav;
    // The reply carries ten times the model's value, so 512345 must come back as 5123450. The
    // check in the loop depends on this pair of numbers.
    nav.Model().longitude = 512345;
    ks::ReplaceNavChannel(ks::FileCallChannel::Create(ks::kOwnPartyName, ks::kNavigatorPartyName));
    AnswererThread answerer(nav);
    std::vector<double> ms;
    for (auto _ : state) {
        // Each round trip is timed by hand because the library reports an average, while the
        // percentiles need the single samples.
        auto start = std::chrono::steady_clock::now();
        std::int32_t status = 0;
        ks::NavPosition pos{};
        int result = ks::NavGetCurrentPosition(status, pos);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        if (result != 0 || pos.x != 5123450) {
            state.SkipWithError("wrong answer");
            break;
        }
    }
    // Reached after a wrong answer too, since the loop breaks and does not return. The channel is
    // removed while the thread and the folder still exist.
    ks::ReplaceNavChannel(nullptr);
    ReportPercentiles(state, ms);
}
BENCHMARK(BM_PositionRoundTripThroughFiles)->Unit(benchmark::kMillisecond)->Iterations(400);

// The same exchange, with the caller spinning on the marker instead of sleeping 5 ms: what the
// files themselves cost.
void BM_ExchangeWithBusyPolling(benchmark::State& state) {
    TempRoot root;
    ks::ScriptedNavigator nav;
    // Kept local and driven step by step, not installed with ReplaceNavChannel, so the waiting
    // loop below can take the place of the one in NavGetCurrentPosition.
    auto channel = ks::FileCallChannel::Create(ks::kOwnPartyName, ks::kNavigatorPartyName);
    AnswererThread answerer(nav);
    std::vector<double> ms;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        channel->BeginCall();
        if (!channel->AddField(ks::kNavGetCurrentPosition)) {
            state.SkipWithError("the call cannot be composed");
            break;
        }
        auto ticket = channel->Send();
        // Spins while the reply is not ready. Without a ticket it ends at once. It has no time
        // limit, so it relies on the answerer thread running.
        while (ticket && channel->IsReplyReady(*ticket) == 0) {
        }
        channel->ReceiveReply(std::move(ticket));
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        if (channel->Fields().NrReceiveFields() != 6) {
            state.SkipWithError("wrong answer");
            break;
        }
    }
    ReportPercentiles(state, ms);
}
BENCHMARK(BM_ExchangeWithBusyPolling)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The request logic alone: no files, and virtual time for the 5 ms wait.
void BM_PositionInProcess(benchmark::State& state) {
    ks::FakeClock clock;
    ks::SetCurrentClock(&clock);
    ks::ScriptedNavigator nav;
    ks::ReplaceNavChannel(nav.MakeChannel());
    for (auto _ : state) {
        std::int32_t status = 0;
        ks::NavPosition pos{};
        benchmark::DoNotOptimize(ks::NavGetCurrentPosition(status, pos));
    }
    // Channel and clock are withdrawn before the local nav and clock objects are destroyed, so no
    // later request can reach them.
    ks::ReplaceNavChannel(nullptr);
    ks::SetCurrentClock(nullptr);
}
BENCHMARK(BM_PositionInProcess);

}  // namespace

BENCHMARK_MAIN();
