// The recording's dialogs as the program runs them: from the language module's templates,
// whose texts arrive after the dialog is built, and through the dialog runner.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "../record/record_poi_catalogue.h"
#include "data/language_module.h"
#include "platform/ui/dialog_runner.h"
#include "platform/ui/screen_scale.h"
#include "record/poi_type_choice.h"
#include "record/ui/confirm_dialog.h"
#include "record/ui/poi_type_dialog.h"
#include "record/ui/qt_recording_dialogs.h"
#include "support/temp_device_root.h"
#include "ui/pic_button.h"

namespace ks {
namespace {

PicButton* Button(QDialog& dialog, int id) {
    return dialog.findChild<PicButton*>(QString::number(id));
}

class LanguageDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetScreenScale(1);
        RegisterPicButtonClass();
        LoadLanguageModule(kLanguageEnglish, OwnTextModule());
    }
    void TearDown() override {
        UnregisterPicButtonClass();
        ReleaseLanguageModule();
        SetScreenScale(0);
    }
    test::TempDeviceRoot root_;
    test::RecordingCatalogue catalogue_;
    ScriptedDialogRunner runner_;
};

// The template names the only button "Ok"; a question must still read "Yes" and "No".
TEST_F(LanguageDialogsTest, TheQuestionKeepsYesOverTheTemplatesOk) {
    QtRecordingDialogs dialogs(catalogue_.Get());
    std::u16string yes, no, ok;
    runner_.Then([&](QDialog& d) {
        yes = Button(d, kConfirmYesButton)->Text();
        no = Button(d, kConfirmNoButton)->Text();
        static_cast<DeviceDialog&>(d).SendCommand(kConfirmYesButton);
    });
    runner_.Then([&](QDialog& d) {
        ok = Button(d, kConfirmYesButton)->Text();
        static_cast<ConfirmDialog&>(d).TimeOut();
    });
    ConfirmParams question;
    question.flags = kConfirmQuestion;
    EXPECT_EQ(dialogs.Confirm(question), kConfirmYes);
    ConfirmParams notice;
    notice.flags = kConfirmNotice;
    EXPECT_EQ(dialogs.Confirm(notice), kConfirmNo) << "the time-out";
    EXPECT_EQ(yes, u"Yes");
    EXPECT_EQ(no, u"No");
    EXPECT_EQ(ok, u"Ok");
    EXPECT_EQ(runner_.Shown(), (std::vector<QString>{"189", "189"}));
}

// A dialog that could not run must not pass its failure code off as the driver's answer.
TEST_F(LanguageDialogsTest, ADialogLeftUnansweredCountsAsNoChoice) {
    QtRecordingDialogs dialogs(catalogue_.Get());
    EXPECT_EQ(dialogs.ChoosePoiType(), kChoiceNone);
    EXPECT_EQ(dialogs.ChooseSpeedLimit(), 0);
    EXPECT_EQ(dialogs.BrowseOverlays(), kChoiceNone);
    EXPECT_EQ(dialogs.Confirm(ConfirmParams{}), kConfirmNo);
    EXPECT_EQ(runner_.Unscripted(), 4);

    runner_.Then([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "POI Type");
        static_cast<DeviceDialog&>(d).SendCommand(kBothCamerasButton);
    });
    EXPECT_EQ(dialogs.ChoosePoiType(), kChoiceSpeedCamera | kChoiceRedLight);
}

}  // namespace
}  // namespace ks
