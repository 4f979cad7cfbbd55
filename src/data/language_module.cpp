/*
 * Turns a text file of numbered strings and dialog texts into lookup tables and answers text
 * requests from them. LoadLanguageModule reads the file into memory, ParseTextModule feeds it line
 * by line to a ModuleReader, and the resulting tables are kept in one shared ModuleState. String
 * lookups go through Fill, which tries the language module first and then the own module. Dialog
 * lookups take two steps, FindLanguageDialog and then DialogText, and do not fall back to the own
 * module. Loading and releasing change the shared state, so pointers obtained earlier can lose
 * their text.
 */
#include "data/language_module.h"

#include <charconv>

#include "data/settings.h"
#include "data/string_table.h"
#include "platform/device_fs.h"
#include "platform/text.h"

namespace ks {
namespace {

// A language module is a few hundred texts; anything much larger is not one.
constexpr std::size_t kMaxModuleFileBytes = 4u << 20;
// The platform's primary language identifier, without the sublanguage.
constexpr std::int32_t kPrimaryLanguageMask = 0xFFFF;

// Two separate buffers let a caller hold one long and one short text together, as ReadOverlayPois
// does for the text and title of its message box.
char16_t g_text[kTextBufferChars];
char16_t g_shortText[kShortTextBufferChars];

// Before the first load the program speaks its own English, so that a message shown early
// still has words; after a release it stays silent until the next load.
struct ModuleState {
    // Owns the tables that languageModule points to after a successful load; its address stays the
    // same while its contents are replaced.
    TextModule loaded;
    bool libraryLoaded = false;
    const TextModule* ownModule = OwnTextModule();
    const TextModule* languageModule = OwnTextModule();
};

// The state is built on first use, so its defaults, which call OwnTextModule, do not depend on the
// initialization order of other globals.
ModuleState& State() {
    static ModuleState state;
    return state;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    // Lines are split at '\n' alone, so the '\r' of a Windows line ending is still at the back and
    // is dropped here.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Accepts a non-negative decimal number that fills the whole trimmed text: " 12 " gives 12, while
// "12a", "-3", an empty text or a value too large for int fail. On failure out keeps its old
// value.
bool ParseNumber(std::string_view s, int& out) {
    s = TrimBlanks(s);
    if (s.empty()) {
        return false;
    }
    int value = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size() || value < 0) {
        return false;
    }
    out = value;
    return true;
}

// Works on the UTF-8 bytes before conversion, which is sound because a backslash byte never occurs
// inside a multi-byte character.
std::u16string Unescape(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        // A backslash at the very end has no partner and is kept; the size test also guards the
        // read of raw[i + 1] below.
        if (c != '\\' || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        char next = raw[i + 1];
        switch (next) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 's':
                out += ' ';
                break;
            case '\\':
                out += '\\';
                break;
            default:  // not an escape: both characters stand
                out += c;
                out += next;
                break;
        }
        // Skips the second character of the pair, so that in "\\\\n" the escaped backslash is not
        // read again as the start of a line break.
        ++i;
    }
    return Utf8ToUtf16(out);
}

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

// Null means that the module is absent or, for a loaded one, has no such id. The built-in module
// keeps no tables, so it is answered by EnglishText instead.
const char16_t* ModuleText(const TextModule* module, int id) {
    if (module == nullptr) {
        return nullptr;
    }
    if (module->builtIn) {
        return EnglishText(id);
    }
    auto found = module->strings.find(id);
    return found != module->strings.end() ? found->second.c_str() : nullptr;
}

const char16_t* Fill(char16_t* buffer, int chars, int id) {
    const ModuleState& state = State();
    // Clears the previous text first, so an id found in neither module reads as an empty string
    // and not as the last text loaded.
    buffer[0] = u'\0';
    const char16_t* text = ModuleText(state.languageModule, id);
    // An empty entry counts as missing: "5 =" in a language file still shows the own module's text
    // for 5.
    if (text == nullptr || text[0] == u'\0') {
        text = ModuleText(state.ownModule, id);
    }
    if (text != nullptr) {
        CopyCut(buffer, static_cast<std::size_t>(chars), text);
    }
    return buffer;
}

}  // namespace

