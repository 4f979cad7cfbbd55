/*
 * Asks what kind of POI to record by means of four icon buttons in a grid, with an exit and a
 * "more" button below. One table ties each grid button to its icon, text and end code: the
 * constructor makes the buttons from it, Initialise() places them and OnCommand() looks up the
 * pressed one. A press of any of these buttons ends the dialog.
 */
#include "record/ui/poi_type_dialog.h"

#include "record/poi_type_choice.h"
#include "ui/pic_button.h"

namespace ks {
namespace {

struct Choice {
    int id;
    int icon;
    int text;
    int result;
};
// The order here is the order of the grid cells, and the four entries fill the two by two grid. A
// further choice needs a larger grid. The entry for both cameras joins the two camera bits, so a
// caller can test each bit by itself.
constexpr Choice kChoices[] = {
    {kSpeedCameraButton, 153, kTextSpeedCamera, kChoiceSpeedCamera},
    {kBothCamerasButton, 155, kTextBothCameras, kChoiceSpeedCamera | kChoiceRedLight},
    {kRedLightButton, 154, kTextRedLightCamera, kChoiceRedLight},
    {kRemovePoiButton, 173, kTextRemoveFalsePoi, kChoiceRemove},
};
constexpr int kGridColumns = 2;
constexpr int kGridRows = 2;

}  // namespace

PoiTypeDialog::PoiTypeDialog(const ItemList<TypeCategory>* categories)
    : RecordingDialog(kPoiTypeTemplate, kTextPoiType), more_(ItemListCount(categories) > 0) {
    for (const Choice& c : kChoices) {
        MakeButton(c.id);
    }
    MakeButton(kExitButton);
    MakeButton(kMoreButton);
}

void PoiTypeDialog::Initialise() {
    const QRect area = ButtonArea(Client()->size());
    for (int i = 0; i < static_cast<int>(std::size(kChoices)); ++i) {
        const Choice& c = kChoices[i];
        SetIconButton(c.id, c.icon, c.text, kPicLayoutCentre, kButtonCorner,
                      SysColour(kColorWindow), kNoTopLine);
        if (PicButton* b = Button(c.id)) {
            b->setGeometry(GridCell(area, kGridColumns, kGridRows, i));
        }
    }
    SetIconButton(kExitButton, kIconExit, kTextExit, kPicLayoutLeft, kSquareCorners, kPaleBlue,
                  kWithTopLine);
    SetIconButton(kMoreButton, kIconMore, kTextMore, kPicLayoutRight, kSquareCorners, kPaleBlue,
                  kWithTopLine);
    // Without the service's categories there is nothing more to choose from.
    LayOutBottomRow(kExitButton, kMoreButton, more_);
}

void PoiTypeDialog::OnCommand(int id, int code) {
    if (code != 0) {
        return;
    }
    if (id == kIdOkCommand || id == kExitButton) {
        // The Ok command counts as leaving without a choice, like the exit button.
        Finish(kChoiceNone);
        return;
    }
    if (id == kMoreButton) {
        Finish(kChoiceOtherOverlay);
        return;
    }
    for (const Choice& c : kChoices) {
        if (c.id == id) {
            Finish(c.result);
            return;
        }
    }
}

}  // namespace ks
