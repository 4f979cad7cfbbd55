/*
 * Turns a device message-box request into a QMessageBox and its answer back into a device command
 * id. The icon and button fields of flags are masked out and mapped separately. Show blocks in the
 * box's own event loop until the user answers.
 */
#include "platform/ui/qt_message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <string>

#include "platform/ui/dialog_font.h"
#include "platform/ui/screen_scale.h"

namespace ks {
namespace {

// Pixels on the 240 x 320 screen.
constexpr int kBoxButtonWidth = 50;
constexpr int kBoxButtonHeight = 22;

}  // namespace

int QtMessageBoxes::Show(WindowHandle owner, std::u16string_view text, std::u16string_view caption,
                         unsigned flags) {
    // QWidget::find knows only this process's widgets, so a zero or foreign handle gives a box
    // without a parent.
    QWidget* parent = owner != 0 ? QWidget::find(static_cast<WId>(owner)) : nullptr;
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("message box"));
    // Read at the dialogs' size on the device screen, with buttons a finger can hit.
    box.setFont(DialogFont());
    // Style sheet lengths are real pixels, so the base figures go through Px: at scale 2 a button
    // is at least 100 by 44.
    box.setStyleSheet(QStringLiteral("QPushButton { min-width: %1px; min-height: %2px; }")
                          .arg(Px(kBoxButtonWidth))
                          .arg(Px(kBoxButtonHeight)));
    box.setWindowTitle(QString::fromStdU16String(std::u16string(caption)));
    box.setText(QString::fromStdU16String(std::u16string(text)));
    switch (flags & kMbIconMask) {
        case kMbIconError:
            box.setIcon(QMessageBox::Critical);
            break;
        case kMbIconQuestion:
            box.setIcon(QMessageBox::Question);
            break;
        case kMbIconWarning:
            box.setIcon(QMessageBox::Warning);
            break;
        case kMbIconInformation:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            box.setIcon(QMessageBox::NoIcon);
            break;
    }
    // A button set not listed here gets a lone OK.
    switch (flags & kMbButtonMask) {
        case kMbOkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case kMbYesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        default:
            box.setStandardButtons(QMessageBox::Ok);
            break;
    }
    // The default covers OK, the only standard button left once the other three are ruled out.
    switch (box.exec()) {
        case QMessageBox::Cancel:
            return kIdCancel;
        case QMessageBox::Yes:
            return kIdYes;
        case QMessageBox::No:
            return kIdNo;
        default:
            return kIdOk;
    }
}

}  // namespace ks
