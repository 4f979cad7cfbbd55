// kerbsentry-drive: drives a route past the overlays of a map folder in virtual time and prints
// one JSON object per line for every warning event (see detect/drive_events.h).

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "data/catalogue.h"
#include "data/settings.h"
#include "detect/drive_events.h"
#include "detect/drive_route.h"
#include "detect/drive_session.h"
#include "drive_options.h"
#include "drive_track.h"
#include "host_file.h"
#include "navlink/scripted_navigator.h"
#include "platform/device_fs.h"
#include "platform/registry_text.h"
#include "platform/text.h"
#include "scratch_registry.h"
#include "tool_cli.h"

namespace {

constexpr char kProgram[] = "kerbsentry-drive";

// Merges --registry into the (scratch) registry; the exit code on failure, else -1.
int ImportRegistryFile(const ks::DriveOptions& options) {
    if (options.registryFile.empty()) {
        return -1;
    }
    std::string text;
    std::string error;
    if (!ks::ReadHostFile(options.registryFile, text)) {
        return ks::Fail(kProgram, options.registryFile, "cannot read");
    }
    if (ks::ImportRegistryText(text, error) != 0) {
        return ks::Fail(kProgram, options.registryFile, error);
    }
    return -1;
}

// The route of --straight or --gpx (then also in track); none, with the exit code, when the GPX
// file is unusable.
std::unique_ptr<ks::DriveRoute> MakeRoute(const ks::DriveOptions& options,
                                          const ks::TrackDrive*& track, int& code) {
    if (options.straight) {
        return std::make_unique<ks::StraightRoute>(options.longitude, options.latitude,
                                                   options.heading, options.speedKmh,
                                                   options.seconds);
    }
    std::string text;
    std::string error;
    std::vector<ks::track::TrackPoint> points;
    if (!ks::ReadHostFile(options.gpxFile, text)) {
        code = ks::Fail(kProgram, options.gpxFile, "cannot read");
        return nullptr;
    }
    if (!ks::ReadDriveTrack(text, points, error)) {
        code = ks::Fail(kProgram, options.gpxFile, error);
        return nullptr;
    }
    auto route = std::make_unique<ks::TrackDrive>(std::move(points));
    track = route.get();
    return route;
}

ks::DriveSetup MakeSetup(const ks::DriveOptions& options) {
    ks::DriveSetup setup;
    setup.mapName = ks::Utf8ToUtf16(options.mapName);
    setup.mapFolder = ks::Utf8ToUtf16(options.mapFolder);
    // The navigator names its map folders with a final backslash; the catalogue relies on it.
    if (setup.mapFolder.empty() || setup.mapFolder.back() != u'\\') {
        setup.mapFolder += u'\\';
    }
    setup.intervalMs = options.intervalMs;
    return setup;
}

// track: the route when it is a recorded one, whose gaps are served as no position.
void Drive(const ks::DriveRoute& route, const ks::TrackDrive* track,
           const ks::DriveOptions& options) {
    ks::Settings settings;
    std::memset(&settings, 0, sizeof settings);
    ks::LoadSettings(settings);
    ks::DriveSetup setup = MakeSetup(options);
    ks::JsonLinesTrace trace(stdout, setup.startTick);
    setup.trace = &trace;
    {
        ks::DriveSession drive(settings, route, setup);
        if (track != nullptr) {
            ks::AnswerFixes(drive, *track);
        }
        // The trace is the record here; logs of every call would grow for as long as the drive.
        drive.Navigator().KeepCalls(false);
        drive.Windows().SetKeepEvents(false);
        drive.LoadMap();
        drive.Run();
    }
    ks::DestroyCatalogueLists(settings);
}

}  // namespace

int main(int argc, char** argv) {
    ks::DriveOptions options;
    if (const int code = ks::ParseDriveOptions(argc, argv, options); code >= 0) {
        return code;
    }
    ks::ConfigureDeviceRoot(ks::DeviceRootOrDefault(options.deviceRoot));
    std::string error;
    ks::ScratchRegistry scratch;
    if (!options.writeRegistry && !scratch.Begin(error)) {
        return ks::Fail(kProgram, "", error);
    }
    if (const int code = ImportRegistryFile(options); code >= 0) {
        return code;
    }
    int code = ks::kExitFailed;
    const ks::TrackDrive* track = nullptr;
    std::unique_ptr<ks::DriveRoute> route = MakeRoute(options, track, code);
    if (!route) {
        return code;
    }
    Drive(*route, track, options);
    return 0;
}
