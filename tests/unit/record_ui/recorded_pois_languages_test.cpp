// The list of recorded POIs and a POI's properties in each language, at both screen scales:
// the module's texts on every control, and none cut. The labels beside the fields are the long
// ones ("Breedtegraad", "Breitengrad").
#include <gtest/gtest.h>

#include <QTreeWidget>
#include <memory>
#include <string>

#include "data/catalogue.h"
#include "data/language_module.h"
#include "data/recorded_poi_log.h"
#include "data/settings.h"
#include "platform/fake_window_system.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/ui/dialog_runner.h"
#include "platform/ui/screen_scale.h"
#include "record/ui/poi_properties_dialog.h"
#include "record/ui/recorded_pois_dialog.h"
#include "support/app_fixture.h"
#include "support/language_texts.h"
#include "support/one_type_catalogue.h"
#include "support/pic_button_fit.h"
#include "support/recording_message_boxes.h"
#include "support/test_files.h"
#include "ui/app_state.h"
#include "ui/language_dialog.h"
#include "ui/pic_button.h"

namespace ks {
namespace {

using test::kLanguages;
using test::kScales;
using test::Language;

// English has no module file in these tests: SetUp stores none for it, and its expected texts come
// from a default ExpectedTexts.
bool English(const Language& language) {
    return language.id == kLanguageEnglish;
}

// The module file as it is in the source tree, read apart from the program's text lookup.
std::string ModuleBytes(const Language& language) {
    return test::SourceLanguageModule(Utf16ToUtf8(LanguageModuleFileName(language.id)));
}

// Holds the state that every dialog here reads: the global settings, a fake file system with the
// language modules, fake windows and recorded message boxes. SetUp fills it and TearDown puts the
// globals back, so that nothing leaks into the next test.
class RecordedPoisLanguagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Settings& s = AppSettings();
        s = Settings{};
        LoadSettings(s);
        for (const Language& l : kLanguages) {
            if (!English(l)) {
                const std::string bytes = ModuleBytes(l);
                // ASSERT_FALSE returns from SetUp at the first empty module, and gtest then skips
                // the test body.
                ASSERT_FALSE(bytes.empty()) << l.name << ": else every language reads English";
                files_.PutProgramFile(Utf16ToUtf8(LanguageModuleFileName(l.id)), bytes);
            }
        }
        RegisterPicButtonClass();
        test::PutOneTypeCatalogue(s, u"Sections", u"Average speed", true);
    }
    void TearDown() override {
        UnregisterPicButtonClass();
        // The lists are destroyed while the settings still point to them; the reset below would
        // otherwise drop the pointers first.
        DestroyCatalogueLists(AppSettings());
        CloseRegistry();
        AppSettings() = Settings{};
    }

    test::AppFixture files_;
    FakeWindowSystem windows_;
    test::RecordingMessageBoxes boxes_;
};

TEST_F(RecordedPoisLanguagesTest, ListAndPropertiesInEveryLanguageUncut) {
    Settings& s = AppSettings();
    // An addition and a removal, so that the list's cells are measured too.
    CopyCut(s.MapFolder, u"\\Maps\\Here\\");
    files_.Root().Put(u"\\Maps\\Here\\Here.map", "map");
    ItemList<RecordedPoi>* log = ItemListCreate<RecordedPoi>(kRecordedPoiLogShape);
    for (std::int32_t action : {kRecordedPoiAdded, kRecordedPoiRemoved}) {
        RecordedPoi entry{};
        // The fields run year, month, weekday, day: Friday 31 December 2027, 23:59:58. Two digits
        // in nearly every part make a wide cell.
        entry.time = SystemTime{2027, 12, 5, 31, 23, 59, 58, 0};
        entry.action = action;
        entry.typeID = 7;
        entry.longitude = -17999999;
        entry.latitude = -8999999;
        ItemListAppend(log, entry);
    }
    // The log has to be on file before a dialog opens: the list in memory is destroyed next, so
    // the two rows expected below can only come from the file.
    ASSERT_EQ(WriteRecordedPois(FieldView(s.MapFolder), kRecordedPoiLogName, log), 1);
    ItemListDestroy(log);
    for (int scale : kScales) {
        ScreenScaleScope scaled(scale);
        for (const Language& language : kLanguages) {
            SCOPED_TRACE(std::string(language.name) + " at scale " + std::to_string(scale));
            // Parsed from the source module's own bytes, so a mistake in the program's text lookup
            // cannot hide in the expected texts as well.
            const test::ExpectedTexts expected = English(language)
                                                     ? test::ExpectedTexts()
                                                     : test::ExpectedTexts(ModuleBytes(language));
            ASSERT_EQ(LoadLanguageModule(language.id, OwnTextModule()), 1);
            ScriptedDialogRunner runner;
            for (int templateId : {kRecordedPoisTemplate, kPoiPropertiesTemplate}) {
                // templateId is captured by value because the step runs only after this loop has
                // ended. The rest is captured by reference and outlives the runner's use of it.
                runner.Then([&, templateId](QDialog& d) {
                    EXPECT_EQ(d.windowTitle(), expected.DialogItem(templateId, kDialogCaption));
                    if (templateId == kRecordedPoisTemplate) {
                        auto* list = d.findChild<QTreeWidget*>(QString::number(kRecordedPoiList));
                        // A failed ASSERT leaves only this lambda, so the text check of this
                        // dialog is skipped while the other dialog still runs.
                        ASSERT_NE(list, nullptr);
                        EXPECT_EQ(list->topLevelItemCount(), 2);
                    }
                    test::CheckDialogTexts(&d, templateId, expected);
                });
            }
            LanguageDialog(kRecordedPoisTemplate, nullptr,
                           [&](QWidget* parent) -> std::unique_ptr<QDialog> {
                               return std::make_unique<RecordedPoisDialog>(parent, s, false);
                           });
            RunPoiPropertiesDialog(nullptr, s);
            // Both queued steps must have been used up. A dialog that never opened would otherwise
            // leave its checks unrun and the test green.
            EXPECT_EQ(runner.Pending(), 0);
        }
    }
}

}  // namespace
}  // namespace ks
