#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "data/registry_values.h"
#include "data/settings.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "support/temp_device_root.h"

namespace ks {
namespace {

// A fresh device root brings a fresh registry with it.
class SettingsStoreTest : public ::testing::Test {
  protected:
    // Runs before the fixture's members are destroyed, so the registry is closed while its device
    // root still exists.
    void TearDown() override { CloseRegistry(); }

    // Creates the key if needed and overwrites a value of the same name, so a test can seed
    // repeatedly. A failed assertion leaves only this helper, and the test itself goes on.
    static void Seed(RegKey root, std::u16string_view path, std::u16string_view name,
                     std::uint32_t type, const void* data, std::uint32_t size) {
        RegKey key = kRegNoKey;
        ASSERT_EQ(RegCreateKey(root, path, &key), kRegOk);
        ASSERT_EQ(RegSetValue(key, name, type, data, size), kRegOk);
        ASSERT_EQ(RegCloseKey(key), kRegOk);
    }
    // The size is in bytes and includes the terminator: "2000" is stored as (4 + 1) * 2 = 10
    // bytes.
    static void SeedString(std::u16string_view name, const std::u16string& text) {
        Seed(kHkeyCurrentUser, kSettingsKeyPath, name, kRegSz, text.c_str(),
             static_cast<std::uint32_t>((text.size() + 1) * 2));
    }
    static void SeedDword(std::u16string_view name, std::uint32_t value) {
        Seed(kHkeyCurrentUser, kSettingsKeyPath, name, kRegDword, &value, 4);
    }
    // The stored bytes and type of a value, empty when missing.
    static std::vector<std::uint8_t> Stored(RegKey root, std::u16string_view path,
                                            std::u16string_view name, std::uint32_t* type) {
        RegKey key = kRegNoKey;
        std::vector<std::uint8_t> bytes;
        if (RegOpenKey(root, path, RegAccess::kRead, &key) != kRegOk) {
            return bytes;
        }
        // Asks twice: first without a buffer, to learn the size, then for the bytes themselves.
        std::uint32_t size = 0;
        if (RegQueryValue(key, name, type, nullptr, &size) == kRegOk) {
            bytes.resize(size);
            EXPECT_EQ(RegQueryValue(key, name, type, bytes.data(), &size), kRegOk);
        }
        RegCloseKey(key);
        return bytes;
    }
    // Looks for the UTF-16 bytes of the text at any offset, odd ones included.
    static bool Contains(const std::vector<std::uint8_t>& bytes, std::u16string_view text) {
        std::string needle(reinterpret_cast<const char*>(text.data()), text.size() * 2);
        std::string haystack(bytes.begin(), bytes.end());
        return haystack.find(needle) != std::string::npos;
    }
    // Path and value names of the credentials key, found by looking.
    static std::u16string CredentialsPath() {
        std::u16string path;
        RegKey key = kHkeyLocalMachine;
        std::u16string name;
        // Goes down through the first subkey at each level until there is none. That finds the
        // right key only while nothing else is stored under the local machine; with no keys at all
        // the path is empty.
        while (RegEnumKey(key, 0, &name) == kRegOk) {
            // The path grows from the root, because each level is opened from kHkeyLocalMachine
            // and not from its parent.
            path += (path.empty() ? u"" : u"\\") + name;
            RegKey next = kRegNoKey;
            if (RegOpenKey(kHkeyLocalMachine, path, RegAccess::kRead, &next) != kRegOk) {
                break;
            }
            // The parent is closed only once its child is open. The root is a predefined key that
            // was not opened here, so it is skipped.
            if (key != kHkeyLocalMachine) {
                RegCloseKey(key);
            }
            key = next;
        }
        if (key != kHkeyLocalMachine) {
            RegCloseKey(key);
        }
        return path;
    }
    static std::vector<std::u16string> ValueNames(RegKey root, std::u16string_view path) {
        std::vector<std::u16string> names;
        RegKey key = kRegNoKey;
        if (RegOpenKey(root, path, RegAccess::kRead, &key) != kRegOk) {
            return names;
        }
        std::u16string name;
        std::uint32_t type = 0;
        // Ends at the first index that gives no value. A key that cannot be opened returned an
        // empty list above.
        for (std::uint32_t i = 0; RegEnumValue(key, i, &name, &type) == kRegOk; ++i) {
            names.push_back(name);
        }
        RegCloseKey(key);
        return names;
    }

