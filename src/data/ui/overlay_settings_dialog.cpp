/*
 * Shows the overlays as a tree and edits one of them, or all those below a category, through the
 * property sheet. An edit goes through the shared EditedType: it is filled here, changed by the
 * sheet, and copied into the catalogue in memory only after the sheet was confirmed.
 * CatalogueChanged collects the fact that something was confirmed, and closing the dialog then
 * saves and rebuilds once, however many sheets were opened. The param of a tree item holds both
 * its kind and its index into the list of types or categories.
 */
#include "data/ui/overlay_settings_dialog.h"

#include <QPushButton>

#include "data/language_module.h"
#include "data/overlay_tree.h"
#include "data/settings.h"
#include "data/store_failures.h"
#include "data/string_table.h"
#include "data/text_ids.h"
#include "data/ui/overlay_property_sheet.h"
#include "data/ui/overlay_settings_controls.h"
#include "data/ui/overlay_settings_state.h"
#include "data/ui/overlay_tree_view.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/window_system.h"

namespace ks {
namespace {

constexpr int kWidthDlu = 180;
constexpr int kHeightDlu = 180;
constexpr int kItemTextChars = 50;

unsigned PageShellFlags() {
    // The callback may be unset, which counts as not reopened.
    const auto& reopened = OverlaySettingsEnv().reopenedMenu;
    return reopened && reopened()
               ? kShidifDoneButton | kShidifSipDown | kShidifFullScreenNoMenuBar
               : kShidifDoneButton | kShidifSizeDialogFullScreen | kShidifSipDown;
}

// Null while the environment has no settings.
ItemList<OverlayType>* Types() {
    Settings* settings = OverlaySettingsEnv().settings;
    return settings != nullptr ? settings->Types : nullptr;
}

ItemList<TypeCategory>* Categories() {
    Settings* settings = OverlaySettingsEnv().settings;
    return settings != nullptr ? settings->TypeCategories : nullptr;
}

int Ask(QWidget* owner, int text, int caption, unsigned flags) {
    const std::u16string body(LoadText(text));
    return ShowMessageBox(static_cast<WindowHandle>(owner->winId()), body, LoadShortText(caption),
                          flags);
}

}  // namespace

OverlaySettingsDialog::OverlaySettingsDialog(QWidget* parent)
    : DeviceDialog(parent, kOverlaySettingsTemplate,
                   TemplateCaption(kOverlaySettingsTemplate, u"Overlay settings"), kWidthDlu,
                   kHeightDlu) {
    // The flag is shared and outlives the dialog, so one left set by an earlier visit would cause
    // a save without a change.
    CatalogueChanged() = false;
    ShInitDialog(PageShellFlags());
    QWidget* client = Client();
    MakeLabel(client, dialog_item::kIntro, 4, 4, 172, 20);
    tree_ = new OverlayTreeView(client);
    tree_->setObjectName(QString::number(kOverlaySettingsTree));
    tree_->setGeometry(DialogUnitsToPixels(4, 26, 172, 130));
    QPushButton* properties = MakeButton(client, kPropertiesButton, 4, 160, 70, 14);
    // The button and a double tap on an item send the same command, so both end in Properties.
    connect(properties, &QPushButton::clicked, this, [this] { SendCommand(kPropertiesButton); });
    connect(tree_, &OverlayTreeView::itemDoubleTapped, this,
            [this](int) { SendCommand(kPropertiesButton); });
    // Filled once the dialog is up, so that it shows at once even with a long catalogue.
    PostPrivateMessage(this, kFillTreeMessage);
}

void OverlaySettingsDialog::OnMessage(const PrivateMessageEvent& message) {
    if (message.message == kFillTreeMessage) {
        FillTree();
    }
}

void OverlaySettingsDialog::FillTree() {
    WindowSystem& windows = CurrentWindowSystem();
    const CursorShape before = windows.SetCursor(CursorShape::kWait);
    // Images come before the items, because loading them sets the ImageIndex of each type the tree
    // is filled from.
    LoadTreeImages(tree_, Types());
    FillOverlayTree(tree_, Categories(), Types(), kWithNotSynchronized);
    // Check boxes mark what the synchronisation downloads; they have no say here.
    for (OverlayTreeItem& item : tree_->Model().items) {
        item.stateImage = kNoCheckBox;
    }
    // The loop above changed the model behind the widget's back; this brings the widget into line.
    tree_->Rebuild();
    windows.SetCursor(before);
}

void OverlaySettingsDialog::OnCommand(int id, int code) {
    if (id == kPropertiesButton && code == 0) {
        Properties();
    } else if (id == kIdOkCommand) {
        if (CatalogueChanged()) {
            // The changes stay in use for this run; the driver must know they will not last.
            Settings* settings = OverlaySettingsEnv().settings;
            if (settings != nullptr && SaveCatalogue(*settings) != kRegOk) {
                static_cast<void>(Ask(this, kTextNotStored, kTextError, kMbOk | kMbIconError));
            }
            // Runs even when saving failed, since the changed catalogue is in use for this run
            // either way.
            if (OverlaySettingsEnv().rebuildPoiSet) {
                OverlaySettingsEnv().rebuildPoiSet();
            }
        }
        FreeTreeImages(tree_);
        EndDialog(kIdOkCommand);
    }
}

void OverlaySettingsDialog::Properties() {
    const OverlayTree& model = tree_->Model();
    const int item = model.selected;
    // Nothing is selected, or the selection does not point into the model's items.
    if (item == kNoTreeItem || item >= static_cast<int>(model.items.size())) {
        Ask(this, kTextSelectOverlayFirst, kTextError, kMbOk | kMbIconWarning);
        return;
    }
    const std::u16string text = model.items[item].text.substr(0, kItemTextChars);
    const std::uint32_t param = model.items[item].param;
    // Must be set before the sheet opens: the warning pages read it to lock the speed controls for
    // a category. The cast relies on the tree's kinds having the same numbers as the kEdited
    // constants.
    EditedKind() = static_cast<int>(TreeParamKind(param));
    if (EditedKind() == kEditedOverlay) {
        EditOverlay(TreeParamIndex(param));
    } else if (EditedKind() == kEditedCategory) {
        EditCategory(item, TreeParamIndex(param), text);
    }
}

void OverlaySettingsDialog::EditOverlay(std::uint32_t index) {
    OverlayType* type = ItemListAt(Types(), static_cast<int>(index));
    if (type == nullptr) {
        return;
    }
    // The sheet works on a copy, so the overlay in the catalogue stays untouched until OK.
    EditedType() = *type;
    if (OverlayPropertySheet(this, FieldView(type->Name)) == 1) {
        *type = EditedType();
        CatalogueChanged() = true;
    }
}

void OverlaySettingsDialog::EditCategory(int item, std::uint32_t index,
                                         const std::u16string& text) {
    // A category has no warning settings of its own to show, so its sheet starts from a reset
    // record and not from those of one of its overlays.
    EditedType() = OverlayType{};
    ResetOverlayType(EditedType(), kResetAllSettings);
    ItemList<OverlayType>* types = Types();
    if (index == kNotSynchronizedIndex) {
        // The group has no category record: the local overlays in it decide.
        for (int j = 0; j < ItemListCount(types); ++j) {
            const OverlayType* type = ItemListAt(types, j);
            if (type->CategoryID < 0 && type->InUse != 0 && type->SectionCamera != 0) {
                // One such overlay is enough to give the sheet its section page.
                EditedType().SectionCamera = 1;
            }
        }
    } else {
        const TypeCategory* category = ItemListAt(Categories(), static_cast<int>(index));
        if (category == nullptr) {
            return;
        }
        for (int j = 0; j < ItemListCount(types); ++j) {
            const OverlayType* type = ItemListAt(types, j);
            // Overlays name their category by ID, while index is only its position in the category
            // list.
            if (type->CategoryID == category->ID && type->SectionCamera != 0) {
                EditedType().SectionCamera = 1;
            }
        }
    }
    if (OverlayPropertySheet(this, text) != 1) {
        return;
    }
    // Asked once more because a yes overwrites the settings of every overlay below the item,
    // including those in nested categories.
    if (Ask(this, kTextChangeWholeCategory, kTextChangeProperties, kMbYesNo | kMbIconQuestion) ==
        kIdYes) {
        CopyToOverlaysBelow(item);
    }
    CatalogueChanged() = true;
}

// Walks the tree depth first and writes the edited settings into each overlay found. The starting
// item itself is not written, only what lies below it. The recursion ends at items without
// children.
void OverlaySettingsDialog::CopyToOverlaysBelow(int item) {
    const OverlayTree& model = tree_->Model();
    for (int child : model.items[item].children) {
        const std::uint32_t param = model.items[child].param;
        if (TreeParamKind(param) == kTreeOverlayKind) {
            if (OverlayType* type = ItemListAt(Types(), static_cast<int>(TreeParamIndex(param)))) {
                // The speeding warning of each overlay is kept, in step with the warning page,
                // which does not let the user edit the speed limit and speeding sound for a
                // category.
                CopyWarningSettings(EditedType(), *type, kKeepSpeedingWarning);
            }
        }
        // Outside the kind test, so that a nested category is searched although it is no overlay
        // itself.
        CopyToOverlaysBelow(child);
    }
}

}  // namespace ks
