// navsim-probe: times round trips of GetCurrentPositionV01 against a running navigator, as the
// program makes them (NavGetCurrentPosition, polling every 5 ms) and with the answer marker
// polled without pause (the navigator's own turnaround). For bench/navsim_roundtrip.sh.
//
//   navsim-probe [--device-root DIR] [--calls N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "navlink/call_channel.h"
#include "navlink/nav_presence.h"
#include "navlink/nav_requests.h"
#include "platform/device_fs.h"
#include "tool_cli.h"

namespace {

using Clock = std::chrono::steady_clock;

// Figures in milliseconds over one series of round trips. Failed trips are in them too, since both
// timing loops push a time whether or not the call succeeded.
struct Summary {
    double median, p99, min, max;
};

// Takes the samples by value, so sorting leaves the caller's vector in call order. It needs at
// least one sample, because size() - 1 would wrap on an empty vector; the PositiveNumber check on
// --calls ensures that.
Summary Summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    // Nearest rank, without averaging: with 1000 samples the median is index 500 (499.5 + 0.5) and
    // p99 is index 989 (989.51 cut off).
    auto at = [&](double q) {
        return ms[std::min(ms.size() - 1,
                           static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1) + 0.5))];
    };
    return {at(0.5), at(0.99), ms.front(), ms.back()};
}

void Print(const char* what, const Summary& s, int failures) {
    std::printf("%-28s median %7.3f ms  p99 %7.3f ms  min %7.3f ms  max %7.3f ms  failures %d\n",
                what, s.median, s.p99, s.min, s.max, failures);
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Round trips as the program makes them; the times go into ms, the count of failures back.
int TimeRequests(int calls, std::vector<double>& ms) {
    int failures = 0;
    for (int i = 0; i < calls; ++i) {
        std::int32_t status = 0;
        ks::NavPosition position{};
        const auto t0 = Clock::now();
        // Only the return value decides about failure; status and position are filled in but not
        // looked at.
        const int result = ks::NavGetCurrentPosition(status, position);
        ms.push_back(Ms(Clock::now() - t0));
        failures += result != 0 ? 1 : 0;
    }
    return failures;
}

// Round trips with the answer marker polled without pause, within the bounded wait.
int TimeUnpausedPolling(int calls, std::vector<double>& ms) {
    int failures = 0;
    ks::CallChannel* channel = ks::NavChannel();
    for (int i = 0; i < calls; ++i) {
        const auto t0 = Clock::now();
        channel->BeginCall();
        // A call that cannot be built or sent leaves ticket null. The wait is then skipped and the
        // trip counts as failed, with its short time still recorded.
        auto ticket = channel->AddField(ks::kNavGetCurrentPosition) ? channel->Send() : nullptr;
        const auto limit = t0 + std::chrono::milliseconds(ks::kNavAnswerWaitMs);
        // The limit runs from t0, so building and sending the call use up part of the same wait.
        while (ticket && channel->IsReplyReady(*ticket) == 0 && Clock::now() < limit) {
        }
        // The marker is asked again because the loop may also have ended on the time limit. The
        // order matters: the reply is received only once it is ready, and the ticket is given away
        // in doing so. Six is the number of fields Navigator::Position returns; a refusal carries
        // the result code alone and so counts as a failure.
        const bool ok = ticket && channel->IsReplyReady(*ticket) != 0 &&
                        channel->ReceiveReply(std::move(ticket)) == ks::ReplyStatus::kRead &&
                        channel->Fields().NrReceiveFields() == 6;
        ms.push_back(Ms(Clock::now() - t0));
        failures += ok ? 0 : 1;
    }
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("Times position requests through the navigator link against a running navsim.",
                 "navsim-probe");
    ks::AddCommonOptions(app);
    std::string root;
    ks::AddDeviceRootOption(app, root);
    int calls = 1000;
    app.add_option("--calls", calls, "how many requests (default 1000)")
        ->check(CLI::PositiveNumber);
    if (const int code = ks::ParseCommandLine(app, argc, argv); code >= 0) {
        return code;
    }
    ks::ConfigureDeviceRoot(ks::DeviceRootOrDefault(root));
    if (ks::ConnectNavigator() != 1) {
        return 1;
    }
    std::vector<double> request;
    // The two series run one after the other over the same connection, so neither disturbs the
    // other's times.
    const int requestFailures = TimeRequests(calls, request);
    std::vector<double> spin;
    const int spinFailures = TimeUnpausedPolling(calls, spin);
    ks::DisconnectNavigator();

    std::printf("%d calls of GetCurrentPositionV01\n", calls);
    Print("NavGetCurrentPosition:", Summarise(request), requestFailures);
    Print("unpaused marker polling:", Summarise(spin), spinFailures);
    std::printf("polling floor of NavGetCurrentPosition: %u ms\n", ks::kNavAnswerPollMs);
    // One failed call in either series is enough for exit code 1, though the figures are printed
    // all the same.
    return requestFailures + spinFailures == 0 ? 0 : 1;
}
