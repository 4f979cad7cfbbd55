#pragma once
// Texts and dialog texts of the user interface: the program's own English, built in, or a
// language module "<stem>.lng" in the program folder (a UTF-8 text file, see
// resources/lang/FORMAT.md). A text the language module lacks comes from the English.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ks {

inline constexpr int kTextBufferChars = 512;
inline constexpr int kShortTextBufferChars = 32;

// Control number under which a dialog's caption is kept among its texts.
inline constexpr int kDialogCaption = 0;

// A module of texts: the string table by number and the dialog texts by template number.
struct TextModule {
    bool builtIn = false;  // the program's own English; the tables below are then unused
    std::unordered_map<int, std::u16string> strings;
    std::unordered_map<int, std::unordered_map<int, std::u16string>> dialogs;
};

// The program's own module, the English built into it.
const TextModule* OwnTextModule();

// Parses a language module file; what cannot be understood is skipped.
[[nodiscard]] TextModule ParseTextModule(std::string_view utf8);
// The file name of the language module for a language: "Kerbsentry_D.lng" for 7, "..._FR" for 12,
// "..._IT" for 16, "..._NL" for 19 and "Kerbsentry_.lng" for any other value.
[[nodiscard]] std::u16string LanguageModuleFileName(std::int32_t language);

// Loads the module of the language (low 16 bits) from the program folder; ownModule becomes the
// fallback for texts. 1 when English was asked for or a module was loaded; 0 (English in use)
// when the module file is missing.
int LoadLanguageModule(std::int32_t language, const TextModule* ownModule);
// Forgets the loaded module and the own module: texts read empty until the next load.
void ReleaseLanguageModule();
// The module for texts and dialog templates; nullptr after ReleaseLanguageModule.
const TextModule* LanguageModule();
// Whether a language module file is loaded (not the own module).
bool LanguageLibraryLoaded();

// The text of string id in a shared 512-character buffer (valid until the next call).
const char16_t* LoadText(int id);
// The text of string id in a second shared 32-character buffer.
const char16_t* LoadShortText(int id);

// The module side of running a dialog from the language module: the dialog's template in
// LanguageModule(). False when the module lacks it; the own module is then not asked.
struct DialogTexts {
    const TextModule* module = nullptr;
    int templateId = 0;
};
[[nodiscard]] bool FindLanguageDialog(int templateId, DialogTexts& out);
// The text of control controlId (kDialogCaption: the caption) of the dialog, or nullptr when
// the module gives none and the control keeps the text it was built with.
const char16_t* DialogText(const DialogTexts& dialog, int controlId);

}  // namespace ks
