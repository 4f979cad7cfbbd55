// Kerbsentry: warns of speed cameras while the navigator guides the driver.
//
//   kerbsentry [--device-root DIR] [--sound-log FILE] [--trace] [--accept-disclaimer]
//              [--navigate]
//
// --trace writes what happens (start-up steps, warnings, sounds, windows) as JSON lines on
// standard error; --accept-disclaimer and --navigate play the user for a headless demo.

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/app_trace.h"
#include "app/program_parts.h"
#include "app/startup.h"
#include "data/string_table.h"
#include "detect/drive_events.h"
#include "detect/section_monitor.h"
#include "detect/ui/qt_warning_windows.h"
#include "platform/clock.h"
#include "platform/device_fs.h"
#include "platform/sound.h"
#include "platform/ui/qt_message_boxes.h"
#include "platform/ui/qt_sound.h"
#include "record/ui/qt_recording_dialogs.h"
#include "record/ui/recorded_pois_dialog.h"
#include "x11_bridge.h"


namespace {

struct Options {
    std::string soundLog;
    bool trace = false;
    ks::StartOptions start;
    bool ok = true;
};

// Takes the program's own options out of argv, leaving Qt's and unknown ones.
Options TakeOptions(int& argc, char** argv) {
    Options options;
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--sound-log") == 0 && i + 1 < argc) {
            options.soundLog = argv[++i];
        } else if (std::strncmp(arg, "--sound-log=", 12) == 0) {
            options.soundLog = arg + 12;
        } else if (std::strcmp(arg, "--trace") == 0) {
            options.trace = true;
        } else if (std::strcmp(arg, "--accept-disclaimer") == 0) {
            options.start.acceptDisclaimer = true;
        } else if (std::strcmp(arg, "--navigate") == 0) {
            options.start.navigateAtOnce = true;
        } else {
            argv[out++] = argv[i];
        }
    }
    argc = out;
    argv[argc] = nullptr;
    return options;
}

void WriteLine(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string deviceRoot = ks::TakeDeviceRootArgument(argc, argv);
    Options options = TakeOptions(argc, argv);

    // The main window's class on X11 is the application's name.
    const char16_t* name = ks::EnglishText(1);
    QApplication::setApplicationName(QString::fromUtf16(name != nullptr ? name : u"Kerbsentry"));
    QApplication app(argc, argv);
    // The program lives on with no window shown: only the main window's end ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    for (int i = 1; i < argc; ++i) {
        std::fprintf(stderr,
                     "kerbsentry: unknown option %s\nusage: kerbsentry [--device-root DIR] "
                     "[--sound-log FILE] [--trace] [--accept-disclaimer] [--navigate]\n",
                     argv[i]);
        return 2;
    }

    ks::ConfigureDeviceRoot(deviceRoot, KERBSENTRY_BUILD_DATA_DIR);
    ks::QtMessageBoxes boxes;
    ks::SetCurrentMessageBoxes(&boxes);
    ks::X11Handle x11 = ks::InstallX11WindowSystem();

    std::unique_ptr<ks::RecordingSoundPlayer> soundLog;
    if (!options.soundLog.empty()) {
        soundLog = std::make_unique<ks::RecordingSoundPlayer>(options.soundLog);
        if (!soundLog->LogOpen()) {
            std::fprintf(stderr, "kerbsentry: cannot write the sound log %s\n",
                         options.soundLog.c_str());
            return 2;
        }
    }
    // Heard through Qt Multimedia, and noted in the sound log when one is asked for.
    ks::QtSoundPlayer sound(soundLog.get());
    ks::SetCurrentSoundPlayer(&sound);

    std::unique_ptr<ks::JsonLinesTrace> detectionTrace;
    std::unique_ptr<ks::AppTrace> appTrace;
    if (options.trace) {
        const std::uint32_t start = ks::GetTickCount();
        detectionTrace = std::make_unique<ks::JsonLinesTrace>(&WriteLine, start);
        appTrace = std::make_unique<ks::AppTrace>(&WriteLine, start);
        ks::SetDetectionTrace(detectionTrace.get());
        ks::SetAppTrace(appTrace.get());
    }

    ks::ProgramParts parts = ks::RealProgramParts();
    parts.makeWarningWindows = []() -> std::unique_ptr<ks::WarningWindows> {
        auto windows = std::make_unique<ks::QtWarningWindows>(ks::LoadProgressBitmap());
        windows->SetSectionTapHandler([] { ks::ResetSection(); });
        return windows;
    };
    parts.recordPoi = [] { ks::RecordPoiFromHotKey(); };
    // "Recorded POI's" of the main menu opens the list of the map's log.
    ks::RegisterRecordedPoisDialog();
    ks::SetProgramParts(std::move(parts));
    const int code = ks::RunProgram(options.start);

    ks::SetAppTrace(nullptr);
    ks::SetDetectionTrace(nullptr);
    ks::SetCurrentWarningWindows(nullptr);
    ks::SetCurrentSoundPlayer(nullptr);
    ks::SetCurrentMessageBoxes(nullptr);
    return code;
}
