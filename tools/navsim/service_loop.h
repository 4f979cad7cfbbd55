#pragma once
// navsim's main loop: answers the calls in the exchange folder, keeps the window's picture up
// to date and sleeps in poll() until a call, an X event, gpsd or a timer wants it.

#include <signal.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "exchange.h"
#include "folder_watch.h"
#include "gpsd_source.h"
#include "map_data.h"
#include "map_window.h"
#include "navit_bus.h"
#include "options.h"
#include "requests.h"

namespace ks::navsim {

// What the loop works with; everything but the options, exchange and navigator is optional.
struct ServiceParts {
    const Options& options;
    ExchangeServer& exchange;
    Navigator& navigator;
    MapDataSet* map = nullptr;         // with --map
    MapWindow* window = nullptr;       // unless headless
    GpsdSource* gpsd = nullptr;        // with --gpsd
    NavitBus* navit = nullptr;         // with --navit
    std::vector<track::LonLat> route;  // of a recorded or straight drive
};

class ServiceLoop {
  public:
    using Clock = std::chrono::steady_clock;

    // folder: the exchange folder's host path, watched for new calls.
    ServiceLoop(ServiceParts parts, const std::string& folder);

    // Serves until stop is set, --quit-after is reached, the window is closed or poll() fails.
    void Run(const volatile sig_atomic_t& stop);

  private:
    struct DelayedAnswer {
        Clock::time_point due;
        IncomingCall call;
        std::string text;
    };
    // What the window last showed: a new picture only when one of these changed.
    struct Picture {
        std::string status;
        long long lonMicro = 0;  // finer than a micro-degree does not show
        long long latMicro = 0;
        std::size_t routePoints = 0;
        std::string mapSignature;
        bool operator==(const Picture&) const = default;
    };

    double DriveSeconds() const;
    bool QuotaReached() const;
    void Serve();
    void Handle(IncomingCall call);
    void LogCall(const IncomingCall& call, const std::string& answer) const;
    void AnswerDue();
    void Redraw();
    void RefreshOverlays();
    // False when Navit has gone.
    bool FollowNavit();
    void MirrorPoisToNavit();
    std::string StatusLine() const;
    int PollTimeout() const;
    bool PollOnce();
    void RewatchWhenGone();

    ServiceParts parts_;
    const Options& o_;
    FolderWatch watch_;
    Clock::time_point started_ = Clock::now();
    std::deque<DelayedAnswer> delayed_;
    long handled_ = 0;
    Clock::time_point nextRedraw_ = started_;
    Clock::time_point nextMapCheck_ = started_;
    std::string mapSignature_;
    unsigned mapChanges_ = ~0u;
    MapView view_;
    std::optional<Picture> shown_;
    Clock::time_point nextNavitCheck_ = started_;
    std::optional<std::string> mirroredSignature_;
    unsigned mirroredChanges_ = ~0u;
};

}  // namespace ks::navsim
