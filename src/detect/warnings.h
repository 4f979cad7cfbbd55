#pragma once
// The detection code's way to the screen and the speaker: every warning window shown or hidden
// and every warning sound goes through here, so that a trace sees them as they happen.

#include <string_view>

#include "detect/warning_windows.h"

namespace ks {

// Shows the window (if it exists) above all windows without activating, moving or resizing it.
void ShowWarningWindow(WarningWindow window);
// Hides the window if it exists.
void HideWarningWindow(WarningWindow window);
bool WarningWindowVisible(WarningWindow window);
// PlaySoundFile; nothing for an empty name.
void PlayWarningSound(std::u16string_view fileName);

}  // namespace ks
