/*
 * Builds the page from EditedType() and writes the user's choices back to it. The check box is
 * stored on every click, the angle only when Confirm runs.
 */
#include "data/ui/detection_page.h"

#include <QCheckBox>
#include <QComboBox>

#include "data/string_table.h"
#include "data/ui/overlay_settings_controls.h"
#include "data/ui/overlay_settings_state.h"

namespace ks {
namespace {

constexpr int kAngleFirst = 10;
constexpr int kAngleLast = 90;
constexpr int kAngleStep = 5;

}  // namespace

DetectionPage::DetectionPage(QWidget* parent) : PropertyPage(parent, kDetectionPageTemplate) {
    detect_ = MakeCheckBox(this, kDetectCheckBox, 4, 8, 172, 12);
    MakeLabel(this, dialog_item::kDetectionAngleLabel, 4, 26, 172, 12);
    angle_ = MakeCombo(this, kDetectionAngleCombo, 4, 40, 36);
    MakeLabel(this, dialog_item::kDegreesLabel, 44, 40, 100, 12);
    TakeTexts();

    detect_->setChecked(EditedType().Detect != 0);
    // setChecked does not emit clicked, and nothing is connected yet, so the controls that depend
    // on the box get their first enabled state by this direct call.
    OnDetectClicked();
    ComboAddNumbers(angle_, kAngleFirst, kAngleLast, kAngleStep);
    // The numbers have to be in the list before one of them can be selected.
    ComboSelectValue(angle_, EditedType().DetectionAngle);
    connect(detect_, &QCheckBox::clicked, this, [this] { OnDetectClicked(); });
}

void DetectionPage::OnDetectClicked() {
    // At once, so that the warning pages follow it when they are shown.
    EditedType().Detect = detect_->isChecked() ? 1 : 0;
    EnablePageControls(this, detect_, nullptr, detect_->isChecked());
}

void DetectionPage::Confirm() {
    EditedType().Detect = detect_->isChecked() ? 1 : 0;
    EditedType().DetectionAngle = ComboSelectedValue(angle_);
}

}  // namespace ks
