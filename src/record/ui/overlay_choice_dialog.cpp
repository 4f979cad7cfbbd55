/*
 * Builds a dialog around the overlay tree and writes the chosen overlay into the shared
 * EditedEntry(), which the caller must have filled before the dialog is made. The constructor
 * fills the tree and selects the entry's present overlay. After that each change of selection
 * decides whether Ok is enabled. Ok stores the overlay and ends with 1; Cancel ends with 0 and
 * leaves the entry as it was.
 */
#include "record/ui/overlay_choice_dialog.h"

#include <QLabel>

#include "data/language_module.h"
#include "data/overlay_tree.h"
#include "data/settings.h"
#include "data/string_table.h"
#include "data/ui/overlay_tree_view.h"
#include "record/recorded_poi_edits.h"
#include "record/ui/dialog_texts.h"

namespace ks {
namespace {

constexpr int kWidthDlu = 180;
constexpr int kHeightDlu = 150;

}  // namespace

OverlayChoiceDialog::OverlayChoiceDialog(QWidget* parent, Settings& settings)
    : DeviceDialog(parent, kOverlayChoiceTemplate,
                   OwnDialogText(kOverlayChoiceTemplate, kDialogCaption), kWidthDlu, kHeightDlu),
      settings_(settings) {
    CountAsRecordingDialog();
    QWidget* client = Client();
    auto* intro = new QLabel(
        QString::fromStdU16String(OwnDialogText(kOverlayChoiceTemplate, dialog_item::kIntro)),
        client);
    intro->setObjectName(QString::number(dialog_item::kIntro));
    intro->setGeometry(DialogUnitsToPixels(4, 3, kWidthDlu - 8, 10));

    tree_ = new OverlayTreeView(client);
    tree_->setObjectName(QString::number(kOverlayTreeControl));
    tree_->setGeometry(DialogUnitsToPixels(4, 15, kWidthDlu - 8, kHeightDlu - 38));

    ok_ = MakeCommandButton(this, kIdOkCommand, DialogUnitsToPixels(30, kHeightDlu - 19, 56, 14));
    MakeCommandButton(this, kIdCancelCommand, DialogUnitsToPixels(94, kHeightDlu - 19, 56, 14));

    LoadTreeImages(tree_, settings_.Types);
    FillOverlayTree(tree_, settings_.TypeCategories, settings_.Types, kWithNotSynchronized);
    // Check boxes mark what the synchronisation downloads; choosing an overlay changes none.
    for (OverlayTreeItem& item : tree_->Model().items) {
        item.stateImage = kNoCheckBox;
    }
    // The loop above changed the model's items directly, so the view is rebuilt from them before
    // one is selected.
    tree_->Rebuild();
    // A negative typeIndex stands for an entry without a known overlay: no search is made and Ok
    // starts disabled.
    const int typeIndex = EditedEntry().typeIndex;
    const bool found = typeIndex >= 0 &&
                       SelectTreeItemByParam(tree_, OverlayTreeParam(kTreeOverlayKind, typeIndex),
                                             kNoTreeItem, TreeRelation::kRoot) != 0;
    ok_->setEnabled(found);
    // Connected after the first selection, which therefore does not reach OnSelectionChanged();
    // the line above sets Ok for it.
    connect(tree_, &OverlayTreeView::selectedItemChanged, this, [this] { OnSelectionChanged(); });
}

void OverlayChoiceDialog::OnSelectionChanged() {
    // The tree also holds items that are not overlays, and selecting one of those turns Ok off
    // again.
    ok_->setEnabled(TreeParamKind(GetSelectedTreeParam(tree_)) == kTreeOverlayKind);
}

void OverlayChoiceDialog::OnCommand(int id, int code) {
    if (code != 0) {
        return;
    }
    if (id == kIdOkCommand && ok_->isEnabled()) {
        const std::uint32_t param = GetSelectedTreeParam(tree_);
        const int index = static_cast<int>(TreeParamIndex(param));
        if (const OverlayType* type = ItemListAt(settings_.Types, index);
            type != nullptr && TreeParamKind(param) == kTreeOverlayKind) {
            // Index and ID are set together so that both name the same overlay.
            EditedEntry().typeIndex = index;
            EditedEntry().typeID = type->ID;
        }
        FreeTreeImages(tree_);
        EndDialog(1);
    } else if (id == kIdCancelCommand) {
        FreeTreeImages(tree_);
        EndDialog(0);
    }
}

int RunOverlayChoiceDialog(QWidget* parent, Settings& settings) {
    OverlayChoiceDialog dialog(parent, settings);
    return RunWithModuleTexts(dialog, kOverlayChoiceTemplate);
}

}  // namespace ks
