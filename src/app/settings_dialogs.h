#pragma once
// The About box and the settings pages that the settings menu opens, run from the language
// module's templates. Registering them makes the menu buttons open them.

namespace ks {

// Full-screen flags of the General and International settings and of the overlay settings:
// without a menu bar while the main menu was reopened by a second start of the program.
unsigned SettingsPageShellFlags();

void RegisterSettingsDialogs();
void UnregisterSettingsDialogs();

}  // namespace ks