    test::TempDeviceRoot device_;
};

Settings Scribbled() {
    Settings settings;
    // Fills every field with a pattern that is no default, and leaves the text fields without a
    // terminator. The pointers would be garbage too, so they are cleared below.
    std::memset(&settings, 0x5A, sizeof settings);
    // This name and the country id 77 are marks for fields that loading must leave alone.
    CopyCut(settings.MapName, u"kept");
    settings.Types = nullptr;
    settings.Countries = nullptr;
    settings.TypeCategories = nullptr;
    settings.MapCountryID = 77;
    return settings;
}

TEST_F(SettingsStoreTest, WithoutAnyKeyEveryValueIsItsDefault) {
    Settings settings = Scribbled();
    LoadSettings(settings);
    EXPECT_EQ(settings.Language, 9);
    EXPECT_EQ(settings.DisclaimerRead, 0);
    EXPECT_EQ(settings.ShowWarningInfo, 1);
    EXPECT_EQ(settings.DetectionInterval, 1000);
    EXPECT_EQ(settings.RecordingHotkey, 0);
    EXPECT_EQ(settings.SpeedUnit, 0);
    for (std::int32_t value : {settings.WarningHold, settings.FixFilter,
                               settings.DirectionalWarnings, settings.WarnDuringDialogs}) {
        EXPECT_EQ(value, 0) << "the device's warning rules are the default";
    }
    EXPECT_EQ(settings.InternetConnection, 0);
    for (const char16_t* field :
         {settings.ProxyServer, settings.ProxyPort, settings.ProxyUsername, settings.ProxyPassword,
          settings.ProxyDomain, settings.EMailAddress, settings.SecurityCode}) {
        EXPECT_EQ(field[0], u'\0');
    }
    EXPECT_EQ(FieldView(settings.MapName), u"kept") << "the map belongs to the catalogue";
    EXPECT_EQ(settings.MapCountryID, 77);
    EXPECT_EQ(settings.Types, nullptr);
}

TEST_F(SettingsStoreTest, StoredValuesOfTheWrongShapeReadAsDefaults) {
    SeedString(u"DetectionInterval", u"2000");
    std::uint32_t four = 4;
    // The size is right for a DWORD, so only the type can make this value unacceptable.
    Seed(kHkeyCurrentUser, kSettingsKeyPath, u"Language", kRegBinary, &four, 4);
    SeedDword(u"ShowWarningInfo", 0);
    SeedDword(u"RecordingHotkey", 0xC1);
    SeedString(u"ProxyPort", u"12345678901234567890");
    // With its terminator this takes 256 characters and the one below 255, which puts the limit of
    // the query between them. Beyond it the default is read; a text within it that is too long for
    // its field is cut, as ProxyPort is to 7 characters.
    SeedString(u"ProxyServer", std::u16string(255, u's'));
    SeedString(u"ProxyUsername", std::u16string(254, u'u'));
    SeedDword(u"ProxyDomain", 5);

    Settings settings = Scribbled();
    LoadSettings(settings);
    EXPECT_EQ(settings.DetectionInterval, 1000) << "a string is no DWORD";
    EXPECT_EQ(settings.Language, 9) << "binary is no DWORD";
    EXPECT_EQ(settings.ShowWarningInfo, 0);
    EXPECT_EQ(settings.RecordingHotkey, 0xC1);
    EXPECT_EQ(FieldView(settings.ProxyPort), u"1234567") << "cut to the field";
    EXPECT_EQ(FieldView(settings.ProxyServer), u"") << "255 characters do not fit the query";
    EXPECT_EQ(FieldView(settings.ProxyUsername), std::u16string(kProxyFieldChars - 1, u'u'))
        << "254 characters fit, then are cut to the field";
    EXPECT_EQ(FieldView(settings.ProxyDomain), u"") << "a DWORD is no string";
}

TEST_F(SettingsStoreTest, NavigatorWindowNamesReadTheirDefaultUnlessSetToAName) {
    struct Case {
        const char* legend;
        std::optional<std::u16string> stored = std::nullopt;  // class and title; none: no values
        bool asDword = false;
        std::u16string className;
        std::u16string title;
    };
    const Case cases[] = {
        {.legend = "missing", .className = u"MunichWinClass", .title = u"TomTom Navigator"},
        {.legend = "a name", .stored = u"Navit", .className = u"Navit", .title = u"Navit"},
        {.legend = "empty",
         .stored = u"",
         .className = u"MunichWinClass",
         .title = u"TomTom Navigator"},
        {.legend = "a DWORD",
         .asDword = true,
         .className = u"MunichWinClass",
         .title = u"TomTom Navigator"},
        {.legend = "too long",
         .stored = std::u16string(200, u'n'),
         .className = std::u16string(kNavigatorWindowChars - 1, u'n'),
         .title = std::u16string(kNavigatorWindowChars - 1, u'n')},
    };
    for (const Case& c : cases) {
        for (std::u16string_view name : {u"NavigatorWindowClass", u"NavigatorWindowTitle"}) {
            if (c.asDword) {
                SeedDword(name, 1);
            } else if (c.stored) {
                SeedString(name, *c.stored);
            }
        }
        Settings settings = Scribbled();
        LoadSettings(settings);
        EXPECT_EQ(FieldView(settings.NavigatorWindowClass), c.className) << c.legend;
        EXPECT_EQ(FieldView(settings.NavigatorWindowTitle), c.title) << c.legend;
        RegKey key = kRegNoKey;
        if (RegOpenKey(kHkeyCurrentUser, kSettingsKeyPath, RegAccess::kWrite, &key) == kRegOk) {
            static_cast<void>(RegDeleteValue(key, u"NavigatorWindowClass"));
            static_cast<void>(RegDeleteValue(key, u"NavigatorWindowTitle"));
            RegCloseKey(key);
        }
    }
}

TEST_F(SettingsStoreTest, SavingLeavesTheNavigatorWindowNamesUnwritten) {
    Settings settings = Scribbled();
    LoadSettings(settings);
    CopyCut(settings.NavigatorWindowClass, u"Navit");
    SaveSettings(settings);
    for (const std::u16string& name : ValueNames(kHkeyCurrentUser, kSettingsKeyPath)) {
        EXPECT_NE(name.rfind(u"Navigator", 0), 0u) << "stored settings keep their shape";
    }
}

TEST_F(SettingsStoreTest, SaveThenLoadGivesTheSameValues) {
    Settings saved{};
    saved.Language = 12;
    saved.DisclaimerRead = 1;
    saved.ShowWarningInfo = 0;
    saved.DetectionInterval = 2500;
    saved.RecordingHotkey = 0xC3;
    saved.SpeedUnit = 1;
    saved.WarningHold = 20;
    saved.FixFilter = 1;
    saved.DirectionalWarnings = 1;
    saved.WarnDuringDialogs = 1;
    saved.InternetConnection = 3;
    CopyCut(saved.ProxyServer, u"proxy.example");
    CopyCut(saved.ProxyPort, u"3128");
    CopyCut(saved.ProxyUsername, u"kim");
    CopyCut(saved.ProxyPassword, std::u16string(kProxyFieldChars - 1, u'p'));
    CopyCut(saved.ProxyDomain, u"HOME");
    SaveSettings(saved);

    Settings loaded = Scribbled();
    LoadSettings(loaded);
    EXPECT_EQ(loaded.Language, 12);
    EXPECT_EQ(loaded.DisclaimerRead, 1);
    EXPECT_EQ(loaded.ShowWarningInfo, 0);
    EXPECT_EQ(loaded.DetectionInterval, 2500);
    EXPECT_EQ(loaded.RecordingHotkey, 0xC3);
    EXPECT_EQ(loaded.SpeedUnit, 1);
    EXPECT_EQ(loaded.WarningHold, 20);
    EXPECT_EQ(loaded.FixFilter, 1);
    EXPECT_EQ(loaded.DirectionalWarnings, 1);
    EXPECT_EQ(loaded.WarnDuringDialogs, 1);
    EXPECT_EQ(loaded.InternetConnection, 3);
    EXPECT_EQ(FieldView(loaded.ProxyServer), u"proxy.example");
    EXPECT_EQ(FieldView(loaded.ProxyPort), u"3128");
    EXPECT_EQ(FieldView(loaded.ProxyUsername), u"kim");
    EXPECT_EQ(FieldView(loaded.ProxyPassword), FieldView(saved.ProxyPassword));
    EXPECT_EQ(FieldView(loaded.ProxyDomain), u"HOME");

    std::uint32_t type = 0;
    Stored(kHkeyCurrentUser, kSettingsKeyPath, u"DetectionInterval", &type);
    EXPECT_EQ(type, kRegDword);
    Stored(kHkeyCurrentUser, kSettingsKeyPath, u"ProxyPort", &type);
    EXPECT_EQ(type, kRegSz);
    EXPECT_TRUE(CredentialsPath().empty()) << "credentials are saved on their own";
}

TEST_F(SettingsStoreTest, ProxyPasswordIsNeverStoredInTheClear) {
    // Plants the password as an ordinary string, a form that loading still accepts.
    SeedString(u"ProxyPassword", u"hunter2");
    Settings settings = Scribbled();
    LoadSettings(settings);
    EXPECT_EQ(FieldView(settings.ProxyPassword), u"hunter2") << "the plain form is still read";

    // Saving replaces the string with a binary value of the same name, so the plain text is gone
    // from the key.
    SaveSettings(settings);
    std::uint32_t type = 0;
    auto bytes = Stored(kHkeyCurrentUser, kSettingsKeyPath, u"ProxyPassword", &type);
    EXPECT_EQ(type, kRegBinary);
    // Seven characters and the terminator, two bytes each: scrambling keeps the length at 16
    // bytes.
    EXPECT_EQ(bytes.size(), (7u + 1u) * 2u);
    EXPECT_FALSE(Contains(bytes, u"hunter2"));

    // The scrambled form must load as the same text, which shows that the binary type is
    // recognised and unscrambled.
    Settings again = Scribbled();
    LoadSettings(again);
    EXPECT_EQ(FieldView(again.ProxyPassword), u"hunter2");
}

TEST_F(SettingsStoreTest, CredentialsAreKeptScrambledUnderTheLocalMachine) {
    SaveCredentials(u"driver@example.org", u"S3CRET-CODE");
    std::u16string path = CredentialsPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.size(), 10u) << "22 bytes with the terminator";
    auto names = ValueNames(kHkeyLocalMachine, path);
    // One value for the mail address and one for the code. The checks below hold for both, so the
    // test need not know which is which.
    ASSERT_EQ(names.size(), 2u);
    for (const auto& name : names) {
        EXPECT_EQ(name.size(), 7u) << "16 bytes with the terminator";
        std::uint32_t type = 0;
        auto bytes = Stored(kHkeyLocalMachine, path, name, &type);
        EXPECT_EQ(type, kRegBinary);
        EXPECT_FALSE(Contains(bytes, u"driver"));
        EXPECT_FALSE(Contains(bytes, u"S3CRET"));
    }