const TextModule* OwnTextModule() {
    static const TextModule own{true, {}, {}};
    return &own;
}

namespace {

// Where the lines of a module go while it is read: the section the last header opened.
class ModuleReader {
  public:
    explicit ModuleReader(TextModule& module) : module_(module) {}

    void Line(std::string_view line) {
        std::string_view trimmed = TrimBlanks(line);
        if (trimmed.empty() || trimmed.front() == '#') {
            return;
        }
        if (trimmed.front() == '[') {
            Header(trimmed);
        } else {
            Entry(trimmed);
        }
    }

  private:
    enum class Section { kNone, kStrings, kDialog };

    // "[strings]" or "[dialog N]"; any other header opens a section whose lines are skipped.
    void Header(std::string_view trimmed) {
        // Closing the old section first means that a malformed or unknown header cannot let its
        // lines fall into the section before it.
        section_ = Section::kNone;
        dialog_ = nullptr;
        if (trimmed.back() != ']') {
            return;
        }
        // For "[dialog 12]" this leaves "dialog 12": the first six characters are the keyword,
        // index 6 must be a blank, and the number is parsed from index 7.
        std::string_view name = TrimBlanks(trimmed.substr(1, trimmed.size() - 2));
        int templateId = 0;
        if (EqualsAsciiNoCase(name, "strings")) {
            section_ = Section::kStrings;
        } else if (name.size() > 6 && EqualsAsciiNoCase(name.substr(0, 6), "dialog") &&
                   (name[6] == ' ' || name[6] == '\t') && ParseNumber(name.substr(7), templateId)) {
            section_ = Section::kDialog;
            // Creates the table even if no entries follow, so FindLanguageDialog will find the
            // template; a repeated header continues the same table. The pointer stays valid as
            // more dialogs are added, since unordered_map does not move its elements when it
            // grows.
            dialog_ = &module_.dialogs[templateId];
        }
    }

    // "key = text": a string number, or a control number or "caption" of the dialog.
    void Entry(std::string_view trimmed) {
        // Only the first '=' separates, so the text itself may contain more of them.
        std::size_t equals = trimmed.find('=');
        if (section_ == Section::kNone || equals == std::string_view::npos) {
            return;
        }
        std::string_view key = TrimBlanks(trimmed.substr(0, equals));
        // Trimming comes before unescaping, so blanks written as "\s" at either end survive. A key
        // that appears twice keeps its last text.
        std::u16string text = Unescape(TrimBlanks(trimmed.substr(equals + 1)));
        int number = 0;
        if (section_ == Section::kStrings) {
            if (ParseNumber(key, number)) {
                module_.strings[number] = std::move(text);
            }
        } else if (EqualsAsciiNoCase(key, "caption")) {
            (*dialog_)[kDialogCaption] = std::move(text);
        } else if (ParseNumber(key, number) && number != kDialogCaption) {
            (*dialog_)[number] = std::move(text);
        }
    }

    TextModule& module_;
    Section section_ = Section::kNone;
    std::unordered_map<int, std::u16string>* dialog_ = nullptr;
};

// The whole file, or false when it cannot be opened or read, or is too large for a module.
bool ReadModuleFile(std::u16string_view path, std::string& bytes) {
    auto file = Fs().Open(path, OpenMode::kRead);
    if (!file) {
        return false;
    }
    std::int64_t size = file->Size();
    // Checked before the allocation; a negative size must be caught first, because the cast would
    // turn it into a huge number.
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxModuleFileBytes) {
        return false;
    }
    bytes.assign(static_cast<std::size_t>(size), '\0');
    std::size_t filled = 0;
    // One Read may deliver less than asked, so reading goes on until the buffer is full or the
    // file ends early; resize then cuts off the unfilled zeros.
    while (filled < bytes.size()) {
        std::int64_t read = file->Read(bytes.data() + filled, bytes.size() - filled);
        if (read < 0) {
            return false;
        }
        if (read == 0) {
            break;
        }
        filled += static_cast<std::size_t>(read);
    }
    bytes.resize(filled);
    return true;
}

}  // namespace

