#include "data/string_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "data/language_module.h"
#include "platform/text.h"

namespace ks {
namespace {

// One wording that must match EnglishText(id) character for character; legend is only printed when
// a check fails.
struct ExactText {
    const char* legend;
    int id;
    const char16_t* text;
};

// Texts that other programs and the users' habits rely on word for word.
const ExactText kExactTexts[] = {
    {"caption of every error box", 115, u"Error"},
    {"damaged overlay, file name placeholder", 182,
     u"Overlay '%s' contains data Kerbsentry can not handle"},
    {"about box count, long placeholder", 106, u"Monitoring %ld points-of-interest"},
    {"two-line button text", 141, u"Red light and\nspeed camera"},
    {"download status, newline before the name", 159, u"Downloading overlay\n'%s'"},
    {"apostrophe kept as the program writes it", 195, u"Recorded POI's"},
    {"spelling as the program has it", 181, u"An unknown error occured"},
    {"blank line inside a text", 204,
     u"Before you can synchronize, the map used by TomTom Navigator has to be known to "
     u"Kerbsentry.\n\nPlease press the Navigate button first to make that happen."},
    {"cookies hint", 193,
     u"There was a problem in the communication with Spotbank.\nPlease make sure that the "
     u"reception of Cookies is allowed on your Pocket PC. To do so, check the options of the "
     u"Internet Explorer."},
    {"recording button item", 125, u"1 - Startmenu"},
    {"confirmation of a removal", 155,
     u"Are you sure you want to delete the POI from overlay '%s'?"},
    {"program name", 1, u"Kerbsentry"},
};

TEST(EnglishStringTable, HoldsTheExactTexts) {
    for (const ExactText& row : kExactTexts) {
        const char16_t* text = EnglishText(row.id);
        // Fatal, because the next line builds a string from the pointer and a null there would be
        // undefined behaviour. It ends the whole test, so later rows are not checked after a
        // missing text.
        ASSERT_NE(text, nullptr) << row.legend;
        EXPECT_EQ(std::u16string(text), std::u16string(row.text)) << row.legend;
    }
}

TEST(EnglishStringTable, UnknownNumbersHaveNoText) {
    // Several of these numbers sit right beside ones that do have a text, such as 105 before 106,
    // 142 after 141 and 205 after 204, so a lookup that slips to a neighbour is caught.
    for (int id : {0, 2, 105, 118, 142, 147, 168, 169, 205, 9999, -1}) {
        EXPECT_EQ(EnglishText(id), nullptr) << id;
    }
}

TEST(EnglishStringTable, EveryEntryIsFoundByItsNumber) {
    for (const StringTableEntry& entry : EnglishStringTable()) {
        // If two entries shared a number but had different texts, the lookup could return only one
        // of them, and the check would fail for the other.
        EXPECT_EQ(EnglishText(entry.id), entry.text) << entry.id;
    }
}

TEST(EnglishDialogTable, EveryEntryIsFoundByTemplateAndControl) {
    std::set<std::pair<int, int>> seen;
    for (const DialogTextEntry& entry : EnglishDialogTable()) {
        // The key is the pair, so one control number may appear in several dialogs. A repeated
        // pair with the same wording could pass the lookup below; only the failed insert shows it.
        EXPECT_TRUE(seen.insert({entry.templateId, entry.controlId}).second)
            << entry.templateId << "/" << entry.controlId;
        EXPECT_EQ(EnglishDialogText(entry.templateId, entry.controlId), entry.text)
            << entry.templateId << "/" << entry.controlId;
    }
}

TEST(EnglishDialogTable, AnswersForKnownItemsOnly) {
    EXPECT_EQ(std::u16string(EnglishDialogText(179, 1066)), u"Refresh");
    EXPECT_EQ(std::u16string(EnglishDialogText(197, 1074)), u"Through a proxy server");
    EXPECT_EQ(std::u16string(EnglishDialogText(136, 1029)), u"I have read this and accept it");
    // A dialog's title is looked up like a control, under the number dialog_item::kCaption.
    EXPECT_EQ(std::u16string(EnglishDialogText(118, dialog_item::kCaption)), u"POI properties");
    EXPECT_EQ(EnglishDialogText(179, 1062), nullptr);  // the tree has no text
    EXPECT_EQ(EnglishDialogText(104, dialog_item::kCaption), nullptr);
    EXPECT_EQ(EnglishDialogText(203, dialog_item::kCaption), nullptr);
}

TEST(EnglishStringTable, LoadTextReturnsTheTable) {
    EXPECT_EQ(std::u16string(LoadText(182)),
              u"Overlay '%s' contains data Kerbsentry can not handle");
    EXPECT_EQ(std::u16string(LoadShortText(183)), u"Synchronization");
}

// A reader of the module format kept apart from the program's own, so that this test judges the
// files by the documented format rather than by whatever the program happens to accept.
struct Module {
    // Stays 0 if the file has no readable language line. The files listed at the end expect other
    // numbers, so that shows up as a mismatch.
    int language = 0;
    std::map<int, std::u16string> strings;
    // Keyed by template number, then control number; a dialog's caption is stored under
    // dialog_item::kCaption.
    std::map<std::pair<int, int>, std::u16string> dialogs;
    std::vector<std::string> problems;  // duplicate keys and malformed text
};

// Carriage return counts as blank, so lines ending in CR LF read the same as lines ending in LF.
std::string Trim(const std::string& s) {
    std::size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos) {
        return {};
    }
    // At least one character is worth keeping by now, so this search cannot fail. For "  7 " both
    // begin and end are 2, which gives a length of 1.
    std::size_t end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

// Takes plain digits only, with no sign or inner blanks. Nine digits at most keep the result at or
// below 999999999, which fits a 32-bit int. On failure *value keeps what it held before.
bool ParseNumber(const std::string& s, int* value) {
    if (s.empty() || s.size() > 9) {
        return false;
    }
    int n = 0;
    for (char c : s) {
        // The cast matters because bytes of UTF-8 text can be negative as char, and isdigit is
        // undefined for such values.
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
        n = n * 10 + (c - '0');
    }
    *value = n;
    return true;
}

// \n, \t, \s and \\ stand for one character; any other backslash is kept as written.
std::string Unescape(const std::string& s) {
    static const std::map<char, char> kEscapes = {
        {'n', '\n'}, {'t', '\t'}, {'s', ' '}, {'\\', '\\'}};
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto escape = s[i] == '\\' && i + 1 < s.size() ? kEscapes.find(s[i + 1]) : kEscapes.end();
        if (escape == kEscapes.end()) {
            out += s[i];
        } else {
            out += escape->second;
            ++i;
        }
    }
    return out;
}

// Goes line by line, and the current section decides what a key means. Lines before the first
// section, in an unknown section, without an equals sign or with an unusable key are skipped
// without a report. Only repeated keys and texts that do not convert cleanly end up in problems.
Module ParseModule(const std::string& content) {
    Module module;
    enum class Section { kNone, kModule, kStrings, kDialog, kOther } section = Section::kNone;
    int dialog = 0;
    // rfind with position 0 is a prefix test. The three-byte UTF-8 mark has to go, or a first line
    // such as "[module]" would not begin with its bracket.
    std::istringstream lines(content.rfind("\xEF\xBB\xBF", 0) == 0 ? content.substr(3) : content);
    std::string line;
    while (std::getline(lines, line)) {
        std::string trimmed = Trim(line);
        // Only a # at the start of the trimmed line makes a comment; one inside a value belongs to
        // the text.
        if (trimmed.empty() || trimmed[0] == '#') {
            continue;
        }
        // Tested before the search for an equals sign, so a bracketed line is a header whatever it
        // contains. A single character cannot be both brackets, so the length is at least 2 and
        // size() - 2 cannot wrap.
        if (trimmed.front() == '[' && trimmed.back() == ']') {
            std::string name = Trim(trimmed.substr(1, trimmed.size() - 2));
            if (name == "strings") {
                section = Section::kStrings;
            } else if (name == "module") {
                section = Section::kModule;
            } else if (name.rfind("dialog ", 0) == 0 &&
                       ParseNumber(Trim(name.substr(7)), &dialog)) {
                // The condition has already stored the template number in dialog: for "[dialog
                // 179]" the text after the first seven characters is "179".
                section = Section::kDialog;
            } else {
                // An unknown or malformed header still ends the section before it, so the lines
                // that follow are not counted there.
                section = Section::kOther;
            }
            continue;
        }
        // The first equals sign splits the line, so "1066=R=fresh" has the key 1066 and the text
        // "R=fresh".
        std::size_t equals = trimmed.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        std::string key = Trim(trimmed.substr(0, equals));
        std::string raw = Trim(trimmed.substr(equals + 1));
        std::u16string text = Utf8ToUtf16(Unescape(raw));
        // Going to UTF-16 and back must give the same bytes; a difference means the text did not
        // convert cleanly. This runs for every line with an equals sign, whatever its section.
        if (Utf16ToUtf8(text) != Unescape(raw)) {
            module.problems.push_back("not UTF-8: " + line);
        }
        int number = 0;
        if (section == Section::kModule && key == "language") {
            ParseNumber(raw, &module.language);
        } else if (section == Section::kStrings && ParseNumber(key, &number)) {
            // emplace never overwrites, so the first text for a number stays and the repeat is
            // reported.
            if (!module.strings.emplace(number, text).second) {
                module.problems.push_back("string " + key + " twice");
            }
        } else if (section == Section::kDialog && (key == "caption" || ParseNumber(key, &number))) {
            // For "caption" the condition above stops before ParseNumber, so number is still 0 and
            // must not be used.
            int control = key == "caption" ? dialog_item::kCaption : number;
            if (!module.dialogs.emplace(std::pair{dialog, control}, text).second) {
                module.problems.push_back("dialog " + std::to_string(dialog) + " item " + key +
                                          " twice");
            }
        }
    }
    return module;
}

// The printf conversions of a text, in order ("%s", "%ld", "%02d"); "%%" is no conversion.
std::vector<std::u16string> Placeholders(std::u16string_view text) {
    std::vector<std::u16string> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            continue;
        }
        std::size_t j = i + 1;
        // Moves i to the second percent sign, and the loop then steps past it, so "%%d" does not
        // yield "%d".
        if (j < text.size() && text[j] == u'%') {
            i = j;
            continue;
        }
        // Passes over flags, width, precision and length, and stops at the conversion letter. A
        // blank is a valid printf flag, so "50% sure" yields "% s"; a literal percent sign has to
        // be doubled.
        while (j < text.size() && std::u16string_view(u"-+ #0123456789.lh").find(text[j]) !=
                                      std::u16string_view::npos) {
            ++j;
        }
        // In "%02d" j stops three places after i, so four characters are taken. If the text ends
        // before a conversion letter, the rest is recorded without one.
        found.emplace_back(text.substr(i, j < text.size() ? j - i + 1 : j - i));
        i = j;
    }
    return found;
}

