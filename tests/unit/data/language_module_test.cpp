/*
 * Checks how texts in another language are found, parsed and replaced by English where they are
 * missing. Fixtures are copied into a temporary device folder under the file name a language asks
 * for; LoadLanguageModule then makes that file current for the whole process, and LoadText,
 * LoadShortText and FindLanguageDialog read from it. The result of loading is 1 when the wanted
 * module is in use and 0 when English had to step in. The ParseTextModule tests feed bytes
 * straight to the parser, without any file.
 */
#include "data/language_module.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "data/text_ids.h"
#include "platform/text.h"
#include "support/temp_device_root.h"

namespace ks {
namespace {

// Reads in binary mode, so byte order marks and CRLF line ends reach the parser unchanged. A
// missing fixture is reported but does not stop the test, since ASSERT cannot be used in a
// function that returns a value; the caller then gets an empty text.
std::string TestModule(const char* name) {
    std::string bytes;
    // Fixtures are read from the host before a device root is installed.
    std::FILE* file =
        std::fopen((std::string(KERBSENTRY_TEST_DATA) + "/lang/" + name).c_str(), "rb");
    EXPECT_NE(file, nullptr) << name;
    if (file != nullptr) {
        char chunk[4096];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            bytes.append(chunk, n);
        }
        std::fclose(file);
    }
    return bytes;
}

std::u16string ModulePath(std::u16string_view fileName) {
    return std::u16string(kProgramFolder) + u"\\" + std::u16string(fileName);
}

class LanguageModuleTest : public ::testing::Test {
  protected:
    // Fixture and installed name are given separately, so the German texts can also be placed
    // under a name that belongs to no language.
    void Install(const char* fixture, std::u16string_view asName) {
        device_.Put(ModulePath(asName), TestModule(fixture));
    }
    // The current module outlives the test object. Going back to the own English texts keeps one
    // test's language out of the next.
    void TearDown() override { LoadLanguageModule(9, OwnTextModule()); }

    test::TempDeviceRoot device_;
};

TEST(LanguageModuleFileName, OneStemPerLanguageAndAnEmptySuffixOtherwise) {
    struct Case {
        std::int32_t language;
        const char16_t* name;
    };
    // Only the lower 16 bits count, but they count as a whole: 0x10007 gives 7 and so German,
    // while 0x0407 is 1031, matches nothing and gets the empty suffix.
    const Case cases[] = {{7, u"Kerbsentry_D.lng"},     {12, u"Kerbsentry_FR.lng"},
                          {16, u"Kerbsentry_IT.lng"},   {19, u"Kerbsentry_NL.lng"},
                          {0x0407, u"Kerbsentry_.lng"}, {0x10007, u"Kerbsentry_D.lng"},
                          {10, u"Kerbsentry_.lng"},     {0, u"Kerbsentry_.lng"}};
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageModuleFileName(c.language), c.name) << c.language;
    }
}

TEST_F(LanguageModuleTest, EnglishUsesTheOwnModule) {
    EXPECT_EQ(LoadLanguageModule(9, OwnTextModule()), 1);
    EXPECT_EQ(LanguageModule(), OwnTextModule());
    EXPECT_FALSE(LanguageLibraryLoaded());
    EXPECT_EQ(std::u16string(LoadText(115)), u"Error");
}

TEST_F(LanguageModuleTest, UnlistedLanguageLooksForTheEmptySuffixAndFallsBackToEnglish) {
    EXPECT_EQ(LoadLanguageModule(10, OwnTextModule()), 0);
    EXPECT_EQ(LanguageModule(), OwnTextModule());
    EXPECT_EQ(std::u16string(LoadText(115)), u"Error");

    // The same language number now succeeds because a file with the empty suffix exists. It is the
    // file, not the list of languages, that decides between 0 and 1.
    Install("Kerbsentry_D.lng", u"Kerbsentry_.lng");
    EXPECT_EQ(LoadLanguageModule(10, OwnTextModule()), 1);
    EXPECT_TRUE(LanguageLibraryLoaded());
    EXPECT_EQ(std::u16string(LoadText(115)), u"Fehler");
}

TEST_F(LanguageModuleTest, MissingModuleFileKeepsEnglish) {
    EXPECT_EQ(LoadLanguageModule(12, OwnTextModule()), 0);
    EXPECT_EQ(std::u16string(LoadShortText(115)), u"Error");
}

