// The listener of every unit binary (support/state_reset.h): what one test leaves behind in the
// process is put back before the next, and a message box that no test expected fails the test.
#include "support/state_reset.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <memory>

#include "data/language_module.h"
#include "platform/dialog_count.h"
#include "platform/message_box.h"
#include "platform/ui/qt_message_boxes.h"
#include "platform/ui/screen_scale.h"
#include "support/recording_message_boxes.h"

namespace ks {
namespace {

std::u16string SilentButtons(int) {
    return u"";
}

// Everything the listener puts back, left as a careless test would leave it.
void LeaveStateBehind() {
    ReleaseLanguageModule();
    OpenDialogCount() = 3;
    OpenRecordingDialogCount() = 2;
    SetScreenScale(3);
    SetMessageBoxButtonTexts(&SilentButtons);
    static StderrMessageBoxes quiet;
    SetCurrentMessageBoxes(&quiet);
    QCoreApplication::exit(0);  // no loop runs: the quit waits for the next one
}

// What a modal loop that is ended at once, as a dialog's answer ends it, returns.
int ModalLoopResult() {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&loop] { loop.exit(7); });
    return loop.exec();
}

QString OkButtonText() {
    std::unique_ptr<QDialog> box = MakeMessageBox(nullptr, u"text", u"caption", kMbOk);
    auto* ok = box->findChild<QAbstractButton*>(QString::number(kIdOk));
    return ok != nullptr ? ok->text() : QString();
}

void ExpectStateAsAtStart() {
    EXPECT_EQ(std::u16string(LoadText(115)), u"Error") << "the program's own English";
    EXPECT_EQ(OpenDialogCount(), 0);
    EXPECT_EQ(OpenRecordingDialogCount(), 0);
    EXPECT_EQ(ScreenScale(), 1);
    EXPECT_EQ(OkButtonText(), "OK");
    EXPECT_EQ(ModalLoopResult(), 7) << "a dialog waits for its answer";
    EXPECT_NONFATAL_FAILURE(ShowMessageBox(0, u"Disk full", u"Error", kMbOk),
                            "unexpected message box: Error: Disk full");
}

TEST(StateResetTest, PutsBackWhatATestLeftBehind) {
    LeaveStateBehind();
    test::ResetProcessState();
    ExpectStateAsAtStart();
}

// The pair runs in this order when the binary runs whole: the second sees the state the first
// left put back by the listener.
TEST(StateResetTest, AFirstTestLeavesStateBehind) {
    LeaveStateBehind();
}
TEST(StateResetTest, TheNextTestStartsAsTheBinaryStarted) {
    ExpectStateAsAtStart();
}

// Boxes a test expects are recorded; when it stops recording, unexpected boxes fail again.
TEST(StateResetTest, RecordedBoxesGiveWayToTheStrictOnes) {
    {
        test::RecordingMessageBoxes boxes;
        boxes.Expect();
        EXPECT_EQ(ShowMessageBox(0, u"Overwrite?", u"Question", kMbYesNo), kIdYes);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
    }
    EXPECT_NONFATAL_FAILURE(ShowMessageBox(0, u"Overwrite?", u"Question", kMbYesNo),
                            "unexpected message box");
}

}  // namespace
}  // namespace ks
