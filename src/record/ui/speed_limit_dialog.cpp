#include "record/ui/speed_limit_dialog.h"

#include "record/recording_dialogs.h"
#include "ui/pic_button.h"

namespace ks {
namespace {

constexpr int kGridColumns = 3;
constexpr int kGridRows = 3;

}  // namespace

SpeedLimitDialog::SpeedLimitDialog() : RecordingDialog(kSpeedLimitTemplate, kTextPoiSpeedLimit) {
    for (const SpeedLimitSign& sign : kSpeedLimitSigns) {
        MakeButton(sign.id);
    }
    MakeButton(kSpeedLimitExitButton);
}

void SpeedLimitDialog::Initialise() {
    const QRect area = ButtonArea(Client()->size());
    int i = 0;
    for (const SpeedLimitSign& sign : kSpeedLimitSigns) {
        SetIconButton(sign.id, sign.icon, kNoButtonText, kPicLayoutCentre, kButtonCorner,
                      SysColour(kColorWindow), kNoTopLine);
        if (PicButton* b = Button(sign.id)) {
            // The cell index advances just when the button exists, so a sign without one leaves no
            // gap.
            b->setGeometry(GridCell(area, kGridColumns, kGridRows, i++));
        }
    }
    SetIconButton(kSpeedLimitExitButton, kIconExit, kTextExit, kPicLayoutLeft, kSquareCorners,
                  kPaleBlue, kWithTopLine);
    LayOutBottomRow(kSpeedLimitExitButton, kNoButton, false);
}

void SpeedLimitDialog::OnCommand(int id, int code) {
    if (code != 0) {
        return;
    }
    // OK gives the same result as Exit: no limit chosen.
    if (id == kIdOkCommand || id == kSpeedLimitExitButton) {
        Finish(kNoSpeedLimit);
        return;
    }
    for (const SpeedLimitSign& sign : kSpeedLimitSigns) {
        if (sign.id == id) {
            Finish(sign.limit);
            return;
        }
    }
}

}  // namespace ks