TEST_F(LanguageModuleTest, TextsComeFromTheModuleAndFallBackToEnglish) {
    Install("Kerbsentry_D.lng", u"Kerbsentry_D.lng");
    ASSERT_EQ(LoadLanguageModule(7, OwnTextModule()), 1);
    struct Case {
        const char* legend;
        int id;
        const char16_t* text;
    };
    // Numbers the module lacks are looked up in English, and those that English lacks too give an
    // empty text, not null. An unknown escape keeps its backslash, so a slip in a translation
    // stays visible.
    const Case cases[] = {
        {"translated", 115, u"Fehler"},
        {"blanks around number and text dropped", 183, u"Synchronisation"},
        {"escapes", 120, u" Zwei Zeilen:\nEins\tZwei\\Ende "},
        {"unknown escape kept", 122, u"Unbekannt \\q bleibt"},
        {"number the module lacks: English", 182,
         u"Overlay '%s' contains data Kerbsentry can not handle"},
        {"in no language at all", 99999, u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::u16string(LoadText(c.id)), c.text) << c.legend;
    }
}

TEST_F(LanguageModuleTest, AnEmptyTextIsNoTranslation) {
    device_.Put(ModulePath(u"Kerbsentry_NL.lng"), "[strings]\n115=\n");
    // Loading succeeds, since the file itself is in order; just the single entry counts as missing
    // and falls back.
    ASSERT_EQ(LoadLanguageModule(19, OwnTextModule()), 1);
    EXPECT_EQ(std::u16string(LoadText(115)), u"Error");
}

TEST_F(LanguageModuleTest, ShortTextIsCutToItsBufferAndBuffersAreSeparate) {
    Install("Kerbsentry_D.lng", u"Kerbsentry_D.lng");
    ASSERT_EQ(LoadLanguageModule(7, OwnTextModule()), 1);
    // Both calls return pointers into buffers owned by the module code. The long text is compared
    // once more after two LoadShortText calls, to show that those do not overwrite it.
    const char16_t* longText = LoadText(120);
    const char16_t* shortText = LoadShortText(120);
    EXPECT_EQ(std::u16string(shortText),
              std::u16string(longText).substr(0, kShortTextBufferChars - 1));
    EXPECT_EQ(std::u16string(LoadShortText(115)), u"Fehler");
    EXPECT_EQ(std::u16string(longText), u" Zwei Zeilen:\nEins\tZwei\\Ende ");
}

TEST_F(LanguageModuleTest, LinesOutsideAKnownSectionAreSkipped) {
    Install("Kerbsentry_D.lng", u"Kerbsentry_D.lng");
    ASSERT_EQ(LoadLanguageModule(7, OwnTextModule()), 1);
    const TextModule* module = LanguageModule();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->strings.size(), 6u);  // 1, 115, 120, 121, 122, 183
    // A header that cannot be read also ends the section before it. The lines that follow are
    // dropped, not added to the strings collected so far.
    EXPECT_EQ(module->strings.count(116), 0u) << "after a broken section header";
    EXPECT_EQ(module->dialogs.size(), 1u);
}

TEST_F(LanguageModuleTest, ReloadReplacesTheModuleAndReleaseSilencesTexts) {
    Install("Kerbsentry_D.lng", u"Kerbsentry_D.lng");
    Install("Kerbsentry_FR.lng", u"Kerbsentry_FR.lng");
    ASSERT_EQ(LoadLanguageModule(7, OwnTextModule()), 1);
    ASSERT_EQ(LoadLanguageModule(12, OwnTextModule()), 1);
    EXPECT_EQ(std::u16string(LoadText(115)), u"Erreur") << "BOM and CRLF understood";
    EXPECT_NE(std::u16string(LoadText(183)), u"Synchronisation") << "nothing left of German";

    // Released is not the same as English: without a current module there is no fallback either,
    // and texts come back empty until something is loaded again.
    ReleaseLanguageModule();
    EXPECT_EQ(LanguageModule(), nullptr);
    EXPECT_FALSE(LanguageLibraryLoaded());
    EXPECT_EQ(std::u16string(LoadText(115)), u"");
    DialogTexts dialog;
    EXPECT_FALSE(FindLanguageDialog(145, dialog));
}

