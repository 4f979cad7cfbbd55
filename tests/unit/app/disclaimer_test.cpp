/*
 * Checks the disclaimer at two levels: built directly, for its texts and its tick box, and run
 * through RunDisclaimer with a scripted user, for what Done does. Widgets are found by object
 * names, which are mostly the control numbers that the language module uses too. The running tests
 * compare three things: the dialog's result, the settings in memory and the settings loaded afresh
 * from storage.
 */
#include "app/disclaimer.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "data/language_module.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/ui/dialog_runner.h"
#include "support/app_fixture.h"
#include "support/recording_message_boxes.h"
#include "ui/app_state.h"

namespace ks {
namespace {

class DisclaimerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppSettings() = Settings{};
        LoadSettings(AppSettings());
        LoadLanguageModule(kLanguageEnglish, OwnTextModule());
    }
    void TearDown() override {
        ReleaseLanguageModule();
        CloseRegistry();
        AppSettings() = Settings{};
    }
    // Loads into a separate Settings, so it reports what was really saved and not what AppSettings
    // holds in memory.
    static int StoredDisclaimerRead() {
        Settings stored{};
        LoadSettings(stored);
        return stored.DisclaimerRead;
    }
    static QCheckBox* Accept(QDialog& d) { return d.findChild<QCheckBox*>("1029"); }
    static void PressDone(QDialog& d) {
        // Done goes by the name 1. A failed ASSERT leaves only this helper, not the test that
        // called it.
        auto* done = d.findChild<QPushButton*>("1");
        ASSERT_NE(done, nullptr) << "Done button of the title strip";
        done->click();
    }

    test::AppFixture files_;
};

TEST_F(DisclaimerTest, SpeaksTheLoadedLanguageAndItsTextTicksTheBox) {
    files_.PutProgramFile("Kerbsentry_D.lng",
                          "[dialog 136]\ncaption=Haftungsausschluss\n1029=Gelesen und akzeptiert\n"
                          "3025=HAFTUNGSAUSSCHLUSS\n");
    // SetUp has already loaded English; that module is released first, and the result 1 then
    // confirms that the German one was loaded from the file above.
    ReleaseLanguageModule();
    ASSERT_EQ(LoadLanguageModule(kLanguageGerman, OwnTextModule()), 1);
    Disclaimer d;
    EXPECT_EQ(d.windowTitle(), "Haftungsausschluss");
    EXPECT_EQ(d.findChild<QLabel*>("3025")->text(), "HAFTUNGSAUSSCHLUSS");
    auto* acceptText = d.findChild<QLabel*>("accept text");
    ASSERT_NE(acceptText, nullptr);
    EXPECT_EQ(acceptText->text(), "Gelesen und akzeptiert");
    // The words beside the box are a label of their own, so a tap on them must be passed on to the
    // box. sendEvent delivers directly, so the box can be checked right after the release.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(acceptText, &press);
    QCoreApplication::sendEvent(acceptText, &release);
    EXPECT_TRUE(Accept(d)->isChecked());
}

TEST_F(DisclaimerTest, ShowsItsTextsWithTheBoxUnchecked) {
    Disclaimer d;
    // The dialog counts as open from its construction; it is not shown anywhere in this test.
    EXPECT_EQ(OpenDialogCount(), 1);
    EXPECT_EQ(d.objectName(), "136");
    EXPECT_EQ(d.windowTitle(), "Disclaimer");
    EXPECT_EQ(d.ShellFlags(), 13u);
    ASSERT_NE(Accept(d), nullptr);
    EXPECT_FALSE(Accept(d)->isChecked());
    auto* acceptText = d.findChild<QLabel*>("accept text");
    ASSERT_NE(acceptText, nullptr);
    EXPECT_EQ(acceptText->text(), "I have read this and accept it");
    auto* title = d.findChild<QLabel*>("3025");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "DISCLAIMER");
    for (const char* paragraph : {"3026", "3027", "3028"}) {
        auto* label = d.findChild<QLabel*>(paragraph);
        ASSERT_NE(label, nullptr) << paragraph;
        EXPECT_FALSE(label->text().isEmpty());
    }
}

TEST_F(DisclaimerTest, DoneWithoutTheBoxKeepsItOpenAndAsks) {
    test::RecordingMessageBoxes boxes;
    ScriptedDialogRunner runner;
    // Allows the one reminder that Done brings up; without this the recorder would fail the test.
    boxes.Expect(1);
    runner.Then([](QDialog& d) {
        static_cast<DeviceDialog&>(d).SendCommand(2);  // anything but Done does nothing
        PressDone(d);
        EXPECT_TRUE(d.isVisible()) << "still open";
    });
    // The only step leaves the dialog open, so the run ends with kUnfinished and not with a result
    // of the dialog.
    EXPECT_EQ(RunDisclaimer(), ScriptedDialogRunner::kUnfinished);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text,
              u"Please confirm that you have read this disclaimer and that you accept it.");
    EXPECT_EQ(boxes.Boxes()[0].caption, u"Kerbsentry");
    EXPECT_EQ(boxes.Boxes()[0].flags, unsigned{kMbIconWarning});
    EXPECT_EQ(AppSettings().DisclaimerRead, 0);
    EXPECT_EQ(StoredDisclaimerRead(), 0);
    // The count has to fall back to 0 even though the dialog was left without being accepted.
    EXPECT_EQ(OpenDialogCount(), 0);
}

TEST_F(DisclaimerTest, AcceptingStoresItAtOnce) {
    ScriptedDialogRunner runner;
    runner.Then([](QDialog& d) {
        Accept(d)->setChecked(true);
        PressDone(d);
    });
    EXPECT_EQ(RunDisclaimer(), kIdOk);
    EXPECT_EQ(AppSettings().DisclaimerRead, 1);
    EXPECT_EQ(StoredDisclaimerRead(), 1) << "saved before the dialog ends";
}

// Settings stored by another program while the disclaimer was shown stay as they were.
TEST_F(DisclaimerTest, AcceptingStoresNothingElse) {
    // Goes to storage only, so AppSettings keeps its older interval and proxy. If accepting saved
    // the whole of AppSettings, those older values would overwrite 3000 and the imported proxy;
    // only DisclaimerRead may change.
    Settings imported = AppSettings();
    imported.DetectionInterval = 3000;
    CopyCut(imported.ProxyServer, u"imported.example.org");
    SaveSettings(imported);
    ScriptedDialogRunner runner;
    runner.Then([](QDialog& d) {
        Accept(d)->setChecked(true);
        PressDone(d);
    });
    EXPECT_EQ(RunDisclaimer(), kIdOk);
    Settings stored{};
    LoadSettings(stored);
    EXPECT_EQ(stored.DisclaimerRead, 1);
    EXPECT_EQ(stored.DetectionInterval, 3000);
    EXPECT_EQ(FieldView(stored.ProxyServer), u"imported.example.org");
}

}  // namespace
}  // namespace ks
