/*
 * Checks how message-box flags become a Qt box and how its pressed button becomes the returned id.
 * Show blocks until the box is answered, so a timer started beforehand runs inside the box's own
 * event loop, reads what is displayed and clicks the case's button. The values it copied are
 * compared once Show has returned.
 */
#include "platform/ui/qt_message_boxes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace ks {
namespace {

TEST(QtMessageBoxesTest, FlagsChooseButtonsAndIconAndTheAnswerComesBack) {
    struct Case {
        const char* legend;
        unsigned flags;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton press;
        int answer;
    };
    // The error row gives no button flag and still expects OK, so OK is the default.
    const Case cases[] = {
        {"warning with OK", kMbOk | kMbIconWarning, QMessageBox::Warning, QMessageBox::Ok,
         QMessageBox::Ok, kIdOk},
        {"error", kMbIconError, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, kIdOk},
        {"question answered no", kMbYesNo | kMbIconQuestion, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::No, kIdNo},
        {"question answered yes", kMbYesNo | kMbIconQuestion, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, kIdYes},
        {"cancelled", kMbOkCancel, QMessageBox::NoIcon, QMessageBox::Ok | QMessageBox::Cancel,
         QMessageBox::Cancel, kIdCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        QString text, caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        int tries = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                // At 5 ms a tick, 3000 tries wait about 15 seconds for the box to appear.
                if (++tries > 3000) {
                    timer.stop();
                    ADD_FAILURE() << "no message box";
                }
                return;
            }
            // Stopped before the click, so no later tick can act on a box that is already
            // answered.
            timer.stop();
            text = box->text();
            caption = box->windowTitle();
            icon = box->icon();
            buttons = box->standardButtons();
            box->button(c.press)->click();
        });
        // Must be running before Show is called, since nothing after that call runs until the box
        // closes.
        timer.start(5);
        QtMessageBoxes boxes;
        EXPECT_EQ(boxes.Show(0, u"Something happened", u"Kerbsentry", c.flags), c.answer);
        EXPECT_EQ(text, "Something happened");
        EXPECT_EQ(caption, "Kerbsentry");
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(buttons, c.buttons);
    }
}

}  // namespace
}  // namespace ks
