/*
 * Lets the driver walk through categories to an overlay type, using one fixed set of slot buttons
 * for all levels. browser_ keeps the current level; a tap changes it in OnCommand, and ShowLevel
 * then redraws the slots and the bottom row from it. The chosen type travels through PendingPoi's
 * typeIndex, while the dialog's result only says whether there is one.
 */
#include "record/ui/overlay_browser_dialog.h"

#include "data/overlay_files.h"
#include "platform/text.h"
#include "record/pending_poi.h"
#include "record/poi_type_choice.h"
#include "record/ui/poi_type_dialog.h"
#include "ui/pic_button.h"

namespace ks {
namespace {

const TypeCategory* FindCategory(const ItemList<TypeCategory>* categories, std::int32_t id) {
    for (int i = 0; i < ItemListCount(categories); ++i) {
        if (ItemListAt(categories, i)->ID == id) {
            return ItemListAt(categories, i);
        }
    }
    return nullptr;
}

}  // namespace

OverlayBrowserDialog::OverlayBrowserDialog(const ItemList<TypeCategory>* categories,
                                           const ItemList<OverlayType>* types)
    : RecordingDialog(kOverlayBrowserTemplate, kTextPoiType),
      categories_(categories),
      types_(types),
      browser_(categories, types) {
    for (int id : kBrowserSlotIds) {
        MakeButton(id);
    }
    MakeButton(kBrowserExitButton);
    MakeButton(kBrowserMoreButton);
}

void OverlayBrowserDialog::Initialise() {
    const QRect area = ButtonArea(Client()->size());
    for (int i = 0; i < kBrowserSlots; ++i) {
        if (PicButton* b = Button(kBrowserSlotIds[i])) {
            b->setGeometry(GridCell(area, 1, kBrowserSlots, i));
        }
    }
    // Set once here, since ShowLevel changes the look of the exit button but not of this one.
    SetIconButton(kBrowserMoreButton, kIconMore, kTextMore, kPicLayoutRight, kSquareCorners,
                  kPaleBlue, kWithTopLine);
    ShowLevel();
}

void OverlayBrowserDialog::ShowSlot(int i) {
    const int id = kBrowserSlotIds[i];
    const BrowserSlot& slot = browser_.Slot(i);
    const ColourRef window = SysColour(kColorWindow);
    if (slot.kind == kSlotCategory) {
        const TypeCategory* c = FindCategory(categories_, slot.value);
        // A category slot carries an ID, which has to be searched for; when no category has it,
        // the button gets an empty name.
        const std::u16string name(c != nullptr ? FieldView(c->Name) : std::u16string_view());
        SetPicButton(this, id, PicImage::Resource(kCategoryBitmap), kPicBitmap, kPicFromResource,
                     name.c_str(), kPicLayoutBeside, kButtonCorner, window, kNoTopLine);
    } else if (slot.kind == kSlotType) {
        // A type slot carries an index into types_, not an ID. It fits because browser_ was built
        // from the same list.
        const OverlayType& t = *ItemListAt(types_, slot.value);
        const std::u16string name(FieldView(t.Name));
        const std::u16string image =
            JoinPath(OwnFilesFolder(), OverlayImageName(FieldView(t.Name), t.ID));
        SetPicButton(this, id, PicImage::File(image), kPicBitmap, kPicFromFile, name.c_str(),
                     kPicLayoutBeside, kButtonCorner, window, kNoTopLine);
    } else {
        // The buttons are reused from level to level, so an unused slot is set to no image and no
        // text; otherwise it would go on showing the previous level's entry.
        SetPicButton(this, id, PicImage{}, kPicNoImage, kPicFromResource, nullptr, kPicLayoutBeside,
                     kButtonCorner, window, kNoTopLine);
    }
}

void OverlayBrowserDialog::ShowLevel() {
    for (int i = 0; i < kBrowserSlots; ++i) {
        ShowSlot(i);
    }
    if (browser_.AtRoot()) {
        SetIconButton(kBrowserExitButton, kIconExit, kTextExit, kPicLayoutLeft, kSquareCorners,
                      kPaleBlue, kWithTopLine);
    } else {
        SetIconButton(kBrowserExitButton, kIconBack, kTextBack, kPicLayoutLeft, kSquareCorners,
                      kPaleBlue, kWithTopLine);
    }
    LayOutBottomRow(kBrowserExitButton, kBrowserMoreButton, browser_.Overflow());
    // Each level shown gives the driver the full waiting time again.
    RestartTimer();
}

void OverlayBrowserDialog::OnCommand(int id, int code) {
    if (code != 0) {
        return;
    }
    if (id == kIdOkCommand) {
        // Index 0 is a valid type, so only a negative index means none. A type already pending
        // still counts as the answer when the dialog is closed without a new tap on a slot.
        Finish(PendingPoi().typeIndex >= 0 ? kChoiceOtherOverlay : kChoiceNone);
        return;
    }
    if (id == kBrowserExitButton) {
        // Back() returning false means there was no level to return to, so the same button then
        // leaves the dialog.
        if (browser_.Back()) {
            ShowLevel();
        } else {
            Finish(PendingPoi().typeIndex >= 0 ? kChoiceOtherOverlay : kChoiceNone);
        }
        return;
    }
    if (id == kBrowserMoreButton) {
        browser_.More();
        ShowLevel();
        return;
    }
    for (int i = 0; i < kBrowserSlots; ++i) {
        if (kBrowserSlotIds[i] != id) {
            continue;
        }
        // Taken before Open, which may change the level. Open gives a type index of 0 or more for
        // a type; a negative result with a new depth means another level was entered, and with the
        // same depth nothing is redrawn and the dialog stays as it is.
        const int depth = browser_.Depth();
        const int chosen = browser_.Open(i);
        if (chosen >= 0) {
            PendingPoi().typeIndex = chosen;
            Finish(kChoiceOtherOverlay);
        } else if (browser_.Depth() != depth) {
            ShowLevel();
        }
        return;
    }
}

}  // namespace ks
