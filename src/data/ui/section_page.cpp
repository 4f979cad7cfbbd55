/*
 * Builds the section page's controls, fills them from the shared EditedType record and writes them
 * back to the same fields in Confirm. The repeat time and the sound live in the
 * kSectionWarningSlot entries of the arrays that the warning pages also use, while the timeout has
 * a field of its own.
 */
#include "data/ui/section_page.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "data/string_table.h"
#include "data/ui/overlay_settings_controls.h"
#include "data/ui/overlay_settings_state.h"
#include "data/ui/warning_page.h"
#include "platform/text.h"

namespace ks {

SectionPage::SectionPage(QWidget* parent) : PropertyPage(parent, kSectionPageTemplate) {
    MakeLabel(this, dialog_item::kRepeatLabel, 4, 8, 172, 20);
    repeat_ = MakeCombo(this, kRepeatCombo, 4, 30, 36);
    MakeLabel(this, dialog_item::kSecondsLabel, 44, 30, 60, 12);
    MakeLabel(this, dialog_item::kSoundLabel, 4, 48, 172, 20);
    // One less than kSoundPathChars leaves room for the closing zero.
    sound_ = MakeEdit(this, kSoundField, 4, 70, 150, kSoundPathChars - 1);
    QPushButton* soundButton = MakeButton(this, kSoundButton, 156, 70, 20, 12);
    MakeLabel(this, dialog_item::kTimeoutLabel, 4, 90, 172, 20);
    timeout_ = MakeCombo(this, kSectionTimeoutCombo, 4, 112, 36);
    MakeLabel(this, dialog_item::kMinutesLabel, 44, 112, 60, 12);
    TakeTexts();

    const OverlayType& edited = EditedType();
    // Offers 5, 10, 15 and so on up to 60 seconds.
    ComboAddNumbers(repeat_, 5, 60, 5);
    ComboSelectValue(repeat_, edited.TimeWarning[kSectionWarningSlot]);
    sound_->setText(QString::fromStdU16String(
        std::u16string(FieldView(edited.SoundWarning[kSectionWarningSlot]))));
    ComboAddNumbers(timeout_, {1, 2, 3, 4, 5, 10, 15, 20, 25, 30});
    ComboSelectValue(timeout_, edited.SectionTimeout);
    connect(soundButton, &QPushButton::clicked, this, [this] { ChooseSound(sound_); });
}

void SectionPage::Confirm() {
    OverlayType& edited = EditedType();
    // Stores the number an entry stands for, not its position in the list: the second entry gives
    // 10.
    edited.TimeWarning[kSectionWarningSlot] = ComboSelectedValue(repeat_);
    CopyCut(edited.SoundWarning[kSectionWarningSlot], sound_->text().toStdU16String());
    edited.SectionTimeout = ComboSelectedValue(timeout_);
}

}  // namespace ks
