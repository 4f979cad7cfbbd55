#include "platform/registry_text.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "platform/registry.h"
#include "platform/text.h"
#include "support/temp_device_root.h"

namespace ks {
namespace {

// The seed's last keys: an export writes them back as they were imported.
const std::string kSeedTail =
    "[HKEY_CURRENT_USER\\Software\\Kerbsentry Software\\Kerbsentry\\Types\\Type0]\n"
    "@=\"default\"\n"
    "\"Empty\"=hex:\n"
    "\"Raw\"=hex(1):41,00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Comm]\n"
    "\n";
const std::string kSeed =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Kerbsentry Software\\Kerbsentry]\n"
    "\"DetectionInterval\"=dword:0000001e\n"
    "\"ProxyServer\"=\"C:\\\\dir \\\"quoted\\\" \xc3\xa4\"\n"
    "\"Blob\"=hex:0a,1b,ff\n"
    "\n" +
    kSeedTail;

TEST(RegistryText, ImportThenExportGivesTheSameText) {
    test::TempDeviceRoot root;
    std::string error;
    ASSERT_EQ(ImportRegistryText(kSeed, error), kRegOk) << error;

    RegKey key = kRegNoKey;
    ASSERT_EQ(RegOpenKey(kHkeyCurrentUser, u"Software\\Kerbsentry Software\\Kerbsentry",
                         RegAccess::kRead, &key),
              kRegOk);
    std::uint32_t v = 0, size = 4, type = 0;
    ASSERT_EQ(RegQueryValue(key, u"DetectionInterval", &type, &v, &size), kRegOk);
    EXPECT_EQ(type, kRegDword);
    EXPECT_EQ(v, 30u);
    char16_t text[64] = {};
    size = sizeof text;
    ASSERT_EQ(RegQueryValue(key, u"ProxyServer", &type, text, &size), kRegOk);
    EXPECT_EQ(std::u16string(text), u"C:\\dir \"quoted\" \u00e4");
    EXPECT_EQ(size, (std::u16string(text).size() + 1) * 2);
    RegCloseKey(key);

    std::string exported;
    std::size_t leftOut = 1;
    ASSERT_TRUE(ExportRegistryText(exported, leftOut));
    EXPECT_EQ(leftOut, 0u);
    // Every key on the way appears, in path order; an SZ value without its terminator stays hex.
    const std::string expected =
        "Windows Registry Editor Version 5.00\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software]\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Kerbsentry Software]\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Kerbsentry Software\\Kerbsentry]\n"
        "\"Blob\"=hex:0a,1b,ff\n"
        "\"DetectionInterval\"=dword:0000001e\n"
        "\"ProxyServer\"=\"C:\\\\dir \\\"quoted\\\" \xc3\xa4\"\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Kerbsentry Software\\Kerbsentry\\Types]\n"
        "\n" +
        kSeedTail;
    EXPECT_EQ(exported, expected);

    // The export read back into an empty registry exports the same again.
    test::TempDeviceRoot other;
    ASSERT_EQ(ImportRegistryText(exported, error), kRegOk) << error;
    std::string again;
    ASSERT_TRUE(ExportRegistryText(again, leftOut));
    EXPECT_EQ(again, exported);
}

TEST(RegistryText, MergesDeletesAndContinuationLines) {
    test::TempDeviceRoot root;
    std::string error;
    ASSERT_EQ(ImportRegistryText(kSeed, error), kRegOk) << error;
    // Imports over the seed, this time with a byte order mark and CRLF line ends. Two lines only
    // resemble an unfinished hex list: the comment that ends in a backslash, and the quoted text
    // that contains =hex:. Joining either with the next line would swallow AfterComment or
    // AfterText.
    ASSERT_EQ(ImportRegistryText(
                  "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
                  "; a comment\r\n"
                  "[-HKEY_CURRENT_USER\\Software\\Kerbsentry Software\\Kerbsentry\\Types]\r\n"
                  "[HKEY_CURRENT_USER\\Software\\Kerbsentry Software\\Kerbsentry]\r\n"
                  "\"Blob\"=-\r\n"
                  "\"Long\"=hex:01,02,\\\r\n"
                  "  03,04\r\n"
                  "; a comment is never continued: \"X\"=hex:01,\\\r\n"
                  "\"AfterComment\"=dword:2\r\n"
                  "\"Text\"=\"ends like a list =hex:01,\\\\\"\r\n"
                  "\"AfterText\"=dword:3\r\n",
                  error),
              kRegOk)
        << error;
    RegKey key = kRegNoKey;
    // The minus before the key name deletes Types together with Type0 below it.
    EXPECT_EQ(RegOpenKey(kHkeyCurrentUser, u"Software\\Kerbsentry Software\\Kerbsentry\\Types",
                         RegAccess::kRead, &key),
              kRegNotFound);
    ASSERT_EQ(RegOpenKey(kHkeyCurrentUser, u"Software\\Kerbsentry Software\\Kerbsentry",
                         RegAccess::kRead, &key),
              kRegOk);
    std::uint8_t bytes[8];
    std::uint32_t size = sizeof bytes;
    EXPECT_EQ(RegQueryValue(key, u"Blob", nullptr, bytes, &size), kRegNotFound);
    size = sizeof bytes;
    ASSERT_EQ(RegQueryValue(key, u"Long", nullptr, bytes, &size), kRegOk);
    EXPECT_EQ(size, 4u);
    // The fourth byte stands on the continuation line, after leading blanks, so it is there only
    // if the two lines were joined.
    EXPECT_EQ(bytes[3], 4);
    size = sizeof bytes;
    // The second text does not mention this value, and a merge leaves such values alone.
    EXPECT_EQ(RegQueryValue(key, u"DetectionInterval", nullptr, bytes, &size), kRegOk) << "kept";
    for (const char16_t* name : {u"AfterComment", u"AfterText"}) {
        size = sizeof bytes;
        EXPECT_EQ(RegQueryValue(key, name, nullptr, bytes, &size), kRegOk)
            << Utf16ToUtf8(name) << " was taken for a continuation";
    }
    RegCloseKey(key);
}

TEST(RegistryText, MalformedTextIsRejectedWholeWithTheLine) {
    struct Case {
        const char* legend;
        const char* body;  // after the header line and a blank line
        const char* error;
    };
    // Builds 513 levels below the root, one more than allowed. The string must outlive the table,
    // which keeps just a pointer to its characters.
    std::string tooDeep = "[HKEY_CURRENT_USER";
    for (int level = 0; level < 513; ++level) {
        tooDeep += "\\k";
    }
    tooDeep += "]\n";
    const Case cases[] = {
        {"key too deep", tooDeep.c_str(), "line 3: a key nested deeper than 512 levels"},
        {"value before a key", "\"A\"=dword:1\n", "line 3: a value before the first [key]"},
        {"unknown root", "[HKEY_USERS\\X]\n", "line 3: unknown root"},
        {"unclosed key", "[HKEY_CURRENT_USER\\X\n", "line 3: a key line must end"},
        {"empty element", "[HKEY_CURRENT_USER\\A\\\\B]\n", "line 3: empty key name"},
        {"delete a root", "[-HKEY_LOCAL_MACHINE]\n", "line 3: a root cannot"},
        {"dword too long", "[HKEY_CURRENT_USER\\X]\n\"A\"=dword:123456789\n", "line 4: dword:"},
        {"dword not hex", "[HKEY_CURRENT_USER\\X]\n\"A\"=dword:12g4\n", "line 4: dword:"},
        {"odd hex digit", "[HKEY_CURRENT_USER\\X]\n\"A\"=hex:0a,b\n", "line 4: hex bytes"},
        {"hex without comma", "[HKEY_CURRENT_USER\\X]\n\"A\"=hex:0a 0b\n", "line 4: hex bytes"},
        {"hex(4) not 4 bytes", "[HKEY_CURRENT_USER\\X]\n\"A\"=hex(4):01\n", "line 4: a dword"},
        {"unclosed text", "[HKEY_CURRENT_USER\\X]\n\"A\"=\"abc\n", "line 4: a text without"},
        {"bad escape", "[HKEY_CURRENT_USER\\X]\n\"A\"=\"a\\nb\"\n", "line 4: only"},
        {"junk after text", "[HKEY_CURRENT_USER\\X]\n\"A\"=\"a\" b\n", "line 4: unexpected"},
        {"no equals", "[HKEY_CURRENT_USER\\X]\n\"A\" dword:1\n", "line 4: expected '='"},
        {"unknown form", "[HKEY_CURRENT_USER\\X]\n\"A\"=qword:1\n", "line 4: unknown value form"},
        {"bare word", "[HKEY_CURRENT_USER\\X]\nA=dword:1\n", "line 4: expected [key]"},
        {"value under deleted key", "[-HKEY_CURRENT_USER\\X]\n\"A\"=-\n", "line 4: a value under"},
        {"invalid UTF-8", "[HKEY_CURRENT_USER\\X]\n\"A\"=\"\xff\"\n", "line 4: not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        test::TempDeviceRoot root;
        // A good first part must not be applied when a later line is broken.
        std::string text = "Windows Registry Editor Version 5.00\n\n" + std::string(c.body);
        // Puts a complete, valid key in front of the broken body, so that there is something a
        // partial import would leave behind.
        std::string withGoodPart =
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\Good]\n\"V\"=dword:1\n" +
            std::string(c.body);
        std::string error;
        EXPECT_EQ(ImportRegistryText(text, error), kRegInvalidArgument);
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        // With the good part in front, the value would belong to [Good] and the text would be
        // valid, so this case has no second half.
        if (std::string_view(c.legend) != "value before a key") {
            EXPECT_EQ(ImportRegistryText(withGoodPart, error), kRegInvalidArgument);
            RegKey key = kRegNoKey;
            EXPECT_EQ(RegOpenKey(kHkeyCurrentUser, u"Good", RegAccess::kRead, &key), kRegNotFound);
        }
    }
    std::string error;
    std::vector<RegChange> changes;
    // The signature of the older file format is refused, because the first line has to match
    // exactly.
    EXPECT_FALSE(ParseRegistryText("REGEDIT4\n", changes, error));
    EXPECT_EQ(error, "line 1: the first line must be \"Windows Registry Editor Version 5.00\"");
    // Empty text has no header line and so fails too, rather than counting as an import with no
    // changes.
    EXPECT_FALSE(ParseRegistryText("", changes, error));
}

// A damaged registry may nest keys far deeper than any import allows. The export goes as deep
// as an import may and leaves the rest out, counted: a chain of keys thousands deep would
// otherwise cost time and memory by the square of its depth. The walk does not depend on the
// size of the stack either: run on a small one, a recursive walk would overflow it.
TEST(RegistryText, ExportsADeeplyNestedKeyOnASmallStackAsDeepAsAnImportMay) {
    test::TempDeviceRoot root;
    constexpr int kLevels = 2000;
    std::u16string path = u"Deep";
    for (int level = 1; level < kLevels; ++level) {
        path += u"\\k";
    }
    RegKey key = kRegNoKey;
    ASSERT_EQ(RegCreateKey(kHkeyCurrentUser, path, &key), kRegOk);
    ASSERT_EQ(RegSetValue(key, u"Bottom", kRegDword, "\1\0\0\0", 4), kRegOk);
    ASSERT_EQ(RegCloseKey(key), kRegOk);
    ASSERT_EQ(RegCreateKey(kHkeyCurrentUser, u"Shallow", &key), kRegOk);
    ASSERT_EQ(RegCloseKey(key), kRegOk);

    struct Export {
        std::string text;
        std::size_t leftOut = 0;
        bool ok = false;
    } result;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* arg) -> void* {
                      auto* r = static_cast<Export*>(arg);
                      r->ok = ExportRegistryText(r->text, r->leftOut);
                      return nullptr;
                  },
                  &result),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.leftOut, 1u);
    std::string deepest = "[HKEY_CURRENT_USER\\Deep";
    for (std::size_t level = 1; level < kRegMaxTextDepth; ++level) {
        deepest += "\\k";
    }
    EXPECT_NE(result.text.find(deepest + "]\n"), std::string::npos) << "the deepest key kept";
    EXPECT_EQ(result.text.find(deepest + "\\k]"), std::string::npos) << "one level deeper";
    EXPECT_EQ(result.text.find("Bottom"), std::string::npos);
    EXPECT_NE(result.text.find("[HKEY_CURRENT_USER\\Shallow]\n"), std::string::npos);

    // What was exported imports again.
    test::TempDeviceRoot other;
    std::string error;
    EXPECT_EQ(ImportRegistryText(result.text, error), kRegOk) << error;
}

}  // namespace
}  // namespace ks
