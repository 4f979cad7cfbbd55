#pragma once
// The language the program speaks: its texts from the language module, and what Qt and the
// file chooser take from the default locale (month names, the chooser's own buttons).

#include <cstdint>
#include <string_view>

namespace ks {

// The Language setting for a locale name such as $LANG gives it ("de_AT.UTF-8"): German,
// French, Italian or Dutch when the name starts with their code, English otherwise.
[[nodiscard]] std::int32_t LanguageOfLocaleName(std::string_view name);
// The Language a first start speaks: that of $LC_ALL, $LC_MESSAGES or $LANG, the first set.
[[nodiscard]] std::int32_t LanguageOfEnvironment();
// Whether the settings key holds a Language value (false on a first start).
[[nodiscard]] bool LanguageStored();

// Loads the language module of language and makes its locale Qt's default; installs the
// message boxes' button texts from the string table. The result is LoadLanguageModule's.
int ApplyLanguage(std::int32_t language);

}  // namespace ks
