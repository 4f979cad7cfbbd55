// Every button of the recording dialogs in every language, whole inside its face on the 240 x 320
// screen and on the 480 x 640 one. Apart from the menus' test: both name an exit button.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../record/record_poi_catalogue.h"
#include "data/language_module.h"
#include "platform/ui/dialog_runner.h"
#include "platform/ui/screen_scale.h"
#include "record/recording_dialogs.h"
#include "record/ui/confirm_dialog.h"
#include "record/ui/overlay_browser_dialog.h"
#include "record/ui/poi_type_dialog.h"
#include "record/ui/speed_limit_dialog.h"
#include "support/pic_button_fit.h"
#include "support/temp_device_root.h"
#include "ui/language_dialog.h"
#include "ui/pic_button.h"

namespace ks {
namespace {

using test::Language;
using test::Misfits;

using RecordingLabelsFit = test::BuiltLanguagesTest;

// The recording dialogs as the program runs them, with the module's texts put on after they
// are built: every button of each, the browser at its root with the catalogue's categories.
TEST_F(RecordingLabelsFit, EveryRecordingButtonInEveryLanguage) {
    test::RecordingCatalogue catalogue;
    catalogue.AddCategory(1, u"Fixed cameras");
    catalogue.AddCategory(2, u"Average speed checks");
    catalogue.AddType({u"Speed camera 50", 101, 1, 1});
    const Settings& s = catalogue.Get();
    ConfirmParams question;
    question.flags = kConfirmQuestion;
    ConfirmParams notice;
    notice.flags = kConfirmNotice;
    struct Dialog {
        const char* name;
        int templateId;
        DialogFactory make;
    };
    const Dialog dialogs[] = {
        {"POI type", kPoiTypeTemplate,
         [&](QWidget*) { return std::make_unique<PoiTypeDialog>(s.TypeCategories); }},
        {"speed limit", kSpeedLimitTemplate,
         [](QWidget*) { return std::make_unique<SpeedLimitDialog>(); }},
        {"overlay browser", kOverlayBrowserTemplate,
         [&](QWidget*) {
             return std::make_unique<OverlayBrowserDialog>(s.TypeCategories, s.Types);
         }},
        {"question", kConfirmTemplate,
         [&](QWidget*) { return std::make_unique<ConfirmDialog>(question); }},
        {"notice", kConfirmTemplate,
         [&](QWidget*) { return std::make_unique<ConfirmDialog>(notice); }},
    };
    std::vector<std::string> misfits;
    test::InEveryLanguageAndScale(
        test::LoadBuiltModule, [&](const Language&, int, const std::string& where) {
            for (const Dialog& dialog : dialogs) {
                const std::string at = where + " " + dialog.name;
                int buttons = 0;
                ScriptedDialogRunner runner;
                runner.Then([&](QDialog& d) {
                    buttons = static_cast<int>(d.findChildren<PicButton*>().size());
                    for (auto& m : Misfits(&d, at)) {
                        misfits.push_back(m);
                    }
                });
                LanguageDialog(dialog.templateId, nullptr, dialog.make);
                EXPECT_EQ(runner.Pending(), 0) << at;
                EXPECT_GT(buttons, 1) << at << ": no buttons to measure";
            }
        });
    test::ReportMisfits(misfits);
}

}  // namespace
}  // namespace ks
