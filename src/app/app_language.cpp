/*
 * Chooses the program's language and puts it into effect. One table links locale codes, Language
 * settings and Qt's languages, and both lookups fall back to English. The environment's locale
 * name goes through LanguageOfLocaleName, while ApplyLanguage takes a finished setting.
 */
#include "app/app_language.h"

#include <QLocale>
#include <cstdlib>
#include <string>

#include "data/language_module.h"
#include "data/settings.h"
#include "data/text_ids.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "platform/ui/qt_message_boxes.h"

namespace ks {
namespace {

struct LocaleLanguage {
    std::string_view code;
    std::int32_t language;
    QLocale::Language qt;
};
constexpr LocaleLanguage kLocaleLanguages[] = {
    {"de", kLanguageGerman, QLocale::German}, {"en", kLanguageEnglish, QLocale::English},
    {"fr", kLanguageFrench, QLocale::French}, {"it", kLanguageItalian, QLocale::Italian},
    {"nl", kLanguageDutch, QLocale::Dutch},
};

QLocale::Language QtLanguage(std::int32_t language) {
    for (const LocaleLanguage& l : kLocaleLanguages) {
        // Only the low 16 bits count, so a setting with higher bits set still finds its row.
        if (l.language == (language & 0xffff)) {
            return l.qt;
        }
    }
    return QLocale::English;
}

// Looks the text up at each call, so it can be installed before the language module is loaded.
// Answers other than Cancel, Yes and No get the OK text.
std::u16string ButtonText(int answer) {
    switch (answer) {
        case kIdCancel:
            return LoadText(kTextCancel);
        case kIdYes:
            return LoadText(kTextYes);
        case kIdNo:
            return LoadText(kTextNo);
        default:
            return LoadText(kTextOk);
    }
}

}  // namespace

std::int32_t LanguageOfLocaleName(std::string_view name) {
    for (const LocaleLanguage& l : kLocaleLanguages) {
        // "de", "de_DE", "de-CH", "de.UTF-8", "de@euro"; not "den" or "nds".
        if (name.size() >= 2 && name.substr(0, 2) == l.code &&
            (name.size() == 2 || name[2] == '_' || name[2] == '-' || name[2] == '.' ||
             name[2] == '@')) {
            return l.language;
        }
    }
    return kLanguageEnglish;
}

std::int32_t LanguageOfEnvironment() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset. The first one with content decides even if its
        // language is unknown: LC_ALL=C with LANG=de_DE gives English.
        if (value != nullptr && *value != 0) {
            return LanguageOfLocaleName(value);
        }
    }
    return kLanguageEnglish;
}

bool LanguageStored() {
    RegKey key{};
    if (RegOpenKey(kHkeyCurrentUser, kSettingsKeyPath, RegAccess::kRead, &key) != kRegOk) {
        return false;
    }
    std::uint32_t type = 0;
    // Only the type is asked for, without the data. A Language value that is not a DWORD counts as
    // not stored.
    const bool stored =
        RegQueryValue(key, u"Language", &type, nullptr, nullptr) == kRegOk && type == kRegDword;
    RegCloseKey(key);
    return stored;
}

int ApplyLanguage(std::int32_t language) {
    SetMessageBoxButtonTexts(&ButtonText);
    QLocale::setDefault(QLocale(QtLanguage(language)));
    return LoadLanguageModule(language, OwnTextModule());
}

}  // namespace ks
