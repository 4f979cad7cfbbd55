// navsim: the navigator stand-in. Its command line is in options.cpp, its loop in
// service_loop.cpp.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "exchange.h"
#include "gpsd_source.h"
#include "gpx.h"
#include "host_file.h"
#include "launcher.h"
#include "map_data.h"
#include "map_window.h"
#include "navit_bus.h"
#include "nmea.h"
#include "options.h"
#include "platform/device_fs.h"
#include "platform/text.h"
#include "requests.h"
#include "service_loop.h"

namespace {

using namespace ks::navsim;
namespace track = ks::track;

// The handler does nothing but store to this flag, because little else is allowed inside a signal
// handler. ServiceLoop::Run gets it by name, so the loop can end in its own time and Serve's
// locals are then destroyed normally.
volatile sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

// SIGTERM and SIGINT both ask for an orderly stop. SA_RESTART is not among the flags, so a
// blocking wait such as poll returns with EINTR when one arrives. SIGPIPE is ignored so that
// writing to a peer that has closed its end gives an error return instead of ending the process.
void InstallSignalHandlers() {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

// An empty error means that the file could not be read at all, since only the parsers fill the
// text in. std::exit does not unwind the stack, so the destructors of the callers' locals do not
// run.
[[noreturn]] void UnusableTrack(const std::string& file, const std::string& error) {
    std::fprintf(stderr, "navsim: %s: %s\n", file.c_str(),
                 error.empty() ? "cannot read it" : error.c_str());
    std::exit(2);
}

std::unique_ptr<track::PositionSource> GpxReplay(const Options& o) {
    std::string text;
    std::string error;
    track::GpxTrack track;
    if (!ks::ReadHostFile(o.trackFile, text) || !track::ParseGpx(text, track, error)) {
        UnusableTrack(o.trackFile, error);
    }
    // A replay moves along by the times of its points, so a track without times gets them here
    // from the configured speed, before the points are moved out.
    if (!track.timed) {
        track::TimeTrackAtSpeed(track.points, o.untimedSpeedKmh);
    }
    return std::make_unique<track::TrackReplay>(std::move(track.points), o.loop);
}

std::unique_ptr<track::PositionSource> NmeaReplay(const Options& o) {
    std::string text;
    std::string error;
    std::vector<track::TrackPoint> points;
    NmeaStats stats;
    if (!ks::ReadHostFile(o.trackFile, text) || !ParseNmea(text, points, stats, error)) {
        UnusableTrack(o.trackFile, error);
    }
    // Dropped sentences are reported but do not stop the replay. The total is the sum of both
    // counters: 3 bad checksums and 2 unusable sentences print as "5 sentences dropped (3 bad
    // checksums)".
    if (stats.badChecksum > 0 || stats.unusable > 0) {
        std::fprintf(stderr, "navsim: %s: %zu sentences dropped (%zu bad checksums)\n",
                     o.trackFile.c_str(), stats.badChecksum + stats.unusable, stats.badChecksum);
    }
    return std::make_unique<track::TrackReplay>(std::move(points), o.loop);
}

// The position source the options name; a track that cannot be used ends navsim (exit 2).
std::unique_ptr<track::PositionSource> MakeSource(const Options& o, GpsdSource*& gpsd,
                                                  NavitBus& navit) {
    // A second, non-owning view of the source, set only for gpsd. It stays valid as long as the
    // returned pointer owns the object, because moving a unique_ptr does not move what it points
    // to.
    gpsd = nullptr;
    switch (o.source) {
        case SourceKind::kNavit:
            return std::make_unique<NavitSource>(navit);
        case SourceKind::kNone:
            return nullptr;
        case SourceKind::kStraight:
            return std::make_unique<track::StraightDrive>(o.start, o.heading, o.speedKmh);
        case SourceKind::kGpx:
            return GpxReplay(o);
        case SourceKind::kNmea:
            return NmeaReplay(o);
        case SourceKind::kGpsd: {
            auto source = std::make_unique<GpsdSource>(o.gpsdHost, o.gpsdPort);
            gpsd = source.get();
            return source;
        }
    }
    return nullptr;
}

// The launcher may be started from another working directory, so the path of the running binary is
// preferred to argv0. readlink writes no terminating NUL, which is why the string is built from
// the returned length.
std::string SelfPath(const char* argv0) {
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) {
        return std::string(buffer, static_cast<std::size_t>(n));
    }
    return argv0;
}

// Keeps the options of this run for the script, less the install option and its value, so that the
// launcher starts the service and does not install itself again. For example, "--install-launcher
// DIR --headless" leaves just "--headless".
int InstallLauncherCommand(const Options& o, const std::string& deviceRoot, const char* argv0) {
    std::vector<std::string> args;
    for (std::size_t i = 0; i < o.arguments.size(); ++i) {
        if (o.arguments[i] == "--install-launcher") {
            ++i;
            continue;
        }
        args.push_back(o.arguments[i]);
    }
    // The root is made absolute for the same reason as the program path. If realpath fails, the
    // root is used as given; the string is copied before the buffer is freed, and freeing null
    // does nothing.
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

// The map data set of --map, its folder made; none without --map. False when it cannot be made.
bool OpenMap(const Options& o, std::unique_ptr<MapDataSet>& map) {
    if (o.mapName.empty()) {
        return true;
    }
    map = std::make_unique<MapDataSet>(o.mapName, ks::Utf8ToUtf16(o.mapFolder));
    if (!map->Prepare()) {
        std::fprintf(stderr, "navsim: %s: cannot make the map folder\n", o.mapFolder.c_str());
        return false;
    }
    return true;
}

// The window, unless headless or without a display; a window that fails to open is said.
std::unique_ptr<MapWindow> OpenWindow(const Options& o) {
    const char* display = std::getenv("DISPLAY");
    if (o.headless || display == nullptr || *display == 0) {
        return nullptr;
    }
    std::string error;
    std::unique_ptr<MapWindow> window =
        MapWindow::Open(o.geometry, "navsim", o.metresPerPixel, error);
    if (!window) {
        std::fprintf(stderr, "navsim: %s; running headless\n", error.c_str());
    }
    return window;
}

// The order of the locals matters: source, navigator and loop keep pointers or references to
// objects declared above them, and destruction runs in reverse, so users go before what they use.
// Moving a declaration can leave a dangling pointer.
int Serve(const Options& o, const std::string& deviceRoot) {
    InstallSignalHandlers();
    GpsdSource* gpsd = nullptr;
    NavitBus navit;
    if (std::string error; o.source == SourceKind::kNavit && !navit.Open(error)) {
        std::fprintf(stderr, "navsim: %s\n", error.c_str());
        return 1;
    }
    std::unique_ptr<track::PositionSource> source = MakeSource(o, gpsd, navit);
    std::unique_ptr<MapDataSet> map;
    if (!OpenMap(o, map)) {
        return 1;
    }
    ExchangeServer exchange;
    const std::optional<std::string> folder = exchange.Prepare();
    if (!folder) {
        std::fprintf(stderr, "navsim: %s: cannot make the exchange folder there\n",
                     deviceRoot.c_str());
        return 1;
    }
    std::unique_ptr<MapWindow> window = OpenWindow(o);
    Navigator navigator(source.get(), map.get(), {o.versionText, o.build});
    if (window) {
        navigator.SetForegroundAction([&window] { return window->BringToFront(); });
    }
    ServiceParts parts{o,
                       exchange,
                       navigator,
                       map.get(),
                       window.get(),
                       gpsd,
                       o.source == SourceKind::kNavit ? &navit : nullptr,
                       {}};
    if (source) {
        parts.route = source->Route();
    }
    std::fprintf(stderr, "navsim: serving %s%s\n", folder->c_str(),
                 parts.navit != nullptr ? " from Navit"
                 : window               ? " with a window"
                                        : " headless");
    // The parts are moved away here, so the route has to be filled in and the message above
    // printed first.
    ServiceLoop loop(std::move(parts), *folder);
    loop.Run(g_stop);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string deviceRoot = ks::TakeDeviceRootArgument(argc, argv);
    Options o;
    // A code of zero or more ends the program with that status; a negative one means carry on.
    if (const int code = ParseOptions(argc, argv, o); code >= 0) {
        return code;
    }
    // The device root must be set before either branch, since both the launcher and the exchange
    // folder are made at device paths.
    ks::ConfigureDeviceRoot(deviceRoot);
    if (!o.installLauncher.empty()) {
        return InstallLauncherCommand(o, deviceRoot, argv[0]);
    }
    return Serve(o, deviceRoot);
}