    // Both arrays start uninitialised, so the texts compared below must have been written by
    // LoadCredentials, terminator included.
    char16_t mail[kEMailAddressChars];
    char16_t code[kSecurityCodeChars];
    LoadCredentials(mail, code);
    EXPECT_EQ(FieldView(mail), u"driver@example.org");
    EXPECT_EQ(FieldView(code), u"S3CRET-CODE");

    // LoadSettings also fetches the credentials, although SaveSettings does not store them.
    Settings settings = Scribbled();
    LoadSettings(settings);
    EXPECT_EQ(FieldView(settings.EMailAddress), u"driver@example.org");
    EXPECT_EQ(FieldView(settings.SecurityCode), u"S3CRET-CODE");
}

TEST_F(SettingsStoreTest, CredentialsLandInOwnerOnlyFiles) {
    SaveCredentials(u"driver@example.org", u"S3CRET-CODE");
    std::string database = RegistryDatabasePath();
    struct stat info {};
    ASSERT_EQ(::stat(database.c_str(), &info), 0) << database;
    // The mask 077 covers the rights of group and others: mode 0600 gives 0 and passes, 0640 gives
    // 040 and fails.
    EXPECT_EQ(info.st_mode & 077, 0u) << database;
    // The write-ahead file need not exist at this moment, so its mode is checked only when it
    // does.
    if (::stat((database + "-wal").c_str(), &info) == 0) {
        EXPECT_EQ(info.st_mode & 077, 0u) << "write-ahead file";
    }
}

TEST_F(SettingsStoreTest, LongCredentialsAreCutToTheirFields) {
    // The 20-character code is cut to 15, which leaves "0123456789ABCDE" and the terminator.
    SaveCredentials(std::u16string(80, u'm').c_str(), u"0123456789ABCDEFGHIJ");
    char16_t mail[kEMailAddressChars];
    char16_t code[kSecurityCodeChars];
    LoadCredentials(mail, code);
    EXPECT_EQ(FieldView(mail), std::u16string(kEMailAddressChars - 1, u'm'));
    EXPECT_EQ(FieldView(code), u"0123456789ABCDE");
}

TEST_F(SettingsStoreTest, CredentialsOfAnotherShapeReadEmpty) {
    // Saving first creates the key and both value names, which the cases then overwrite with data
    // of another shape.
    SaveCredentials(u"driver@example.org", u"S3CRET-CODE");
    std::u16string path = CredentialsPath();
    auto names = ValueNames(kHkeyLocalMachine, path);
    ASSERT_EQ(names.size(), 2u);
    struct Case {
        const char* legend;
        std::uint32_t type;
        std::vector<std::uint8_t> data;
    };
    std::u16string plain = u"plain@example.org";
    // The first case is readable text of the wrong type, the second has the right type but 130
    // bytes, one UTF-16 unit over the limit of 128.
    const Case cases[] = {
        {"stored as REG_SZ", kRegSz,
         std::vector<std::uint8_t>(
             reinterpret_cast<const std::uint8_t*>(plain.c_str()),
             reinterpret_cast<const std::uint8_t*>(plain.c_str()) + (plain.size() + 1) * 2)},
        {"larger than 128 bytes", kRegBinary, std::vector<std::uint8_t>(130, 0x41)},
        {"a DWORD", kRegDword, std::vector<std::uint8_t>(4, 0x41)},
    };
    for (const Case& c : cases) {
        for (const auto& name : names) {
            // Both values are replaced, so each destination meets the odd shape whichever name
            // belongs to it.
            Seed(kHkeyLocalMachine, path, name, c.type, c.data.data(),
                 static_cast<std::uint32_t>(c.data.size()));
        }
        char16_t mail[kEMailAddressChars];
        char16_t code[kSecurityCodeChars];
        // Text put in beforehand shows that a rejected value empties the destination instead of
        // leaving it as it was.
        CopyCut(mail, u"before");
        CopyCut(code, u"before");
        LoadCredentials(mail, code);
        EXPECT_EQ(FieldView(mail), u"") << c.legend;
        EXPECT_EQ(FieldView(code), u"") << c.legend;
    }
}

TEST_F(SettingsStoreTest, MissingCredentialsEmptyTheDestinations) {
    char16_t mail[kEMailAddressChars];
    char16_t code[kSecurityCodeChars];
    CopyCut(mail, u"before");
    CopyCut(code, u"before");
    // Here there is not even a key, and the destinations must still end up empty.
    LoadCredentials(mail, code);
    EXPECT_EQ(FieldView(mail), u"");
    EXPECT_EQ(FieldView(code), u"");
}

TEST_F(SettingsStoreTest, DwordValuesKeepAllTheirBitsAndNoKeyGivesTheDefault) {
    RegKey key = kRegNoKey;
    ASSERT_EQ(RegCreateKey(kHkeyCurrentUser, kSettingsKeyPath, &key), kRegOk);
    // Stored as the 32 bits 0xFFFFFFFB, which must come back as -5 and not as a large positive
    // number.
    EXPECT_EQ(WriteDwordValue(key, u"Negative", -5), kRegOk);
    EXPECT_EQ(ReadDwordValue(key, u"Negative", 0), -5);
    EXPECT_EQ(ReadDwordValue(key, u"Missing", 42), 42);
    WriteStringValue(key, u"Empty", u"");
    // Just large enough for "default", seven characters and the terminator.
    char16_t text[8];
    // The default stands in for a missing value only, so a stored empty text must not be replaced
    // by it.
    ReadStringValue(key, u"Empty", u"default", text);
    EXPECT_EQ(FieldView(text), u"") << "an empty string is a value";
    ReadStringValue(key, u"Missing", u"default", text);
    EXPECT_EQ(FieldView(text), u"default");
    ASSERT_EQ(RegCloseKey(key), kRegOk);
    // Without a key the default 7 comes back, although a value of that name was stored as -5
    // before.
    EXPECT_EQ(ReadDwordValue(kRegNoKey, u"Negative", 7), 7);
}

}  // namespace
}  // namespace ks
