#pragma once
// The three warning windows that lie over the navigator's screen, as the detection cycle drives
// them. The Qt windows (src/detect/ui) paint from the data handed over here; the recording
// windows (recording_warning_windows.h) stand in for them in tests and the drive tool.
//
// Tapping the section screen calls ResetSection() (section_monitor.h); the next detection tick
// then hides the screen with the end-of-section sound. Every window hands the input focus
// straight back to NavigatorWindow().

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/message_box.h"  // WindowHandle

namespace ks {

enum class WarningWindow { kProgress = 0, kSection = 1, kInfo = 2 };
inline constexpr int kWarningWindowCount = 3;

// "progress", "section", "info": the names used in traces.
std::string_view WarningWindowName(WarningWindow window);
// The window class (X11 WM_CLASS class part): "KerbsentryProgress", "KerbsentrySectionScreen",
// "KerbsentryInfoScreen".
std::u16string_view WarningWindowClass(WarningWindow window);

// A place on the screen, in screen coordinates.
struct WindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowPlace&) const = default;
};

// What the info screen paints: the nearest POI ahead.
struct InfoScreenData {
    double distance = 0.0;         // metres; painted truncated, "%d\r\nm."
    double relativeBearing = 0.0;  // degrees: 0 straight ahead, positive to the right
    int typeIndex = -1;            // catalogue index of the POI's type: the image cache key
    std::u16string typeName;       // painted in the lower right band
    std::u16string imagePath;      // device path of the type's image; may not exist
};

// What the section screen paints.
struct SectionScreenData {
    int typeIndex = -1;  // the start camera's type: the image cache key
    std::u16string imagePath;
    double averageSpeed = 0.0;  // km/h since the start of the section
    int speedUnit = 0;          // 0: painted as km/h (string 123); 1: converted, mph (string 124)
};

class WarningWindows {
  public:
    virtual ~WarningWindows() = default;
    // Creates the window hidden, as a pop-up owned by owner, with a thin border and no caption,
    // never taking focus. The progress window starts with percentage 0.
    virtual void Create(WarningWindow window, WindowHandle owner, const WindowPlace& place) = 0;
    virtual bool Exists(WarningWindow window) const = 0;
    // Destroys the window if it exists and forgets it.
    virtual void Destroy(WarningWindow window) = 0;
    // Moves and resizes the window and repaints it.
    virtual void Move(WarningWindow window, const WindowPlace& place) = 0;
    // Shows it above all windows without activating, moving or resizing it.
    virtual void Show(WarningWindow window) = 0;
    virtual void Hide(WarningWindow window) = 0;
    virtual bool IsVisible(WarningWindow window) const = 0;
    // The progress window's percentage (0..100); marks it for repainting without erasing.
    virtual void SetProgress(int percent) = 0;
    virtual void SetInfo(const InfoScreenData& data) = 0;
    virtual void SetSection(const SectionScreenData& data) = 0;
    // Marks the window for repainting without erasing it.
    virtual void Invalidate(WarningWindow window) = 0;
    // Repaints at once (the main window's keep-on-top kRepaintTimerId).
    virtual void RepaintNow(WarningWindow window) = 0;
};

// The windows the detection cycle drives; recording windows unless another set is installed.
WarningWindows& CurrentWarningWindows();
// Installs windows (not owned); nullptr restores the default recording set.
void SetCurrentWarningWindows(WarningWindows* windows);

}  // namespace ks
