/*
 * Lets the driver choose the map country and the overlays, and runs a refresh or a synchronisation
 * in a progress dialog. The constructor lays out empty controls and posts a message; Fill answers
 * it from the event loop and loads the lists out of the settings. Choices go straight into the
 * settings and raise the shared CatalogueChanged() flag, which the OK command reads to decide
 * whether to save. A successful refresh replaces the lists, so the controls are emptied and filled
 * again through the same message.
 */
#include "sync/ui/synchronize_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <vector>

#include "data/catalogue.h"
#include "data/language_module.h"
#include "data/settings.h"
#include "data/store_failures.h"
#include "data/string_table.h"
#include "data/ui/overlay_tree_view.h"
#include "detect/poi_set.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/ui/dialog_runner.h"
#include "sync/service_protocol.h"
#include "sync/service_requests.h"
#include "sync/sync_work.h"
#include "sync/ui/proxy_auth_dialog.h"
#include "sync/ui/sync_progress_dialog.h"
#include "ui/language_dialog.h"

namespace ks {
namespace {

constexpr int kWidthDlu = 180;
// The whole client area of the screen below the title strip: the tree gets the room.
constexpr int kHeightDlu = 178;
constexpr int kTreeTopDlu = 52;

// Gives the English text, or an empty one for an unknown control. RunSynchronizeDialog applies the
// language module's texts after construction.
QString OwnText(int control) {
    const char16_t* text = EnglishDialogText(kSynchronizeTemplate, control);
    return QString::fromUtf16(text != nullptr ? text : u"");
}

QLabel* Label(QWidget* parent, int id, const QRect& place) {
    auto* label = new QLabel(OwnText(id), parent);
    label->setObjectName(QString::number(id));
    label->setGeometry(place);
    return label;
}

// Qt keeps override cursors on a stack, so each one set needs one restore; the destructor does it
// however the scope is left.
class WaitCursor {
  public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

SynchronizeDialog::SynchronizeDialog(QWidget* parent, Settings& settings, bool reopenedMenu,
                                     std::u16string versionText)
    : DeviceDialog(parent, kSynchronizeTemplate, OwnText(kDialogCaption).toStdU16String(),
                   kWidthDlu, kHeightDlu),
      settings_(settings),
      versionText_(std::move(versionText)) {
    // The flag is shared with the overlay settings, so a value left from there must not cause a
    // save here.
    CatalogueChanged() = false;
    ShInitDialog(reopenedMenu ? (kShidifDoneButton | kShidifSipDown | kShidifFullScreenNoMenuBar)
                              : (kShidifDoneButton | kShidifSizeDialogFullScreen | kShidifSipDown));
    QWidget* client = Client();
    // Two lines: the sentence is longer than the screen is wide in every language.
    Label(client, dialog_item::kMapLabel, DialogUnitsToPixels(4, 3, kWidthDlu - 8, 20))
        ->setWordWrap(true);
    countries_ = new QComboBox(client);
    countries_->setObjectName(QString::number(kSyncCountryList));
    countries_->setGeometry(DialogUnitsToPixels(4, 24, kWidthDlu - 8, 13));
    Label(client, dialog_item::kOverlaysLabel, DialogUnitsToPixels(4, 41, kWidthDlu - 8, 10));
    tree_ = new OverlayTreeView(client);
    tree_->setObjectName(QString::number(kSyncTree));
    // The tree is 178 - 52 - 22 = 104 units high and ends at 156; the buttons start at 178 - 18 =
    // 160, which leaves a gap of 4.
    tree_->setGeometry(
        DialogUnitsToPixels(4, kTreeTopDlu, kWidthDlu - 8, kHeightDlu - kTreeTopDlu - 22));
    // The click handler copies id, because it outlives this call. Placed at 4 and 92 with a width
    // of 84, the two buttons end at 88 and 176 of the 180 units.
    auto button = [&](int id, int x) {
        auto* b = new QPushButton(OwnText(id), client);
        b->setObjectName(QString::number(id));
        b->setGeometry(DialogUnitsToPixels(x, kHeightDlu - 18, 84, 14));
        connect(b, &QPushButton::clicked, this, [this, id] { SendCommand(id); });
        return b;
    };
    button(kSyncRefreshButton, 4);
    button(kSyncSynchronizeButton, 92)->setDefault(true);

    // activated is emitted for the driver's own choice and not for setCurrentIndex(), so selecting
    // the stored country in Fill does not count as a change.
    connect(countries_, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        settings_.MapCountryID = countries_->itemData(index).toInt();
        CatalogueChanged() = true;
    });
    // Posted, so that the tree has shown the box's new state first.
    connect(tree_, &OverlayTreeView::stateIconClicked, this,
            [this](int item) { PostPrivateMessage(this, kSyncToggleMessage, 0, item); });
    // Posted rather than called, so the lists are loaded after RunSynchronizeDialog has set the
    // texts and started the dialog.
    PostPrivateMessage(this, kSyncFillMessage);
}

// Adds to the country list without clearing it, so the list must be empty on entry: it is after
// construction, and Refresh empties it.
void SynchronizeDialog::Fill() {
    WaitCursor wait;
    // Kept here and put back at the end, so that filling the controls cannot pass for a change by
    // the driver.
    const bool changed = CatalogueChanged();
    for (int i = 0; i < ItemListCount(settings_.Countries); ++i) {
        const Country& country = *ItemListAt(settings_.Countries, i);
        countries_->addItem(QString::fromStdU16String(std::u16string(FieldView(country.Name))),
                            country.ID);
    }
    countries_->setCurrentIndex(countries_->findData(settings_.MapCountryID));
    LoadTreeImages(tree_, settings_.Types);
    // A catalogue stored before such types were refused may still hold service types that
    // would name the own overlay, a local one or a path: they are not offered.
    const std::vector<bool> refused = RefusedServiceTypes(settings_.Types, settings_.Types);
    // Positions of the types switched off just while the tree is built. If types 1 and 3 are
    // refused but 3 is not in use, the list holds 1 alone, so 3 is not switched on by the restore.
    std::vector<int> hidden;
    for (int i = 0; i < ItemListCount(settings_.Types); ++i) {
        OverlayType& type = *ItemListAt(settings_.Types, i);
        if (refused[static_cast<std::size_t>(i)] && type.CategoryID >= 0 && type.InUse != 0) {
            type.InUse = 0;
            hidden.push_back(i);
        }
    }
    FillOverlayTree(tree_, settings_.TypeCategories, settings_.Types, kWithoutNotSynchronized);
    // Restored as soon as the tree is built, so that hiding a type does not end up in the saved
    // catalogue.
    for (int i : hidden)
        ItemListAt(settings_.Types, i)->InUse = 1;
    UpdateCategoryChecks(tree_, kNoTreeItem, TreeRelation::kRoot);
    CatalogueChanged() = changed;
}

void SynchronizeDialog::OnMessage(const PrivateMessageEvent& message) {
    if (message.message == kSyncFillMessage) {
        Fill();
    } else if (message.message == kSyncToggleMessage) {
        const int item = static_cast<int>(message.lParam);
        // The message carries just the item, so the state is read from the tree now. A negative
        // result means there is no check to pass on, and the flag stays as it is.
        const int checked = GetTreeCheck(tree_, item);
        if (checked < 0)
            return;
        SetTreeCheck(tree_, item, checked, settings_.Types);
        SetTreeCheckDown(tree_, item, checked, settings_.Types);
        CatalogueChanged() = true;
    }
}

void SynchronizeDialog::Synchronize() {
    // A country the service no longer lists is not chosen either: the list shows none.
    if (settings_.MapCountryID < 1 || countries_->findData(settings_.MapCountryID) < 0) {
        ShowMessageBox(0, LoadText(kTextSelectCountry), LoadShortText(kTextSynchronization),
                       kMbOk | kMbIconWarning);
        return;
    }
    // A copy, so the work uses the country that was checked above.
    const std::int32_t country = settings_.MapCountryID;
    // Capturing by reference holds here because the modal run ends before these locals do.
    SyncProgressDialog progress(this, kTextSynchronizing, [&](SyncProgressDialog& dialog) {
        return SynchronizingWork(settings_, dialog, 0, country, tree_->Model(), versionText_);
    });
    // The progress dialog ends with the value its work returned, so this compares the service's
    // own result.
    if (RunModalDialog(progress) == kServiceOk)
        RebuildPoiSet();
}

void SynchronizeDialog::Refresh() {
    SyncProgressDialog progress(this, kTextRefreshing, [&](SyncProgressDialog& dialog) {
        return RefreshWork(settings_, dialog, 0, versionText_);
    });
    if (RunModalDialog(progress) != kServiceOk)
        return;
    // The POIs hold indices into the list of types just replaced.
    RebuildPoiSet();
    // Old entries go first, since Fill appends: without this every country still offered would be
    // listed twice.
    countries_->clear();
    ClearOverlayTree(tree_->Model());
    tree_->Rebuild();
    FreeTreeImages(tree_);
    SendPrivateMessage(this, kSyncFillMessage);
    CatalogueChanged() = true;
}

// Acts on commands with code 0. Ids without a case are ignored, and the dialog stays open.
void SynchronizeDialog::OnCommand(int id, int code) {
    if (code != 0)
        return;
    switch (id) {
        case kSyncSynchronizeButton:
            Synchronize();
            break;
        case kSyncRefreshButton:
            Refresh();
            break;
        // A failed save is reported but does not keep the dialog open: it ends with kIdOkCommand
        // either way.
        case kIdOkCommand:
            // The choices stay in use for this run; the driver must know they will not last.
            if (CatalogueChanged() && SaveCatalogue(settings_) != kRegOk)
                ShowMessageBox(0, LoadText(kTextNotStored), LoadShortText(kTextError),
                               kMbOk | kMbIconError);
            FreeTreeImages(tree_);
            EndDialog(kIdOkCommand);
            break;
        default:
            break;
    }
}

int RunSynchronizeDialog(QWidget* parent, Settings& settings, bool reopenedMenu,
                         const char16_t* versionText) {
    // Installed before the dialog runs, so the prompt is in place when a button starts work that
    // may meet a proxy.
    InstallProxyAuthDialog();
    SynchronizeDialog dialog(parent, settings, reopenedMenu,
                             versionText != nullptr ? versionText : u"");
    ApplyModuleTexts(dialog, kSynchronizeTemplate);
    return RunModalDialog(dialog);
}

}  // namespace ks