TextModule ParseTextModule(std::string_view utf8) {
    TextModule module;
    // Left in place, a byte order mark would hide the '[' of a header on the first line, and that
    // section would be skipped.
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF") {
        utf8.remove_prefix(3);
    }
    ModuleReader reader(module);
    while (!utf8.empty()) {
        std::size_t end = utf8.find('\n');
        reader.Line(utf8.substr(0, end));
        // A last line without a line break is still handled: find returns npos, substr takes the
        // rest, and removing everything ends the loop.
        utf8.remove_prefix(end == std::string_view::npos ? utf8.size() : end + 1);
    }
    return module;
}

std::u16string LanguageModuleFileName(std::int32_t language) {
    const char16_t* suffix = u"";
    switch (language & kPrimaryLanguageMask) {
        case kLanguageGerman:
            suffix = u"D";
            break;
        case kLanguageFrench:
            suffix = u"FR";
            break;
        case kLanguageItalian:
            suffix = u"IT";
            break;
        case kLanguageDutch:
            suffix = u"NL";
            break;
        default:
            break;
    }
    return std::u16string(u"Kerbsentry_") + suffix + u".lng";
}

int LoadLanguageModule(std::int32_t language, const TextModule* ownModule) {
    ModuleState& state = State();
    // Must come before the pointers are set, because releasing sets both of them to null.
    if (state.libraryLoaded) {
        ReleaseLanguageModule();
    }
    state.ownModule = ownModule;
    // Set before the file is tried, so both the English case and a failed read leave a usable
    // module in place.
    state.languageModule = ownModule;
    if ((language & kPrimaryLanguageMask) == kLanguageEnglish) {
        return 1;
    }
    std::u16string path = std::u16string(kProgramFolder) + u"\\" + LanguageModuleFileName(language);
    std::string bytes;
    if (!ReadModuleFile(path, bytes)) {
        return 0;
    }
    state.loaded = ParseTextModule(bytes);
    state.libraryLoaded = true;
    state.languageModule = &state.loaded;
    return 1;
}

void ReleaseLanguageModule() {
    ModuleState& state = State();
    // Frees the loaded texts, so pointers DialogText returned from them become invalid. A
    // DialogTexts still naming this module finds empty tables and yields nullptr.
    state.loaded = TextModule{};
    state.libraryLoaded = false;
    state.ownModule = nullptr;
    state.languageModule = nullptr;
}

const TextModule* LanguageModule() {
    return State().languageModule;
}

bool LanguageLibraryLoaded() {
    return State().libraryLoaded;
}

const char16_t* LoadText(int id) {
    return Fill(g_text, kTextBufferChars, id);
}
const char16_t* LoadShortText(int id) {
    return Fill(g_shortText, kShortTextBufferChars, id);
}

// When it returns false, out is left untouched.
bool FindLanguageDialog(int templateId, DialogTexts& out) {
    const TextModule* module = LanguageModule();
    if (module == nullptr) {
        return false;
    }
    // The program's own resources hold every template.
    if (!module->builtIn && module->dialogs.find(templateId) == module->dialogs.end()) {
        return false;
    }
    out.module = module;
    out.templateId = templateId;
    return true;
}

// Text from a loaded module is returned in place, neither copied nor cut to a buffer, so it lasts
// only until that module is released or replaced.
const char16_t* DialogText(const DialogTexts& dialog, int controlId) {
    if (dialog.module == nullptr) {
        return nullptr;
    }
    if (dialog.module->builtIn) {
        return EnglishDialogText(dialog.templateId, controlId);
    }
    auto found = dialog.module->dialogs.find(dialog.templateId);
    if (found == dialog.module->dialogs.end()) {
        return nullptr;
    }
    auto text = found->second.find(controlId);
    return text != found->second.end() ? text->second.c_str() : nullptr;
}

}  // namespace ks
