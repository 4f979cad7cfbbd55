#include <string.h>

#include <cstdint>
#include <cstring>

#include "data/registry_values.h"
#include "data/scoped_reg_key.h"
#include "data/scrambler.h"
#include "data/settings.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace ks {
namespace {

// The credentials key below HKEY_LOCAL_MACHINE and its two value names are kept scrambled so
// that they do not stand in the program as plain text. 22 bytes (10 characters and the
// terminator) and 16 bytes (7 and the terminator), UTF-16 little-endian.
constexpr int kCredentialsPathBytes = 22;
constexpr int kCredentialsNameBytes = 16;
// These three rows belong to the byte arrays below. Changing a row without scrambling its array
// anew yields a different path or name, and the stored credentials are no longer found.
constexpr int kCredentialsPathRow = 2;
constexpr int kEMailNameRow = 1;
constexpr int kSecurityCodeNameRow = 0;
constexpr std::uint8_t kScrambledCredentialsPath[kCredentialsPathBytes] = {
    0xD0, 0xE8, 0x7E, 0x1D, 0x92, 0x05, 0x47, 0xC0, 0xC3, 0x7A, 0xEE,
    0x5F, 0x01, 0xEF, 0x62, 0xE0, 0x28, 0x1E, 0xAF, 0x30, 0x84, 0xC1};
constexpr std::uint8_t kScrambledEMailName[kCredentialsNameBytes] = {
    0xC0, 0x21, 0x3F, 0x94, 0xDB, 0x71, 0x4A, 0x99, 0x08, 0x37, 0x3B, 0x42, 0x59, 0x78, 0x37, 0xC9};
constexpr std::uint8_t kScrambledSecurityCodeName[kCredentialsNameBytes] = {
    0x50, 0xAF, 0x02, 0x3A, 0xFF, 0x17, 0xF2, 0x1E, 0x0B, 0x66, 0xF5, 0x61, 0x6B, 0x05, 0x56, 0x7C};

// Rows with which the stored texts are scrambled.
constexpr int kEMailValueRow = 2;
// Values already stored can be read back only with the row they were written with, so a new number
// here loses what users saved earlier.
constexpr int kSecurityCodeValueRow = 1;
constexpr int kProxyPasswordRow = 3;

// A scrambled constant made readable just before use.
template <int Bytes>
struct Unscrambled {
    // Copies the constant first, because Scramble works in place and the source is const. Bytes
    // must be even and at most 128, the length of a row; 22 bytes give 11 units.
    Unscrambled(const std::uint8_t (&scrambled)[Bytes], int row) {
        std::memcpy(units, scrambled, Bytes);
        Scramble(units, Bytes, row);
        // Forces a terminator whatever the bytes decode to: with 22 bytes this sets units[10],
        // with 16 bytes units[7].
        units[Bytes / 2 - 1] = u'\0';
    }
    // explicit_bzero rather than memset, since a compiler may drop a plain write to memory that is
    // about to die.
    ~Unscrambled() { explicit_bzero(units, sizeof units); }
    // The view points into units, so it must not outlive this object.
    std::u16string_view View() const {
        return std::u16string_view(units, FieldLength(units, Bytes / 2));
    }
    char16_t units[Bytes / 2];
};

// A protected text in either stored form: protected (binary) or, from older versions, plain.
template <std::size_t N>
void ReadProtectedText(RegKey key, std::u16string_view name, char16_t (&destination)[N]) {
    std::uint32_t type = 0;
    if (RegQueryValue(key, name, &type, nullptr, nullptr) == kRegOk && type == kRegSz) {
        ReadStringValue(key, name, u"", destination);
        return;
    }
    ReadProtectedValue(key, name, kProxyPasswordRow, destination, N);
}

// An empty name would match any window without a class or title: it reads as the default.
void ReadNavigatorWindowName(RegKey key, std::u16string_view name, std::u16string_view fallback,
                             char16_t (&destination)[kNavigatorWindowChars]) {
    ReadStringValue(key, name, fallback, destination);
    if (destination[0] == u'\0') {
        CopyCut(destination, fallback);
    }
}

// The plain values of the settings key, in the order they are written: one row names a value
// for both load and save.
struct DwordValue {
    std::u16string_view name;
    std::int32_t Settings::*field;
    std::int32_t fallback;
};
constexpr DwordValue kDwordValues[] = {
    {u"Language", &Settings::Language, kDefaultLanguage},
    {u"DisclaimerRead", &Settings::DisclaimerRead, 0},
    {u"ShowWarningInfo", &Settings::ShowWarningInfo, kDefaultShowWarningInfo},
    {u"DetectionInterval", &Settings::DetectionInterval, kDefaultDetectionInterval},
    {u"RecordingHotkey", &Settings::RecordingHotkey, 0},
    {u"SpeedUnit", &Settings::SpeedUnit, kSpeedUnitKmh},
    {u"WarningHold", &Settings::WarningHold, 0},
    {u"FixFilter", &Settings::FixFilter, 0},
    {u"DirectionalWarnings", &Settings::DirectionalWarnings, 0},
    {u"WarnDuringDialogs", &Settings::WarnDuringDialogs, 0},
    {u"InternetConnection", &Settings::InternetConnection, kConnectionPreconfigured},
};

// Calls visit(name, field, isProtected) for every text of the settings key, in the order they
// are stored; settings may be const (save) or not (load).
template <typename AnySettings, typename Visit>
void ForEachProxyText(AnySettings& settings, Visit visit) {
    visit(u"ProxyServer", settings.ProxyServer, false);
    visit(u"ProxyPort", settings.ProxyPort, false);
    visit(u"ProxyUsername", settings.ProxyUsername, false);
    visit(u"ProxyPassword", settings.ProxyPassword, true);
    visit(u"ProxyDomain", settings.ProxyDomain, false);
}

}  // namespace

