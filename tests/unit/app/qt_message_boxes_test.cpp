/*
 * Drives the message boxes of QtMessageBoxes while Show blocks its caller. ShowAndInspect starts a
 * timer and then calls Show; a timer tick finds the open box, and the test's callback reads labels
 * and buttons by object name and clicks one. The click ends Show, whose return value comes back as
 * the answer. Button words are global state set through SetMessageBoxButtonTexts, so a test that
 * changes them clears them again before it ends.
 */
#include "platform/ui/qt_message_boxes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <functional>

#include "app/app_language.h"
#include "data/language_module.h"
#include "data/settings.h"
#include "support/app_fixture.h"

namespace ks {
namespace {

// Runs inspect on the box Show opens, then lets it go.
int ShowAndInspect(std::u16string_view text, std::u16string_view caption, unsigned flags,
                   const std::function<void(QDialog&)>& inspect) {
    // Counts the ticks without a box. With a 5 ms period, 3000 of them give the box about 15
    // seconds to appear.
    int tries = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Another modal dialog, or none yet, means waiting for the next tick.
        if (box == nullptr || box->objectName() != "message box") {
            if (++tries > 3000) {
                timer.stop();
                ADD_FAILURE() << "no message box";
            }
            return;
        }
        // The timer stops before inspect runs, so a later tick cannot inspect the same box twice.
        timer.stop();
        inspect(*box);
    });
    // It must be running before Show is called, because the ticks are delivered by the event loop
    // that runs while the box is open.
    timer.start(5);
    QtMessageBoxes boxes;
    return boxes.Show(0, text, caption, flags);
}

QStringList ButtonsOf(QDialog& box) {
    QStringList names;
    // The object name is the answer number, so a Yes button gives "6=Yes". The list keeps the
    // order in which findChildren returns the buttons.
    for (QAbstractButton* b : box.findChildren<QAbstractButton*>()) {
        names << b->objectName() + "=" + b->text();
    }
    return names;
}

TEST(QtMessageBoxesTest, FlagsChooseButtonsAndIconAndTheAnswerComesBack) {
    struct Case {
        const char* legend;
        unsigned flags;
        bool icon;
        QStringList buttons;  // answer=text, in the row's order
        int press;
    };
    const Case cases[] = {
        {"warning with OK", kMbOk | kMbIconWarning, true, {"1=OK"}, kIdOk},
        {"error", kMbIconError, true, {"1=OK"}, kIdOk},
        {"question answered no", kMbYesNo | kMbIconQuestion, true, {"6=Yes", "7=No"}, kIdNo},
        {"question answered yes", kMbYesNo | kMbIconQuestion, true, {"6=Yes", "7=No"}, kIdYes},
        {"cancelled", kMbOkCancel, false, {"1=OK", "2=Cancel"}, kIdCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        QString text, caption;
        bool icon = false;
        QStringList buttons;
        const int answer =
            ShowAndInspect(u"Something happened", u"Kerbsentry", c.flags, [&](QDialog& box) {
                if (auto* l = box.findChild<QLabel*>("text")) {
                    text = l->text();
                }
                if (auto* l = box.findChild<QLabel*>("caption")) {
                    caption = l->text();
                }
                icon = box.findChild<QLabel*>("icon") != nullptr;
                buttons = ButtonsOf(box);
                // Clicking comes last: it closes the box, and the labels have to be read before
                // that.
                box.findChild<QAbstractButton*>(QString::number(c.press))->click();
            });
        EXPECT_EQ(answer, c.press);
        EXPECT_EQ(text, "Something happened");
        // No window manager draws captions: the box shows its own in its title strip.
        EXPECT_EQ(caption, "Kerbsentry");
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(buttons, c.buttons);
    }
}

TEST(QtMessageBoxesTest, ButtonsSpeakTheInstalledLanguage) {
    SetMessageBoxButtonTexts([](int answer) -> std::u16string {
        return answer == kIdYes ? u"Ja" : answer == kIdNo ? u"Nein" : u"";
    });
    QStringList buttons;
    ShowAndInspect(u"Wirklich?", u"Frage", kMbYesNo | kMbIconQuestion, [&](QDialog& box) {
        buttons = ButtonsOf(box);
        box.findChild<QAbstractButton*>(QString::number(kIdNo))->click();
    });
    // Cleared before the check, so that a failed expectation leaves no German words for later
    // tests.
    SetMessageBoxButtonTexts(nullptr);
    EXPECT_EQ(buttons, QStringList({"6=Ja", "7=Nein"}));
}

// The program's language gives every button of a box its word from the language module, OK too.
TEST(QtMessageBoxesTest, TheProgramsLanguageNamesEveryButton) {
    test::AppFixture files;
    files.PutProgramFile("Kerbsentry_IT.lng",
                         "[strings]\n129=Annulla\n156=S\xc3\xac\n157=No\n253=Va bene\n");
    // No button texts are set by hand here: the Italian words can reach the boxes only through
    // this call.
    ASSERT_EQ(ApplyLanguage(kLanguageItalian), 1);
    QStringList okCancel, yesNo;
    ShowAndInspect(u"Sicuro?", u"Errore", kMbOkCancel, [&](QDialog& box) {
        okCancel = ButtonsOf(box);
        box.findChild<QAbstractButton*>(QString::number(kIdOk))->click();
    });
    ShowAndInspect(u"Sicuro?", u"Errore", kMbYesNo, [&](QDialog& box) {
        yesNo = ButtonsOf(box);
        box.findChild<QAbstractButton*>(QString::number(kIdNo))->click();
    });
    SetMessageBoxButtonTexts(nullptr);
    ReleaseLanguageModule();
    EXPECT_EQ(okCancel, QStringList({"1=Va bene", "2=Annulla"}));
    EXPECT_EQ(yesNo, QStringList({QStringLiteral("6=S\u00ec"), "7=No"}));
}

}  // namespace
}  // namespace ks
