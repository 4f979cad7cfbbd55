// Kerbsentry: warns of speed cameras while the navigator guides the driver. The command line
// is read before Qt starts (command_line.h); `kerbsentry --help` tells the options.

#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/instance_lock.h"
#include "app/program_parts.h"
#include "app/startup.h"
#include "command_line.h"
#include "data/string_table.h"
#include "data/text_ids.h"
#include "data_folder.h"
#include "detect/drive_events.h"
#include "detect/section_monitor.h"
#include "detect/ui/qt_warning_windows.h"
#include "platform/clock.h"
#include "platform/device_fs.h"
#include "platform/sound.h"
#include "platform/ui/qt_message_boxes.h"
#include "platform/ui/qt_sound.h"
#include "platform/ui/screen_scale.h"
#include "record/ui/qt_recording_dialogs.h"
#include "record/ui/recorded_pois_dialog.h"
#include "sync/dump_guard.h"
#include "ui/app_trace.h"
#include "x11_bridge.h"

namespace {

std::FILE* g_traceOut = stderr;

void WriteLine(const std::string& line) {
    std::fprintf(g_traceOut, "%s\n", line.c_str());
    std::fflush(g_traceOut);
}

bool PlatformChosen(const ks::CommandLine& line) {
    for (const std::string& arg : line.qtArguments) {
        if (arg == "-platform") {
            return true;
        }
    }
    return !qgetenv("QT_QPA_PLATFORM").isEmpty();
}

// Qt aborts without a display; say what is missing instead. Global key grabs and placement
// over the navigator's window need X11, also under Wayland. False when there is no display.
bool ChooseQtPlatform(const ks::CommandLine& line) {
    if (PlatformChosen(line)) {
        return true;
    }
    if (qgetenv("DISPLAY").isEmpty()) {
        std::fputs(
            "kerbsentry: no display: set DISPLAY to an X display (under Wayland, "
            "XWayland's), or QT_QPA_PLATFORM=offscreen to run without one\n",
            stderr);
        return false;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

using TraceFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The trace goes to standard error unless a file is named; false when that cannot be written.
bool OpenTraceFile(const std::string& path, TraceFile& file) {
    if (path.empty()) {
        return true;
    }
    file.reset(std::fopen(path.c_str(), "a"));
    if (!file) {
        std::fprintf(stderr, "kerbsentry: %s: cannot write the trace: %s\n", path.c_str(),
                     std::strerror(errno));
        return false;
    }
    g_traceOut = file.get();
    return true;
}

// Qt's own arguments as an argv that lives as long as line.
std::vector<char*> QtArguments(ks::CommandLine& line) {
    std::vector<char*> qtArgv;
    for (std::string& arg : line.qtArguments) {
        qtArgv.push_back(arg.data());
    }
    qtArgv.push_back(nullptr);
    return qtArgv;
}

// The detection's and the program's JSON-lines traces, when asked for.
struct Traces {
    std::unique_ptr<ks::JsonLinesTrace> detection;
    std::unique_ptr<ks::AppTrace> app;
};

Traces InstallTraces(bool wanted) {
    Traces traces;
    if (wanted) {
        const std::uint32_t start = ks::GetTickCount();
        traces.detection = std::make_unique<ks::JsonLinesTrace>(&WriteLine, start);
        traces.app = std::make_unique<ks::AppTrace>(&WriteLine, start);
        ks::SetDetectionTrace(traces.detection.get());
        ks::SetAppTrace(traces.app.get());
    }
    return traces;
}

// The real parts, with the Qt warning windows and the recording key's dialogs.
void InstallProgramParts() {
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
}

}  // namespace

int main(int argc, char** argv) {
    ks::KeepSecretsOutOfDumps();
    ks::CommandLine line;
    if (const int code = ks::ParseCommandLine(argc, argv, line); code >= 0) {
        return code;
    }
    TraceFile traceFile(nullptr, &std::fclose);
    if (!ChooseQtPlatform(line) || !OpenTraceFile(line.traceFile, traceFile)) {
        return 1;
    }

    // The main window's class on X11 is the application's name.
    const char16_t* name = ks::EnglishText(ks::kTextProgramName);
    QApplication::setApplicationName(QString::fromUtf16(name != nullptr ? name : u"Kerbsentry"));
    QApplication::setApplicationVersion(KERBSENTRY_VERSION_TEXT);
    std::vector<char*> qtArgv = QtArguments(line);
    int qtArgc = static_cast<int>(qtArgv.size()) - 1;
    QApplication app(qtArgc, qtArgv.data());
    // The program lives on with no window shown: only the main window's end ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    if (line.scale > 0) {
        ks::SetScreenScale(line.scale);
    }

    const std::string deviceRoot =
        line.deviceRoot.empty() ? ks::DefaultDeviceRoot() : line.deviceRoot;
    ks::ConfigureProgramFolder(deviceRoot);
    line.start.instanceLockFile = ks::InstanceLockFile(deviceRoot);
    ks::QtMessageBoxes boxes;
    ks::SetCurrentMessageBoxes(&boxes);
    ks::X11Handle x11 = ks::InstallX11WindowSystem();

    std::unique_ptr<ks::RecordingSoundPlayer> soundLog;
    if (!line.soundLog.empty()) {
        soundLog = std::make_unique<ks::RecordingSoundPlayer>(line.soundLog);
        if (!soundLog->LogOpen()) {
            std::fprintf(stderr, "kerbsentry: %s: cannot write the sound log\n",
                         line.soundLog.c_str());
            return 1;
        }
    }
    // Heard through Qt Multimedia, and noted in the sound log when one is asked for.
    ks::QtSoundPlayer sound(soundLog.get());
    ks::SetCurrentSoundPlayer(&sound);
    Traces traces = InstallTraces(line.trace);
    InstallProgramParts();
    const int code = ks::RunProgram(line.start);

    ks::SetAppTrace(nullptr);
    ks::SetDetectionTrace(nullptr);
    ks::SetCurrentWarningWindows(nullptr);
    ks::SetCurrentSoundPlayer(nullptr);
    ks::SetCurrentMessageBoxes(nullptr);
    return code;
}
