/*
 * Holds the program's one Settings record, its version text and the reopened-menu flag, and gives
 * access to them through functions. SharedVersionText returns an empty string until
 * FillSharedVersionText has run.
 */
#include "ui/app_state.h"

#include <array>
#include <charconv>

#include "platform/text.h"

#ifndef KERBSENTRY_VERSION_TEXT
#define KERBSENTRY_VERSION_TEXT ""
#endif

namespace ks {
namespace {

Settings g_settings{};
char16_t g_versionText[kVersionTextChars] = {};
bool g_reopenedMenu = false;

constexpr int kVersionParts = 4;
constexpr unsigned kMaxPart = 0xFFFF;

}  // namespace

Settings& AppSettings() {
    return g_settings;
}

bool ReopenedMenuFlag() {
    return g_reopenedMenu;
}

void SetReopenedMenuFlag(bool reopened) {
    g_reopenedMenu = reopened;
}

// The stored values are loaded before copy runs; without that, the zeroed fields the page does not
// show would be saved over them.
void SaveShownSettings(void (*copy)(const Settings& from, Settings& to)) {
    Settings stored{};
    LoadSettings(stored);
    copy(g_settings, stored);
    SaveSettings(stored);
}

void FormatVersionText(std::string_view version, char16_t* buffer, std::size_t chars) {
    if (buffer == nullptr || chars == 0) {
        return;
    }
    // Emptied first, so each early return below leaves an empty text instead of a partial one.
    buffer[0] = 0;
    std::array<unsigned, kVersionParts> parts{};
    int count = 0;
    const char* p = version.data();
    const char* end = version.data() + version.size();
    while (p < end) {
        if (count == kVersionParts) {
            return;
        }
        unsigned value = 0;
        auto [next, ec] = std::from_chars(p, end, value);
        // A part that does not start with a digit or exceeds 65535 rejects the whole version.
        if (ec != std::errc() || value > kMaxPart) {
            return;
        }
        parts[static_cast<std::size_t>(count++)] = value;
        p = next;
        if (p < end) {
            // Rejects a wrong separator, as in "5-2", and a trailing dot, as in "5.".
            if (*p != '.' || p + 1 == end) {
                return;
            }
            ++p;
        }
    }
    if (count == 0) {
        return;
    }
    const std::u16string text =
        FormatText(u"%d.%d.%d.%d", {parts[0], parts[1], parts[2], parts[3]});
    CopyCut(buffer, chars, text);
}

void VersionText(char16_t* buffer, std::size_t chars) {
    FormatVersionText(KERBSENTRY_VERSION_TEXT, buffer, chars);
}

const char16_t* SharedVersionText() {
    return g_versionText;
}

void FillSharedVersionText() {
    VersionText(g_versionText, kVersionTextChars);
}

}  // namespace ks
