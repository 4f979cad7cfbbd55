#pragma once
// Start-up, the running program's detection timers and hot key, and shutdown.

#include <functional>
#include <memory>
#include <string>

#include "data/settings.h"
#include "detect/warning_windows.h"

namespace ks {

// How the program is started: the headless demo accepts the disclaimer and presses Navigate
// for the user.
struct StartOptions {
    bool acceptDisclaimer = false;
    bool navigateAtOnce = false;
    // Host path of the lock that one running copy holds (instance_lock.h); empty: the window
    // lookup alone decides.
    std::string instanceLockFile;
};

// What start-up, the timers and shutdown call in the other parts of the program. The program
// puts the real ones in place (program_parts.h); tests put recorders.
struct ProgramParts {
    std::function<void(Settings&)> loadCatalogue;  // of the last used map, not asking the navigator
    std::function<void(Settings&)> freeCatalogue;
    std::function<void()> rebuildPoiSet;
    std::function<void()> freePoiSet;
    std::function<void()> refreshCandidates;  // kCandidateTimerId
    std::function<void()> mapCheck;           // kMapCheckTimerId
    std::function<void()> detectionTick;      // kDetectionTimerId
    // The warning windows, with the progress bitmap loaded.
    std::function<std::unique_ptr<WarningWindows>()> makeWarningWindows;
    // The recording hot key; the gate of the recording when none is given.
    std::function<void()> recordPoi;
    // Hands the detection code the settings record and what ends the program (destroying the
    // main window) when the navigator has gone; an empty handler detaches it.
    std::function<void(Settings*)> attachSettings;
    std::function<void(std::function<void()>)> setEndProgramHandler;
};
void SetProgramParts(ProgramParts parts);

inline constexpr char16_t kFileChooserMissing[] =
    u"The tGetFile library 'tGetFile.dll' is not available";
inline constexpr char16_t kFileChooserLookedIn[] = u"Looked for in: ";
inline constexpr char16_t kNavigatorInaccessible[] =
    u"The TomTom Navigator application can not be accessed";
inline constexpr std::size_t kWindowTitleChars = 100;

// 1 when the program is to keep running (main window, tray icon, timers), 0 to end.
int StartUp(const StartOptions& options);
// Start-up, then the message loop; the program's exit code.
int RunProgram(const StartOptions& options);
// Releases everything, in its order; run when the main window is destroyed.
void ShutDown();

// The detection timer and the recording hot key (only when RecordingHotkey is not 0).
void ArmDetection();
void DisarmDetection();

// The recording's first checks: no dialog open, the navigator present and a position.
// 1 when the recording may go on (the system beep has sounded), else 0.
int RecordingGate();

// The main window's class and title, as start-up loads them.
const char16_t* MainWindowTitle();

}  // namespace ks
