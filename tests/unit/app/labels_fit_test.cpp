// Every picture-button label of the menus, and the disclaimer's texts, in every language the
// program ships, whole inside its button on the 240 x 320 screen and on the 480 x 640 one.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_language.h"
#include "app/disclaimer.h"
#include "app/driver_aids_settings_dialog.h"
#include "app/general_settings_dialog.h"
#include "app/internet_settings_dialog.h"
#include "app/menus.h"
#include "data/language_module.h"
#include "data/string_table.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/ui/qt_message_boxes.h"
#include "platform/ui/screen_scale.h"
#include "platform/ui/touch_style.h"
#include "support/pic_button_fit.h"
#include "support/temp_device_root.h"
#include "ui/app_state.h"
#include "ui/pic_button.h"

namespace ks {
namespace {

using test::InEveryLanguageAndScale;
using test::Language;
using test::Misfits;

using LabelsFit = test::BuiltLanguagesTest;

// Both forms of the main menu are built for each language and scale, with a settings menu on top
// of each form. Labels that do not fit are gathered in one list instead of failing on the spot, so
// that a single run names them together.
TEST_F(LabelsFit, EveryMenuButtonInEveryLanguage) {
    std::vector<std::string> misfits;
    InEveryLanguageAndScale(
        test::LoadBuiltModule, [&](const Language&, int, const std::string& at) {
            for (std::intptr_t parameter : {kMenuFromStartUp, kMenuFromSecondCopy}) {
                MainMenu menu(parameter);
                // An ASSERT returns from this lambda and not from the test, so the report at the
                // end is still reached when a menu could not be built.
                ASSERT_TRUE(menu.Built());
                for (auto& m : Misfits(&menu, at + " main menu")) {
                    misfits.push_back(m);
                }
                SettingsMenu settings(&menu);
                for (auto& m : Misfits(&settings, at + " settings menu")) {
                    misfits.push_back(m);
                }
            }
        });
    test::ReportMisfits(misfits);
}

// Two things are checked for a text: that its label lies on the screen, and that the label is tall
// enough for the text. A label can pass the first and still lose its last lines.
TEST_F(LabelsFit, DisclaimerTextsStayOnTheScreen) {
    InEveryLanguageAndScale(ApplyLanguage, [](const Language&, int scale, const std::string& at) {
        SCOPED_TRACE(at);
        Disclaimer disclaimer;
        QWidget* client = disclaimer.findChild<QWidget*>("client");
        ASSERT_NE(client, nullptr);
        // The client area of the device screen below the title strip.
        const QRect screen(0, 0, kBaseScreenWidth * scale, kBaseScreenHeight * scale - Px(26));
        for (QLabel* label : client->findChildren<QLabel*>()) {
            const QRect place = label->geometry();
            EXPECT_TRUE(screen.contains(place))
                << label->objectName().toStdString() << " at " << place.x() << "," << place.y()
                << " " << place.width() << " x " << place.height();
            // A label that carries a picture has no text to wrap and is left out. For the others,
            // heightForWidth gives the height the wrapped text needs at the width the label really
            // has; if that is more than the label's height, the last line is cut.
            if (label->pixmap().isNull()) {
                EXPECT_LE(label->heightForWidth(place.width()), place.height())
                    << label->objectName().toStdString() << " cut at the bottom";
            }
        }
        auto* box = client->findChild<QCheckBox*>(QString::number(kAcceptCheckBox));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(screen.contains(box->geometry()))
            << box->geometry().y() << "+" << box->geometry().height() << " in " << screen.height();
        // The size hint's width is what the mark and the text need side by side. A box narrower
        // than that loses the end of its text even when its rectangle is on the screen.
        EXPECT_LE(box->sizeHint().width(), box->width()) << "the box's text cut";
    });
}

}  // namespace
}  // namespace ks

