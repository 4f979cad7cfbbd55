/*
 * One page class for the first, speed and last warnings; slot_ picks the entry of the record's
 * warning arrays that it edits. The template decides the control at the top: a speed limit combo
 * on the speed page, a "give warning" box on the others. Later code tells the two apart by which
 * of those pointers is null. The constructor loads the controls from EditedType, OnActivate works
 * out afresh which are enabled, and Confirm writes them back.
 */
#include "data/ui/warning_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "data/language_module.h"
#include "data/settings.h"
#include "data/string_table.h"
#include "data/text_ids.h"
#include "data/ui/overlay_settings_controls.h"
#include "data/ui/overlay_settings_state.h"
#include "platform/text.h"

namespace ks {
namespace {

constexpr int kLeadFirst = 5;
constexpr int kLeadLast = 60;
constexpr int kLeadStep = 5;
constexpr int kLimitFirst = 10;
constexpr int kLimitLast = 140;
constexpr int kLimitStep = 10;

}  // namespace

WarningPage::WarningPage(QWidget* parent, int templateId, int slot)
    : PropertyPage(parent, templateId), slot_(slot) {
    const bool speeding = templateId == kSpeedWarningPageTemplate;
    // y is the top of the part both forms share, in dialog units: 50 on the speed page, 28 on the
    // others. On the speed page the sound field thus lies at 98.
    int y = 8;
    if (speeding) {
        speedLimitLabel_ = MakeLabel(this, kSpeedLimitLabel, 4, y, 172, 20);
        speedLimit_ = MakeCombo(this, kSpeedLimitCombo, 4, y + 22, 68);
        MakeLabel(this, kSpeedUnitText, 76, y + 22, 60, 12);
        y += 42;
    } else {
        give_ = MakeCheckBox(this, kGiveWarningCheckBox, 4, y, 172, 12);
        y += 20;
    }
    MakeLabel(this, dialog_item::kLeadTimeLabel, 4, y, 172, 12);
    leadTime_ = MakeCombo(this, kLeadTimeCombo, 4, y + 14, 36);
    MakeLabel(this, dialog_item::kBeforePoiLabel, 44, y + 14, 132, 12);
    MakeLabel(this, dialog_item::kSoundLabel, 4, y + 34, 172, 12);
    // One less than the array size leaves room for the closing zero when the path is copied.
    sound_ = MakeEdit(this, kSoundField, 4, y + 48, 150, kSoundPathChars - 1);
    soundButton_ = MakeButton(this, kSoundButton, 156, y + 48, 20, 12);
    // Comes after the last control is made and before the unit label gets its text, so that the
    // template's text cannot replace km/h or mph.
    TakeTexts();

    const OverlayType& edited = EditedType();
    ComboAddNumbers(leadTime_, kLeadFirst, kLeadLast, kLeadStep);
    ComboSelectValue(leadTime_, edited.TimeWarning[slot_]);
    sound_->setText(
        QString::fromStdU16String(std::u16string(FieldView(edited.SoundWarning[slot_]))));
    if (give_ != nullptr) {
        give_->setChecked(edited.GiveWarning[slot_] != 0);
        // setChecked emits no clicked signal, so the rule is applied by hand the first time.
        ApplyGiveRule();
        connect(give_, &QCheckBox::clicked, this, [this] { ApplyGiveRule(); });
    }
    if (speedLimit_ != nullptr) {
        // "None" stores 0, which ApplySpeedLimitRule takes as no speed warning.
        ComboAddItem(speedLimit_, QString::fromUtf16(LoadText(kTextNone)), 0);
        ComboAddNumbers(speedLimit_, kLimitFirst, kLimitLast, kLimitStep);
        ComboSelectValue(speedLimit_, edited.SpeedLimit);
        ApplySpeedLimitRule();
        const Settings* settings = OverlaySettingsEnv().settings;
        const bool miles = settings != nullptr && settings->SpeedUnit == kSpeedUnitMph;
        findChild<QLabel*>(QString::number(kSpeedUnitText))
            ->setText(QString::fromUtf16(LoadText(miles ? kTextMph : kTextKmh)));
        // Connected only now, so that filling the combo does not run the rule for each change of
        // index.
        connect(speedLimit_, &QComboBox::currentIndexChanged, this,
                [this] { ApplySpeedLimitRule(); });
    }
    connect(soundButton_, &QPushButton::clicked, this, [this] { ChooseSound(sound_); });
}

void WarningPage::ApplyGiveRule() {
    EnablePageControls(this, give_, nullptr, give_->isChecked());
}

void WarningPage::ApplySpeedLimitRule() {
    // The combo and its label are left out, so the user can still choose a limit after "none" has
    // disabled the rest.
    EnablePageControls(this, speedLimit_, speedLimitLabel_, ComboSelectedValue(speedLimit_) > 0);
}

void WarningPage::OnActivate() {
    // Read at each activation, because the detection page may have changed it since this page was
    // built or last shown.
    if (EditedType().Detect == 0) {
        EnablePageControls(this, nullptr, nullptr, false);
        return;
    }
    // Enable everything first, then narrow down. The rules below skip their own control, so
    // without this the box or combo would stay disabled after detection was switched off and on
    // again.
    EnablePageControls(this, nullptr, nullptr, true);
    if (give_ != nullptr) {
        ApplyGiveRule();
    }
    if (speedLimit_ != nullptr) {
        if (EditedKind() == kEditedCategory) {
            // Speed limit and speeding sound belong to each overlay, never to a whole category.
            speedLimit_->setEnabled(false);
            sound_->setEnabled(false);
            soundButton_->setEnabled(false);
        } else {
            ApplySpeedLimitRule();
        }
    }
}

// Disabled controls are written back as well, so a switched-off warning keeps its lead time and
// sound. The control that this form of the page lacks is skipped, which leaves its field to the
// other pages.
void WarningPage::Confirm() {
    OverlayType& edited = EditedType();
    edited.TimeWarning[slot_] = ComboSelectedValue(leadTime_);
    CopyCut(edited.SoundWarning[slot_], sound_->text().toStdU16String());
    if (give_ != nullptr) {
        edited.GiveWarning[slot_] = give_->isChecked() ? 1 : 0;
    }
    if (speedLimit_ != nullptr) {
        edited.SpeedLimit = ComboSelectedValue(speedLimit_);
    }
}

}  // namespace ks
