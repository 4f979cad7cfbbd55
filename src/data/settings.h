#pragma once
// The one configuration record of the program and its registry form: general values and
// internet settings under the settings key of the current user, the service credentials
// scrambled under a key of the local machine.

#include <cstdint>

#include "data/catalogue.h"
#include "platform/item_list.h"

namespace ks {

inline constexpr int kMapNameChars = 128;
inline constexpr int kMapFolderChars = 512;
inline constexpr int kEMailAddressChars = 64;
inline constexpr int kSecurityCodeChars = 16;
inline constexpr int kEMailAddressMaxEntered = 50;
inline constexpr int kSecurityCodeMaxEntered = 15;
inline constexpr int kProxyFieldChars = 64;
inline constexpr int kProxyPortChars = 8;
inline constexpr int kNavigatorWindowChars = 128;

// Values of Language (the low 16 bits are the platform's primary language identifier).
inline constexpr std::int32_t kLanguageGerman = 7;
inline constexpr std::int32_t kLanguageEnglish = 9;
inline constexpr std::int32_t kLanguageFrench = 12;
inline constexpr std::int32_t kLanguageItalian = 16;
inline constexpr std::int32_t kLanguageDutch = 19;

// Values of InternetConnection.
inline constexpr std::int32_t kConnectionPreconfigured = 0;
inline constexpr std::int32_t kConnectionDirect = 1;
inline constexpr std::int32_t kConnectionProxy = 3;

// Values of SpeedUnit.
inline constexpr std::int32_t kSpeedUnitKmh = 0;
inline constexpr std::int32_t kSpeedUnitMph = 1;

inline constexpr std::int32_t kDefaultLanguage = kLanguageEnglish;
inline constexpr std::int32_t kDefaultShowWarningInfo = 1;
inline constexpr std::int32_t kDefaultDetectionInterval = 1000;  // ms
// The navigator's main window class and the title of the window the warnings sit over.
inline constexpr char16_t kDefaultNavigatorWindowClass[] = u"MunichWinClass";
inline constexpr char16_t kDefaultNavigatorWindowTitle[] = u"TomTom Navigator";

// HKEY_CURRENT_USER path of the settings and the catalogue.
inline constexpr char16_t kSettingsKeyPath[] = u"Software\\Kerbsentry Software\\Kerbsentry";

struct Settings {
    std::int32_t Language;
    std::int32_t DisclaimerRead;
    std::int32_t ShowWarningInfo;
    std::int32_t DetectionInterval;  // ms
    std::int32_t RecordingHotkey;    // virtual key code, 0 for none
    std::int32_t SpeedUnit;
    char16_t MapName[kMapNameChars];
    char16_t MapFolder[kMapFolderChars];  // ends with a backslash
    std::int32_t MapCountryID;
    char16_t EMailAddress[kEMailAddressChars];
    char16_t SecurityCode[kSecurityCodeChars];
    std::int32_t InternetConnection;
    char16_t ProxyServer[kProxyFieldChars];
    char16_t ProxyPort[kProxyPortChars];
    char16_t ProxyUsername[kProxyFieldChars];
    char16_t ProxyPassword[kProxyFieldChars];
    char16_t ProxyDomain[kProxyFieldChars];
    // Read only: set in the registry for another navigator; empty reads as the default.
    char16_t NavigatorWindowClass[kNavigatorWindowChars];
    char16_t NavigatorWindowTitle[kNavigatorWindowChars];
    // Beyond the device's rules; 0, the default, keeps them exactly.
    std::int32_t WarningHold;          // seconds a warned POI stays warned while missing
    std::int32_t FixFilter;            // 1: implausible or stale fixes count as no fix
    std::int32_t DirectionalWarnings;  // 1: a POI with a direction warns only when driven along it
    std::int32_t WarnDuringDialogs;    // 1: the recording dialogs do not silence the warnings
    ItemList<Country>* Countries;
    ItemList<TypeCategory>* TypeCategories;
    ItemList<OverlayType>* Types;
};

// Fills the general values, the internet settings and the credentials; anything missing or of
// the wrong type reads as its default. The map and the catalogue lists are not touched.
void LoadSettings(Settings& settings);
// Writes the general values and the internet settings (the proxy password protected).
// Failures are silent; credentials, map, navigator windows and catalogue are not written.
void SaveSettings(const Settings& settings);
// Both destinations are emptied first and stay empty when nothing valid is stored.
void LoadCredentials(char16_t (&eMailAddress)[kEMailAddressChars],
                     char16_t (&securityCode)[kSecurityCodeChars]);
// kRegOk when both were stored, else the registry's failure (nothing of them stored).
long SaveCredentials(const char16_t* eMailAddress, const char16_t* securityCode);

}  // namespace ks
