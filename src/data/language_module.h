#pragma once
// Texts of the string table: the language module's when it has the number, else the
// program's own English.

namespace ks {

inline constexpr int kTextBufferChars = 512;
inline constexpr int kShortTextBufferChars = 32;

// The text of string id in a shared 512-character buffer (valid until the next call).
const char16_t* LoadText(int id);
// The text of string id in a second shared 32-character buffer.
const char16_t* LoadShortText(int id);

}  // namespace ks
