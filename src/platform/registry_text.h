#pragma once
// The registry in the registry editor's text form, for people and for tests that seed settings:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Kerbsentry Software\Kerbsentry]
//   "DetectionInterval"=dword:000003e8
//   "ProxyServer"="proxy.example"
//   "Blob"=hex:0a,1b
//
// Texts escape \ and " with a backslash; values that a quoted text cannot carry exactly (no
// terminator, embedded zeros, line breaks) are written as hex(1):, other types as hex(N):.
// "[-path]" deletes a key, "Name"=- a value; @ is the default value. The text is UTF-8.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace ks {

// The deepest a key may lie below its root in the text form, for import and export alike.
inline constexpr std::size_t kRegMaxTextDepth = 512;

// The whole registry, keys in path order, a blank line after each key. Keys deeper than
// kRegMaxTextDepth (only a damaged database holds them) are left out, with their subkeys;
// leftOut counts the keys at the first level cut off. False when the registry cannot be read.
[[nodiscard]] bool ExportRegistryText(std::string& out, std::size_t& leftOut);

// Turns the text into changes without touching the registry. False with a message naming the
// line ("line 3: ...") when the text is malformed.
[[nodiscard]] bool ParseRegistryText(std::string_view text, std::vector<RegChange>& changes,
                                     std::string& error);

// Parses the whole text first and merges it in one transaction: a malformed text changes
// nothing. kRegOk, kRegInvalidArgument (error says why) or kRegStorageFailed.
[[nodiscard]] long ImportRegistryText(std::string_view text, std::string& error);

}  // namespace ks
