#pragma once
// State that lives for the whole run of the program: the one Settings record and the version
// text of the program, shared by start-up, the menus and the dialogs.

#include <cstddef>
#include <string_view>

#include "data/settings.h"

namespace ks {

Settings& AppSettings();

// Stores what one settings page shows, and nothing else: copy moves the page's fields from the
// program's record into another. The other values are read back from the registry first, so a
// change that another program stored meanwhile (kerbsentry-reg import) is kept, not overwritten
// with what this program read at its start.
void SaveShownSettings(void (*copy)(const Settings& from, Settings& to));

// Set while the main menu is open because the program was started a second time; other
// dialogs then take the full-screen style without a menu bar. The main menu sets it.
bool ReopenedMenuFlag();
void SetReopenedMenuFlag(bool reopened);

inline constexpr std::size_t kVersionTextChars = 32;

// "%d.%d.%d.%d" of the product version: the four 16-bit parts of a version such as "5.0.2" or
// "5.0.2.0" (missing parts are 0). Empty when the version is not of that form.
void FormatVersionText(std::string_view productVersion, char16_t* buffer, std::size_t chars);
// The program's own version text, from the build's version.
void VersionText(char16_t* buffer, std::size_t chars);
// The shared copy that start-up fills and the menus draw.
const char16_t* SharedVersionText();
void FillSharedVersionText();

}  // namespace ks