std::string Show(std::u16string_view text) {
    return Utf16ToUtf8(text);
}

TEST(ModuleReader, ReadsTheDocumentedFormat) {
    // The sample mixes both line endings, a byte order mark, loose blanks and lines to be skipped.
    // Three strings remain, because "nonsense line" has no equals sign, x9 is no number and 10
    // stands in an unknown section.
    const Module module = ParseModule(
        "\xEF\xBB\xBF# comment\r\n"
        "ignored=before any section\r\n"
        "[module]\r\nlanguage = 12\r\n"
        "[strings]\r\n"
        "  7 =  two\\nlines\\tand\\\\slash \r\n"
        "8=\\skept\\s\n"
        "nonsense line\n"
        "x9=not a number\n"
        "9=Red\\qunknown escape\n"
        "[other]\n10=other section\n"
        "[dialog 179]\ncaption=Sync\n1066=R=fresh\n");
    EXPECT_EQ(module.language, 12);
    ASSERT_EQ(module.strings.size(), 3u);
    EXPECT_EQ(module.strings.at(7), u"two\nlines\tand\\slash");
    EXPECT_EQ(module.strings.at(8), u" kept ");
    EXPECT_EQ(module.strings.at(9), u"Red\\qunknown escape");
    EXPECT_EQ((module.dialogs.at({179, dialog_item::kCaption})), u"Sync");
    EXPECT_EQ((module.dialogs.at({179, 1066})), u"R=fresh");
    EXPECT_EQ(module.dialogs.size(), 2u);
    EXPECT_TRUE(module.problems.empty());
}