TEST_F(LanguageModuleTest, DialogTemplatesAreLookedUpInTheLanguageModuleOnly) {
    Install("Kerbsentry_FR.lng", u"Kerbsentry_FR.lng");
    ASSERT_EQ(LoadLanguageModule(12, OwnTextModule()), 1);
    DialogTexts dialog;
    ASSERT_TRUE(FindLanguageDialog(145, dialog));
    ASSERT_NE(DialogText(dialog, kDialogCaption), nullptr);
    EXPECT_EQ(std::u16string(DialogText(dialog, kDialogCaption)), u"R\u00E9glages");
    EXPECT_EQ(DialogText(dialog, 1004), nullptr) << "untranslated control keeps its text";
    // Strings fall back to English, dialogs do not. Here the search fails, and the caller has to
    // keep the texts its dialog already has.
    EXPECT_FALSE(FindLanguageDialog(122, dialog)) << "not taken from the own module";

    ASSERT_EQ(LoadLanguageModule(9, OwnTextModule()), 1);
    EXPECT_TRUE(FindLanguageDialog(122, dialog)) << "the own module holds every template";
}

TEST(ParseTextModule, DialogSectionsKeepCaptionAndControlsApart) {
    // Section names are read without regard to case and extra blanks, so "[Dialog  7 ]" opens
    // dialog 7. The line numbered 0 is dropped, as the count of two entries for dialog 145 shows;
    // it must not pass for the caption.
    TextModule module = ParseTextModule(
        "[dialog 145]\ncaption=Title\n1004=Language\n0=not a caption\n[Dialog  7 ]\n"
        "caption = Seven \n");
    ASSERT_EQ(module.dialogs.count(145), 1u);
    EXPECT_EQ(module.dialogs[145][kDialogCaption], u"Title");
    EXPECT_EQ(module.dialogs[145][1004], u"Language");
    EXPECT_EQ(module.dialogs[145].size(), 2u);
    EXPECT_EQ(module.dialogs[7][kDialogCaption], u"Seven");
}

// What stands where a module belongs can be anything; start-up never waits on it nor loses
// its English.
TEST_F(LanguageModuleTest, WhatIsNoModuleLeavesTheProgramInEnglish) {
    const std::u16string path = ModulePath(u"Kerbsentry_D.lng");
    const std::string host = device_.Host(path);
    // The cases create their pipe, link or folder directly on the host, so the folder around it
    // has to exist first.
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    struct Case {
        const char* legend;
        std::function<void()> make;
        int loaded;
    } cases[] = {
        {"named pipe", [&] { ASSERT_EQ(::mkfifo(host.c_str(), 0644), 0); }, 0},
        {"device", [&] { std::filesystem::create_symlink("/dev/zero", host); }, 0},
        {"folder", [&] { std::filesystem::create_directory(host); }, 0},
        {"far too large", [&] { device_.Put(path, std::string(5u << 20, '#')); }, 0},
        {"binary noise",
         [&] {
             std::string noise;
             for (int i = 0; i < 70000; ++i) {
                 // Gives the same bytes on each run. As 7919 is odd, 256 steps in a row go through
                 // every byte value once.
                 noise += static_cast<char>((i * 7919) % 256);
             }
             device_.Put(path, noise);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // Removes the link itself and not what it points to, and clears the way for the next case,
        // which uses the same path.
        std::filesystem::remove_all(host);
        c.make();
        EXPECT_EQ(LoadLanguageModule(7, OwnTextModule()), c.loaded);
        EXPECT_EQ(std::u16string(LoadText(kTextError)), u"Error");
        LoadLanguageModule(9, OwnTextModule());
    }
    std::filesystem::remove_all(host);
}

TEST(ParseTextModule, GarbageLoadsWhatItCan) {
    std::string bytes = "[strings]\n1=ok\n\xff\xfe=\x80\n2=\xc3\n[dialog 99999999999]\ncaption=x\n";
    // The length is passed because the text contains a zero byte, at which a plain literal would
    // end. The line follows a dialog number too large for 32 bits, so it belongs to no section.
    bytes += std::string("3=with\0nul", 10);
    TextModule module = ParseTextModule(bytes);
    EXPECT_EQ(module.strings[1], u"ok");
    EXPECT_EQ(module.strings.count(2), 1u);
    EXPECT_TRUE(module.dialogs.empty());
    EXPECT_EQ(module.strings.count(3), 0u) << "inside a broken dialog section";
}

}  // namespace
}  // namespace ks
