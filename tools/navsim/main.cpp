// navsim: the navigator stand-in. See HelpText() in options.cpp.

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

#include "exchange.h"
#include "gpsd_source.h"
#include "gpx.h"
#include "launcher.h"
#include "map_data.h"
#include "map_window.h"
#include "nmea.h"
#include "options.h"
#include "platform/device_fs.h"
#include "platform/text.h"
#include "requests.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace ks::navsim;

// Without inotify the folder is looked at this often; with it, now and then all the same, in
// case an event was lost.
constexpr int kPollFallbackMs = 5;
constexpr int kRescanMs = 1000;
constexpr int kRedrawMs = 200;
constexpr int kMapCheckMs = 1000;

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

struct DelayedAnswer {
    Clock::time_point due;
    IncomingCall call;
    std::string text;
};

int MsUntil(Clock::time_point when) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
    return ms < 0 ? 0 : static_cast<int>(std::min<long long>(ms, 1 << 30));
}

bool ReadHostFile(const std::string& path, std::string& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    char buffer[65536];
    std::size_t got = 0;
    out.clear();
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        out.append(buffer, got);
    }
    std::fclose(f);
    return true;
}

std::unique_ptr<PositionSource> MakeSource(const Options& o, GpsdSource*& gpsd) {
    gpsd = nullptr;
    std::string text;
    std::string error;
    switch (o.source) {
        case SourceKind::kNone:
            return nullptr;
        case SourceKind::kStraight:
            return std::make_unique<StraightDrive>(o.start, o.heading, o.speedKmh);
        case SourceKind::kGpx: {
            GpxTrack track;
            if (!ReadHostFile(o.trackFile, text) || !ParseGpx(text, track, error)) {
                std::fprintf(stderr, "navsim: %s: %s\n", o.trackFile.c_str(),
                             error.empty() ? "cannot read it" : error.c_str());
                std::exit(2);
            }
            if (!track.timed) {
                TimeTrackAtSpeed(track.points, o.untimedSpeedKmh);
            }
            return std::make_unique<TrackReplay>(std::move(track.points), o.loop);
        }
        case SourceKind::kNmea: {
            std::vector<TrackPoint> points;
            NmeaStats stats;
            if (!ReadHostFile(o.trackFile, text) || !ParseNmea(text, points, stats, error)) {
                std::fprintf(stderr, "navsim: %s: %s\n", o.trackFile.c_str(),
                             error.empty() ? "cannot read it" : error.c_str());
                std::exit(2);
            }
            if (stats.badChecksum > 0 || stats.unusable > 0) {
                std::fprintf(stderr, "navsim: %s: %zu sentences dropped (%zu bad checksums)\n",
                             o.trackFile.c_str(), stats.badChecksum + stats.unusable,
                             stats.badChecksum);
            }
            return std::make_unique<TrackReplay>(std::move(points), o.loop);
        }
        case SourceKind::kGpsd: {
            auto source = std::make_unique<GpsdSource>(o.gpsdHost, o.gpsdPort);
            gpsd = source.get();
            return source;
        }
    }
    return nullptr;
}

std::string SelfPath(const char* argv0) {
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) {
        return std::string(buffer, static_cast<std::size_t>(n));
    }
    return argv0;
}

int InstallLauncherCommand(const Options& o, const std::string& deviceRoot, const char* argv0) {
    std::vector<std::string> args;
    for (std::size_t i = 0; i < o.arguments.size(); ++i) {
        if (o.arguments[i] == "--install-launcher") {
            ++i;
            continue;
        }
        args.push_back(o.arguments[i]);
    }
    char* real = ::realpath(deviceRoot.c_str(), nullptr);
    const std::string root = real != nullptr ? real : deviceRoot;
    std::free(real);
    const std::u16string path = InstallLauncher(ks::Utf8ToUtf16(o.installLauncher),
                                                LauncherScript(SelfPath(argv0), root, args));
    if (path.empty()) {
        std::fprintf(stderr, "navsim: %s: cannot write the launcher there\n",
                     o.installLauncher.c_str());
        return 1;
    }
    std::printf("%s\n", ks::Utf16ToUtf8(path).c_str());
    return 0;
}

