/*
 * Edits the position and overlay of one POI in the shared EditedEntry(), with EntryBeforeEdit()
 * keeping the starting values. The caller fills EditedEntry() first, and the constructor takes the
 * copy. The up-down controls set the position as an offset from that copy, while the overlay comes
 * from a nested choice dialog that writes into the same entry. Each change is shown in read-only
 * fields, and Ok stays disabled while the entry has no overlay in the catalogue. The caller
 * applies the result when the end code is 1.
 */
#include "record/ui/poi_properties_dialog.h"

#include <QLabel>

#include "data/catalogue.h"
#include "data/language_module.h"
#include "data/settings.h"
#include "data/string_table.h"
#include "platform/text.h"
#include "record/recorded_poi_edits.h"
#include "record/ui/dialog_texts.h"
#include "record/ui/overlay_choice_dialog.h"
#include "ui/popup_frame.h"

namespace ks {
namespace {

constexpr int kWidthDlu = 180;
constexpr int kHeightDlu = 80;
// Wide enough for "Breedtegraad" and "Breitengrad" with room to spare.
constexpr int kLabelDlu = 62;
constexpr int kFieldDlu = 72;
// Two arrows side by side, each a finger wide and high on the 480 x 640 screen.
constexpr int kStepsWidthDlu = 36;
// The three rows end above the command buttons: the last field starts at 4 + 2 * 18 = 40 and ends
// at 52, while the buttons start at 80 - 19 = 61.
constexpr int kStepsHeightDlu = 15;
constexpr int kRowDlu = 18;

QLabel* MakeLabel(QWidget* parent, int item, int row) {
    auto* label =
        new QLabel(QString::fromStdU16String(OwnDialogText(kPoiPropertiesTemplate, item)), parent);
    label->setObjectName(QString::number(item));
    label->setGeometry(DialogUnitsToPixels(4, 6 + row * kRowDlu, kLabelDlu, 10));
    return label;
}

QLineEdit* MakeField(QWidget* parent, int id, int row) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::number(id));
    // Read-only because the values change through the up-down controls and the overlay button,
    // never by typing.
    field->setReadOnly(true);
    field->setGeometry(DialogUnitsToPixels(4 + kLabelDlu, 4 + row * kRowDlu, kFieldDlu, 12));
    return field;
}

UpDownControl* MakeUpDown(QWidget* parent, int id, int row) {
    auto* upDown = new UpDownControl(parent);
    upDown->setObjectName(QString::number(id));
    // The controls start at 4 + 62 + 72 + 2 = 140 and end at 176, which leaves a margin of 4 in
    // the width of 180.
    upDown->setGeometry(DialogUnitsToPixels(4 + kLabelDlu + kFieldDlu + 2, 3 + row * kRowDlu,
                                            kStepsWidthDlu, kStepsHeightDlu));
    upDown->SetRange(-kMaxPositionSteps, kMaxPositionSteps);
    // Position 0 means where the POI was, so the range reaches equally far both ways.
    upDown->SetPosition(0);
    return upDown;
}

}  // namespace

PoiPropertiesDialog::PoiPropertiesDialog(QWidget* parent, Settings& settings)
    : DeviceDialog(parent, kPoiPropertiesTemplate,
                   OwnDialogText(kPoiPropertiesTemplate, kDialogCaption), kWidthDlu, kHeightDlu),
      settings_(settings) {
    // Taken before anything can change the entry, since both position handlers count from this
    // copy.
    EntryBeforeEdit() = EditedEntry();
    QWidget* client = Client();
    MakeLabel(client, dialog_item::kLongitudeLabel, 0);
    MakeLabel(client, dialog_item::kLatitudeLabel, 1);
    MakeLabel(client, dialog_item::kOverlayLabel, 2);
    longitude_ = MakeField(client, kLongitudeField, 0);
    latitude_ = MakeField(client, kLatitudeField, 1);
    overlay_ = MakeField(client, kOverlayField, 2);
    longitudeSteps_ = MakeUpDown(client, kLongitudeUpDown, 0);
    latitudeSteps_ = MakeUpDown(client, kLatitudeUpDown, 1);
    MakeCommandButton(
        this, kChooseOverlayButton,
        DialogUnitsToPixels(4 + kLabelDlu + kFieldDlu + 2, 4 + 2 * kRowDlu, kStepsWidthDlu, 12));
    ok_ = MakeCommandButton(this, kIdOkCommand, DialogUnitsToPixels(30, kHeightDlu - 19, 56, 14));
    ok_->setDefault(true);
    MakeCommandButton(this, kIdCancelCommand, DialogUnitsToPixels(94, kHeightDlu - 19, 56, 14));

    // The control reports its whole offset, not the last step, so it is added to the starting
    // value. From 488000, position 3 gives 488003 and then position 2 gives 488002; adding to the
    // edited value would give 488005. Position 0 restores the start exactly.
    connect(longitudeSteps_, &UpDownControl::positionChanged, this, [this](int p) {
        EditedEntry().longitude = EntryBeforeEdit().longitude + p;
        ShowPosition();
    });
    connect(latitudeSteps_, &UpDownControl::positionChanged, this, [this](int p) {
        EditedEntry().latitude = EntryBeforeEdit().latitude + p;
        ShowPosition();
    });
    ShowPosition();
    // ShowOverlay() switches Ok on or off, so it has to come after the button is made.
    ShowOverlay();
    AddPopupFrame(*this);
}

void PoiPropertiesDialog::ShowPosition() {
    longitude_->setText(QString::fromStdU16String(FormatLogCoordinate(EditedEntry().longitude)));
    latitude_->setText(QString::fromStdU16String(FormatLogCoordinate(EditedEntry().latitude)));
}

// An entry whose overlay has left the catalogue has nowhere to go until one is chosen: the
// field says so and Ok waits for the choice.
void PoiPropertiesDialog::ShowOverlay() {
    const OverlayType* type = ItemListAt(settings_.Types, EditedEntry().typeIndex);
    if (type == nullptr) {
        overlay_->clear();
        overlay_->setPlaceholderText(QString::fromStdU16String(
            ModuleDialogText(kPoiPropertiesTemplate, dialog_item::kNoOverlayHint)));
        ok_->setEnabled(false);
        return;
    }
    overlay_->setText(QString::fromStdU16String(std::u16string(FieldView(type->Name))));
    ok_->setEnabled(true);
}

void PoiPropertiesDialog::OnCommand(int id, int code) {
    if (code != 0) {
        return;
    }
    switch (id) {
        case kIdOkCommand:
            if (ok_->isEnabled()) {
                EndDialog(1);
            }
            break;
        case kIdCancelCommand:
            // The edits stay in EditedEntry(); it is the 0 that tells the caller not to apply
            // them.
            EndDialog(0);
            break;
        case kChooseOverlayButton:
            // The choice dialog has already put the new type into EditedEntry(), so showing it
            // again is enough, and this also enables Ok once the overlay is found.
            if (RunOverlayChoiceDialog(this, settings_) == 1) {
                ShowOverlay();
            }
            break;
        default:
            break;
    }
}

int RunPoiPropertiesDialog(QWidget* parent, Settings& settings) {
    PoiPropertiesDialog dialog(parent, settings);
    return RunWithModuleTexts(dialog, kPoiPropertiesTemplate);
}

}  // namespace ks