TEST(EnglishStringTable, TextsFitTheirBuffers) {
    for (const StringTableEntry& entry : EnglishStringTable()) {
        std::u16string_view text(entry.text);
        EXPECT_FALSE(text.empty()) << entry.id;
        // Strictly less, which leaves one place for the terminating zero.
        EXPECT_LT(text.size(), static_cast<std::size_t>(kTextBufferChars)) << entry.id;
        if (IsShortText(entry.id)) {
            EXPECT_LT(text.size(), static_cast<std::size_t>(kShortTextBufferChars)) << entry.id;
        }
    }
    // The loop above only visits numbers in the table, so a short text number without an entry
    // would otherwise go unnoticed.
    for (int id : ShortTextIds()) {
        EXPECT_NE(EnglishText(id), nullptr) << id;
    }
}

struct LanguageRow {
    const char* file;
    int language;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside LanguageRow.
// Without it, failures would show the row as raw bytes.
void PrintTo(const LanguageRow& row, std::ostream* out) {
    *out << row.file;
}

// The modules live in the source tree beside the test data folder; that folder need not exist,
// so the path is cut textually rather than resolved through "..".
std::string LanguageFolder() {
    std::string root = KERBSENTRY_TEST_DATA;
    const std::string suffix = "/tests/data";
    // The length is compared first because the subtraction would wrap for a shorter root.
    // "/src/tests/data" becomes "/src" and the result "/src/resources/lang"; a root with another
    // ending is used whole.
    if (root.size() >= suffix.size() &&
        root.compare(root.size() - suffix.size(), suffix.size(), suffix) == 0) {
        root.erase(root.size() - suffix.size());
    }
    return root + "/resources/lang";
}

// Reads the file afresh for every test. content_ keeps the raw bytes for the program's parser, and
// module_ is what this test's reader made of the same bytes.
class LanguageModuleFile : public ::testing::TestWithParam<LanguageRow> {
  protected:
    void SetUp() override {
        const std::string path = LanguageFolder() + "/" + GetParam().file;
        // Binary mode keeps line endings as they are in the file on every platform.
        std::ifstream in(path, std::ios::binary);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to
        // judge an empty module.
        ASSERT_TRUE(in) << "cannot open " << path;
        std::ostringstream content;
        content << in.rdbuf();
        content_ = content.str();
        module_ = ParseModule(content_);
    }
    std::string content_;
    Module module_;
};

TEST_P(LanguageModuleFile, IsWellFormedAndForItsLanguage) {
    EXPECT_EQ(module_.language, GetParam().language);
    for (const std::string& problem : module_.problems) {
        ADD_FAILURE() << problem;
    }
}

// The program must find the file under this name and read it as the documented format says.
TEST_P(LanguageModuleFile, ReadsTheSameThroughTheProgram) {
    EXPECT_EQ(Utf16ToUtf8(LanguageModuleFileName(GetParam().language)), GetParam().file);
    const TextModule program = ParseTextModule(content_);
    // With equal counts, finding each of the reader's entries in the program's map also proves
    // that the program has no extra ones.
    EXPECT_EQ(program.strings.size(), module_.strings.size());
    for (const auto& [id, text] : module_.strings) {
        auto found = program.strings.find(id);
        ASSERT_NE(found, program.strings.end()) << "string " << id;
        EXPECT_EQ(found->second, text) << "string " << id;
    }
    // The program nests items by template while the reader uses flat pairs, so the inner sizes are
    // summed to get comparable counts.
    std::size_t programItems = 0;
    for (const auto& [templateId, items] : program.dialogs) {
        programItems += items.size();
    }
    EXPECT_EQ(programItems, module_.dialogs.size());
    for (const auto& [key, text] : module_.dialogs) {
        auto dialog = program.dialogs.find(key.first);
        ASSERT_NE(dialog, program.dialogs.end()) << "dialog " << key.first;
        auto item = dialog->second.find(key.second);
        ASSERT_NE(item, dialog->second.end()) << "dialog " << key.first << " item " << key.second;
        EXPECT_EQ(item->second, text) << "dialog " << key.first << " item " << key.second;
    }
}

TEST_P(LanguageModuleFile, HasExactlyTheEnglishStrings) {
    for (const StringTableEntry& entry : EnglishStringTable()) {
        EXPECT_TRUE(module_.strings.count(entry.id)) << "missing string " << entry.id;
    }
    for (const auto& [id, text] : module_.strings) {
        EXPECT_NE(EnglishText(id), nullptr) << "string " << id << " is not in the program";
    }
}

TEST_P(LanguageModuleFile, HasExactlyTheEnglishDialogItems) {
    for (const DialogTextEntry& entry : EnglishDialogTable()) {
        EXPECT_TRUE(module_.dialogs.count({entry.templateId, entry.controlId}))
            << "missing dialog " << entry.templateId << " item " << entry.controlId;
    }
    for (const auto& [key, text] : module_.dialogs) {
        EXPECT_NE(EnglishDialogText(key.first, key.second), nullptr)
            << "dialog " << key.first << " item " << key.second << " is not in the program";
    }
}

TEST_P(LanguageModuleFile, KeepsThePlaceholdersOfTheEnglishText) {
    for (const auto& [id, text] : module_.strings) {
        // Numbers without an English text are passed over here, which also keeps a null out of
        // Placeholders; HasExactlyTheEnglishStrings reports them.
        if (const char16_t* english = EnglishText(id)) {
            // The order counts as well as the kind, since printf arguments are matched by
            // position: a translation that swaps "%s" and "%d" fails.
            EXPECT_EQ(Placeholders(text), Placeholders(english))
                << "string " << id << ": " << Show(text);
        }
    }
    for (const auto& [key, text] : module_.dialogs) {
        if (const char16_t* english = EnglishDialogText(key.first, key.second)) {
            EXPECT_EQ(Placeholders(text), Placeholders(english))
                << "dialog " << key.first << " item " << key.second << ": " << Show(text);
        }
    }
}

TEST_P(LanguageModuleFile, TextsFitTheirBuffers) {
    for (const auto& [id, text] : module_.strings) {
        // An empty text would silently fall back to English.
        EXPECT_FALSE(text.empty()) << "string " << id;
        EXPECT_LT(text.size(), static_cast<std::size_t>(kTextBufferChars)) << "string " << id;
        if (IsShortText(id)) {
            EXPECT_LT(text.size(), static_cast<std::size_t>(kShortTextBufferChars))
                << "short string " << id << ": " << Show(text);
        }
    }
    for (const auto& [key, text] : module_.dialogs) {
        EXPECT_FALSE(text.empty()) << "dialog " << key.first << " item " << key.second;
        // Dialog texts are held to the general limit only; the shorter one goes by string number.
        EXPECT_LT(text.size(), static_cast<std::size_t>(kTextBufferChars))
            << "dialog " << key.first << " item " << key.second;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageModuleFile,
                         ::testing::Values(LanguageRow{"Kerbsentry_D.lng", 7},
                                           LanguageRow{"Kerbsentry_FR.lng", 12},
                                           LanguageRow{"Kerbsentry_IT.lng", 16},
                                           LanguageRow{"Kerbsentry_NL.lng", 19}),
                         [](const ::testing::TestParamInfo<LanguageRow>& row) {
                             // Test names may not contain the dot of a file name, so the language
                             // number is used, as in "Language7". It must differ between rows.
                             return "Language" + std::to_string(row.param.language);
                         });

}  // namespace
}  // namespace ks
