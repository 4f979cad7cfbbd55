#include "data/string_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "data/language_module.h"

namespace ks {
namespace {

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
        ASSERT_NE(text, nullptr) << row.legend;
        EXPECT_EQ(std::u16string(text), std::u16string(row.text)) << row.legend;
    }
}

TEST(EnglishStringTable, UnknownNumbersHaveNoText) {
    for (int id : {0, 2, 105, 118, 142, 147, 168, 169, 205, 9999, -1}) {
        EXPECT_EQ(EnglishText(id), nullptr) << id;
    }
}

TEST(EnglishStringTable, EveryEntryIsFoundByItsNumber) {
    for (const StringTableEntry& entry : EnglishStringTable()) {
        EXPECT_EQ(EnglishText(entry.id), entry.text) << entry.id;
    }
}

TEST(EnglishDialogTable, EveryEntryIsFoundByTemplateAndControl) {
    std::set<std::pair<int, int>> seen;
    for (const DialogTextEntry& entry : EnglishDialogTable()) {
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

}  // namespace
}  // namespace ks