int AddWatch(int inotifyFd, const std::string& folder) {
    return inotify_add_watch(
        inotifyFd, folder.c_str(),
        IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string deviceRoot = ks::TakeDeviceRootArgument(argc, argv);
    Options o;
    std::string error;
    if (!ParseOptions(argc, argv, o, error)) {
        const std::string help = HelpText();
        std::fprintf(stderr, "navsim: %s\n%s", error.c_str(),
                     help.substr(0, help.find('\n') + 1).c_str());
        return 2;
    }
    if (o.help) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("navsim %s\n", KERBSENTRY_VERSION_TEXT);
        return 0;
    }
    ks::ConfigureDeviceRoot(deviceRoot);
    if (!o.installLauncher.empty()) {
        return InstallLauncherCommand(o, deviceRoot, argv[0]);
    }

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    GpsdSource* gpsd = nullptr;
    std::unique_ptr<PositionSource> source = MakeSource(o, gpsd);
    std::unique_ptr<MapDataSet> map;
    if (!o.mapName.empty()) {
        map = std::make_unique<MapDataSet>(o.mapName, ks::Utf8ToUtf16(o.mapFolder));
        if (!map->Prepare()) {
            std::fprintf(stderr, "navsim: %s: cannot make the map folder\n", o.mapFolder.c_str());
            return 1;
        }
    }
    ExchangeServer server;
    std::optional<std::string> folder = server.Prepare();
    if (!folder) {
        std::fprintf(stderr, "navsim: %s: cannot make the exchange folder there\n",
                     deviceRoot.c_str());
        return 1;
    }
    int inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    int watch = inotifyFd >= 0 ? AddWatch(inotifyFd, *folder) : -1;

    std::unique_ptr<MapWindow> window;
    const char* display = std::getenv("DISPLAY");
    if (!o.headless && display != nullptr && *display != 0) {
        window = MapWindow::Open(o.geometry, "navsim", o.metresPerPixel, error);
        if (!window) {
            std::fprintf(stderr, "navsim: %s; running headless\n", error.c_str());
        }
    }

    Navigator navigator(source.get(), map.get(), {o.versionText, o.build});
    if (window) {
        navigator.SetForegroundAction([&window] { return window->BringToFront(); });
    }

    const Clock::time_point started = Clock::now();
    auto driveSeconds = [&] {
        return std::chrono::duration<double>(Clock::now() - started).count() * o.speedup;
    };
    std::deque<DelayedAnswer> delayed;
    long handled = 0;
    Clock::time_point nextRedraw = started;
    Clock::time_point nextMapCheck = started;
    std::string mapSignature;
    unsigned mapChanges = ~0u;
    MapView view;
    std::string lastDrawn;
    if (source) {
        view.route = source->Route();
    }
    std::fprintf(stderr, "navsim: serving %s%s\n", folder->c_str(),
                 window ? " with a window" : " headless");

    while (g_stop == 0) {
        for (IncomingCall& call : server.TakeCalls()) {
            if (o.quitAfter >= 0 && handled >= o.quitAfter) {
                break;
            }
            const std::string request = call.fields.empty() ? std::string() : call.fields[0];
            const bool faulty =
                o.fault != Fault::kNone && (o.faultRequest.empty() || o.faultRequest == request);
            navigator.SetNegativeStatus(faulty && o.fault == Fault::kNegativeStatus);
            std::vector<std::string> fields = navigator.Handle(call.fields, driveSeconds());
            if (faulty && o.fault == Fault::kMalformed) {
                fields.emplace_back("malformed");
            }
            const std::string text = faulty && o.fault == Fault::kGarbled
                                         ? std::string("garbled answer\n")
                                         : FormatAnswerText(fields);
            if (o.verbose) {
                std::string shown;
                for (const std::string& f : call.fields) {
                    shown += f + "|";
                }
                std::fprintf(stderr, "navsim: %s.%s.%s: %s -> %s", call.caller.c_str(),
                             call.pid.c_str(), call.seq.c_str(), shown.c_str(), text.c_str());
            }
            ++handled;
            if (faulty && o.fault == Fault::kNoAnswer) {
                continue;
            }
            if (faulty && o.fault == Fault::kSlowAnswer) {
                delayed.push_back(
                    {Clock::now() + std::chrono::milliseconds(o.slowMs), std::move(call), text});
                continue;
            }
            if (!server.Answer(call, text)) {
                std::fprintf(stderr, "navsim: cannot write the answer to %s\n", request.c_str());
            }
        }
        while (!delayed.empty() && delayed.front().due <= Clock::now()) {
            server.Answer(delayed.front().call, delayed.front().text);
            delayed.pop_front();
        }
        if (o.quitAfter >= 0 && handled >= o.quitAfter && delayed.empty()) {
            break;
        }

        if (window && Clock::now() >= nextRedraw) {
            nextRedraw = Clock::now() + std::chrono::milliseconds(kRedrawMs);
            if (map && (Clock::now() >= nextMapCheck || navigator.MapChanges() != mapChanges)) {
                nextMapCheck = Clock::now() + std::chrono::milliseconds(kMapCheckMs);
                std::string signature = map->Signature();
                if (signature != mapSignature || navigator.MapChanges() != mapChanges) {
                    mapSignature = std::move(signature);
                    mapChanges = navigator.MapChanges();
                    view.overlays = map->ReadAll();
                }
            }
            view.car = navigator.FixAt(driveSeconds());
            if (gpsd != nullptr) {
                view.route = gpsd->Route();
            }
            char line[200];
            std::snprintf(line, sizeof line, "%s  %.0f km/h  %.0f deg  %ld calls",
                          map ? map->Name().c_str() : "no map", view.car.speedKmh, view.car.heading,
                          handled);
            view.status = view.car.valid ? line : std::string("no GPS fix");
            // A car standing still and an unchanged map need no new picture.
            const std::string drawn = view.status + "|" + std::to_string(view.car.where.lon) + "|" +
                                      std::to_string(view.car.where.lat) + "|" +
                                      std::to_string(view.route.size()) + "|" + mapSignature;
            if (drawn != lastDrawn) {
                lastDrawn = drawn;
                window->Show(view);
            }
        }

        int timeout = watch >= 0 ? kRescanMs : kPollFallbackMs;
        if (!delayed.empty()) {
            timeout = std::min(timeout, MsUntil(delayed.front().due));
        }
        if (window) {
            timeout = std::min(timeout, MsUntil(nextRedraw));
        }
        if (gpsd != nullptr && gpsd->MsUntilRetry() >= 0) {
            timeout = std::min(timeout, gpsd->MsUntilRetry());
        }
        pollfd fds[3];
        nfds_t n = 0;
        const int inotifyIndex = watch >= 0 ? static_cast<int>(n) : -1;
        if (watch >= 0) {
            fds[n++] = {inotifyFd, POLLIN, 0};
        }
        const int windowIndex = window ? static_cast<int>(n) : -1;
        if (window) {
            fds[n++] = {window->Fd(), POLLIN, 0};
        }
        const int gpsdIndex = gpsd != nullptr && gpsd->Fd() >= 0 ? static_cast<int>(n) : -1;
        if (gpsdIndex >= 0) {
            fds[n++] = {gpsd->Fd(), POLLIN, 0};
        }
        if (window) {
            // Events already read from the socket would not wake poll().
            if (!window->HandleEvents()) {
                break;
            }
        }
        const int ready = ::poll(fds, n, timeout);
        if (ready < 0 && errno != EINTR) {
            std::perror("navsim: poll");
            break;
        }
        if (inotifyIndex >= 0 && (fds[inotifyIndex].revents & POLLIN) != 0) {
            alignas(inotify_event) char buffer[4096];
            ssize_t got;
            bool lost = false;
            while ((got = ::read(inotifyFd, buffer, sizeof buffer)) > 0) {
                for (char* p = buffer; p < buffer + got;) {
                    auto* ev = reinterpret_cast<inotify_event*>(p);
                    if ((ev->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
                        lost = true;
                    }
                    p += sizeof(inotify_event) + ev->len;
                }
            }
            if (lost) {
                // The folder went away: make it again and watch the new one.
                inotify_rm_watch(inotifyFd, watch);
                folder = server.Prepare();
                watch = folder ? AddWatch(inotifyFd, *folder) : -1;
            }
        }
        if (windowIndex >= 0 && (fds[windowIndex].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            if (!window->HandleEvents()) {
                break;
            }
        }
        if (gpsd != nullptr &&
            (gpsdIndex >= 0 ? fds[gpsdIndex].revents != 0 : gpsd->MsUntilRetry() == 0)) {
            gpsd->Service();
        }
    }
    if (inotifyFd >= 0) {
        ::close(inotifyFd);
    }
    return 0;
}