namespace ks {
namespace {

// The texts the program shows in message boxes, with their captions and buttons.
struct BoxText {
    // Number of the string, read with LoadText in the language under test.
    int text;
    // Number of the caption's string, read with LoadShortText. Many rows share one caption.
    int caption;
    // The set of buttons and the icon in one value; kMbButtonMask takes the buttons out of it
    // again.
    unsigned flags;
};
// The table is kept by hand: a text is measured only if it has a row here, so a new message box
// needs its own row with the caption and flags the program shows it with.
constexpr BoxText kBoxTexts[] = {
    {114, 115, kMbOk | kMbIconWarning},
    {145, 146, kMbOk | kMbIconInformation},
    {152, 153, kMbYesNo | kMbIconQuestion},
    {155, 146, kMbYesNo | kMbIconQuestion},
    {170, 183, kMbOk},
    {171, 115, kMbOk | kMbIconError},
    {172, 183, kMbOk | kMbIconError},
    {173, 115, kMbOk | kMbIconError},
    {174, 115, kMbOk | kMbIconError},
    {175, 115, kMbOk | kMbIconError},
    {176, 115, kMbOk | kMbIconError},
    {177, 115, kMbOk | kMbIconError},
    {178, 115, kMbOk | kMbIconError},
    {179, 115, kMbOk | kMbIconError},
    {180, 115, kMbOk | kMbIconError},
    {181, 115, kMbOk | kMbIconError},
    {182, 115, kMbOk | kMbIconError},
    {184, 183, kMbOk | kMbIconWarning},
    {185, 183, kMbOk | kMbIconWarning},
    {186, 115, kMbOk | kMbIconError},
    {189, 115, kMbOk | kMbIconError},
    {190, 115, kMbOk | kMbIconError},
    {192, 115, kMbOk | kMbIconError},
    {193, 115, kMbOk | kMbIconError},
    {204, 115, kMbOk | kMbIconWarning},
    {240, 115, kMbOk | kMbIconError},
    {241, 115, kMbOkCancel | kMbIconError},
};

// Each row of the table is built as a real box in each language and scale, then measured. As with
// the menus, misfits are collected with the language, scale and string number, so one long
// translation does not hide the next.
TEST_F(LabelsFit, EveryMessageBoxInEveryLanguage) {
    std::vector<std::string> misfits;
    InEveryLanguageAndScale(
        ApplyLanguage, [&](const Language& language, int scale, const std::string& where) {
            for (const BoxText& b : kBoxTexts) {
                const std::string at = where + " string " + std::to_string(b.text) + ": ";
                const std::u16string text(LoadText(b.text));
                const std::u16string caption(LoadShortText(b.caption));
                auto box = MakeMessageBox(nullptr, text, caption, b.flags);
                const QRect screen(0, 0, kBaseScreenWidth * scale, kBaseScreenHeight * scale);
                // A box exactly as large as the screen still passes; one pixel more in either
                // direction is a misfit.
                if (box->width() > screen.width() || box->height() > screen.height()) {
                    misfits.push_back(at + "box larger than the screen");
                }
                // The box must be shown before its children are measured: Qt settles a layout when
                // the window is shown, and the widths and heights read below would otherwise not
                // be the final ones.
                box->show();
                auto* label = box->findChild<QLabel*>("text");
                // A missing label counts as a misfit too, and testing for it first keeps the
                // measurement off a null pointer.
                if (label == nullptr || label->heightForWidth(label->width()) > label->height()) {
                    misfits.push_back(at + "text cut");
                }
                auto* title = box->findChild<QLabel*>("caption");
                // The title must hold the whole caption as loaded, so a shortened text fails even
                // if it fits. The width is then measured with the title's own font.
                if (title == nullptr || title->text() != QString::fromStdU16String(caption) ||
                    title->fontMetrics().horizontalAdvance(title->text()) > title->width()) {
                    misfits.push_back(at + "caption missing or cut");
                }
                for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
                    // A button can fail in two ways: its text needs more width than it got, or one
                    // of its sides is under Px(20), too small to hit even if the text fits.
                    if (button->sizeHint().width() > button->width() || button->height() < Px(20) ||
                        button->width() < Px(20)) {
                        misfits.push_back(at + "button " + button->text().toStdString() +
                                          " cut or too small for a finger");
                    }
                }
                // The mask drops the icon bits, so kMbYesNo | kMbIconQuestion compares equal to
                // kMbYesNo. Strings 152 and 155 are the rows that reach this check.
                if (language.id == kLanguageGerman && (b.flags & kMbButtonMask) == kMbYesNo) {
                    const QStringList buttons = [&] {
                        QStringList texts;
                        for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
                            texts << button->text();
                        }
                        return texts;
                    }();
                    // The lists are compared in order, so "Nein" before "Ja" fails as well as an
                    // English button does.
                    if (buttons != QStringList({"Ja", "Nein"})) {
                        misfits.push_back(
                            at + "buttons not in German: " + buttons.join(',').toStdString());
                    }
                }
            }
        });
    test::ReportMisfits(misfits);
}

// The marks of check boxes and radio buttons are a finger's size: a control sized by its template
// for the device's small mark grows to show the whole mark.
TEST_F(LabelsFit, CheckMarksShowWholeAndAreAFingersSize) {
    // The style goes in before a dialog is built, because the size hints and mark sizes checked
    // below are asked of the style.
    InstallTouchStyle();
    for (int scale : test::kScales) {
        // Declared ahead of the dialogs, the scale is set before they are built and, as locals are
        // destroyed in reverse order, outlives them.
        ScreenScaleScope fixed(scale);
        SCOPED_TRACE("x" + std::to_string(scale));
        GeneralSettingsDialog general(nullptr);
        InternetSettingsDialog internet(nullptr);
        DriverAidsSettingsDialog aids(nullptr);
        for (QDialog* dialog : {static_cast<QDialog*>(&general), static_cast<QDialog*>(&internet),
                                static_cast<QDialog*>(&aids)}) {
            dialog->show();
            for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
                // Other buttons have no mark, so the rule below does not apply to them.
                if (qobject_cast<QCheckBox*>(b) == nullptr &&
                    qobject_cast<QRadioButton*>(b) == nullptr) {
                    continue;
                }
                // The size hint includes the whole mark. A control lower than its hint would cut
                // the mark at the top or bottom.
                EXPECT_GE(b->height(), b->sizeHint().height()) << b->objectName().toStdString();
                // The least height of the mark grows with the screen: 20 pixels at scale 1, 40 at
                // scale 2.
                EXPECT_GE(b->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, b),
                          20 * scale);
            }
            dialog->hide();
        }
    }
}

}  // namespace
}  // namespace ks