void LoadSettings(Settings& settings) {
    ScopedRegKey handle(kHkeyCurrentUser, kSettingsKeyPath);
    RegKey key = handle.Key();
    for (const DwordValue& value : kDwordValues) {
        settings.*value.field = ReadDwordValue(key, value.name, value.fallback);
    }
    ForEachProxyText(settings, [key](std::u16string_view name, auto& field, bool isProtected) {
        if (isProtected) {
            ReadProtectedText(key, name, field);
        } else {
            ReadStringValue(key, name, u"", field);
        }
    });
    ReadNavigatorWindowName(key, u"NavigatorWindowClass", kDefaultNavigatorWindowClass,
                            settings.NavigatorWindowClass);
    ReadNavigatorWindowName(key, u"NavigatorWindowTitle", kDefaultNavigatorWindowTitle,
                            settings.NavigatorWindowTitle);
    LoadCredentials(settings.EMailAddress, settings.SecurityCode);
}

void SaveSettings(const Settings& settings) {
    ScopedRegKey handle;
    if (handle.Create(kHkeyCurrentUser, kSettingsKeyPath) != kRegOk) {
        return;
    }
    RegKey key = handle.Key();
    for (const DwordValue& value : kDwordValues) {
        WriteDwordValue(key, value.name, settings.*value.field);
    }
    ForEachProxyText(settings,
                     [key](std::u16string_view name, const auto& field, bool isProtected) {
                         if (isProtected) {
                             WriteProtectedValue(key, name, kProxyPasswordRow, FieldView(field));
                         } else {
                             WriteStringValue(key, name, FieldView(field));
                         }
                     });
}

void LoadCredentials(char16_t (&eMailAddress)[kEMailAddressChars],
                     char16_t (&securityCode)[kSecurityCodeChars]) {
    eMailAddress[0] = u'\0';
    securityCode[0] = u'\0';
    ScopedRegKey handle;
    {
        // The inner block ends the life of the path as soon as the key is open, which wipes the
        // readable text; the early return runs the destructor too. The handle stands outside
        // because the reads below still need it.
        Unscrambled<kCredentialsPathBytes> path(kScrambledCredentialsPath, kCredentialsPathRow);
        if (handle.OpenForReading(kHkeyLocalMachine, path.View()) != kRegOk) {
            return;
        }
    }
    {
        Unscrambled<kCredentialsNameBytes> name(kScrambledEMailName, kEMailNameRow);
        ReadProtectedValue(handle.Key(), name.View(), kEMailValueRow, eMailAddress,
                           kEMailAddressChars);
    }
    {
        Unscrambled<kCredentialsNameBytes> name(kScrambledSecurityCodeName, kSecurityCodeNameRow);
        ReadProtectedValue(handle.Key(), name.View(), kSecurityCodeValueRow, securityCode,
                           kSecurityCodeChars);
    }
}

long SaveCredentials(const char16_t* eMailAddress, const char16_t* securityCode) {
    ScopedRegKey handle;
    {
        Unscrambled<kCredentialsPathBytes> path(kScrambledCredentialsPath, kCredentialsPathRow);
        if (const long created = handle.Create(kHkeyLocalMachine, path.View()); created != kRegOk) {
            return created;
        }
    }
    long result = kRegOk;
    {
        char16_t field[kEMailAddressChars];
        CopyCut(field, eMailAddress != nullptr ? eMailAddress : u"");
        Unscrambled<kCredentialsNameBytes> name(kScrambledEMailName, kEMailNameRow);
        result = WriteProtectedValue(handle.Key(), name.View(), kEMailValueRow, FieldView(field));
        explicit_bzero(field, sizeof field);
    }
    {
        char16_t field[kSecurityCodeChars];
        CopyCut(field, securityCode != nullptr ? securityCode : u"");
        Unscrambled<kCredentialsNameBytes> name(kScrambledSecurityCodeName, kSecurityCodeNameRow);
        const long written =
            WriteProtectedValue(handle.Key(), name.View(), kSecurityCodeValueRow, FieldView(field));
        if (result == kRegOk) {
            result = written;
        }
        explicit_bzero(field, sizeof field);
    }
    // Both values are committed together when the key closes: that is where a full disk shows.
    const long closed = handle.Close();
    return result != kRegOk ? result : closed;
}

}  // namespace ks
