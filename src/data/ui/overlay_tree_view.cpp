/*
 * Shows an OverlayTree model in a Qt tree widget. The two are linked by index: each widget item
 * stores its model index in a data role, and widgetItems_ leads from the index back to the widget
 * item. Rebuild is needed after items were added, removed or moved; Refresh is enough when texts,
 * images, boxes or the selection changed. In the other direction, a new selection or a tap on a
 * box is written to the model first and then reported by a signal. The free functions pass calls
 * on to the model and accept a null tree.
 */
#include "data/ui/overlay_tree_view.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

#include "data/overlay_files.h"
#include "platform/device_fs.h"
#include "platform/text.h"
#include "platform/ui/screen_scale.h"

namespace ks {
namespace {

constexpr int kModelItemRole = Qt::UserRole + 1;

// A null image gives a null pixmap rather than an error, so a missing bitmap can still hold its
// place in the image list. Other images are stretched to a square whatever their proportions.
QPixmap TreeImage(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    const int size = Px(kTreeImagePixels);
    return QPixmap::fromImage(
        image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QImage LoadDeviceImage(std::u16string_view devicePath) {
    auto host = Fs().HostPath(devicePath);
    if (!host || !QFileInfo::exists(QString::fromStdString(*host))) {
        return {};
    }
    return QImage(QString::fromStdString(*host));
}

// The program's own bitmap resource by number, from the installed data folder.
QImage LoadOwnBitmap(int id) {
    std::u16string path(kProgramFolder);
    path += u"\\bitmaps\\";
    path += Utf8ToUtf16(std::to_string(id) + ".bmp");
    return LoadDeviceImage(path);
}

}  // namespace

OverlayTreeView::OverlayTreeView(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(Px(kTreeImagePixels), Px(kTreeImagePixels)));
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnCurrentChanged(current); });
}

void OverlayTreeView::Rebuild() {
    // clear() and setCurrentItem() both change the current item. Without this flag
    // OnCurrentChanged would overwrite model_.selected before it is restored below, and would
    // report selections the user never made.
    rebuilding_ = true;
    clear();
    // clear() has deleted the old widget items, so their pointers must go too.
    widgetItems_.assign(model_.items.size(), nullptr);
    // The display order has to give a parent before its children, because a child is created under
    // widgetItems_[parent], which is null until the parent is made.
    for (int item : TreeItemsInDisplayOrder(model_)) {
        const OverlayTreeItem& it = model_.items[item];
        QTreeWidgetItem* made = it.parent == kNoTreeItem
                                    ? new QTreeWidgetItem(this)
                                    : new QTreeWidgetItem(widgetItems_[it.parent]);
        made->setData(0, kModelItemRole, item);
        // Qt must not toggle boxes itself: a tap is handled in mouseReleaseEvent.
        made->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        widgetItems_[item] = made;
        // ShowItem finds the widget item through widgetItems_, so the entry must be stored first.
        ShowItem(item);
    }
    expandAll();
    setCurrentItem(WidgetItem(model_.selected));
    rebuilding_ = false;
}

// Covers the items of the last Rebuild. The model must not have shrunk since, as ShowItem uses the
// same indices in it.
void OverlayTreeView::Refresh() {
    for (int item = 0; item < static_cast<int>(widgetItems_.size()); ++item) {
        ShowItem(item);
    }
    if (WidgetItem(model_.selected) != currentItem()) {
        // rebuilding_ is not set here, so a selection changed in the model by code also emits
        // selectedItemChanged.
        setCurrentItem(WidgetItem(model_.selected));
    }
}

void OverlayTreeView::ShowItem(int item) {
    QTreeWidgetItem* shown = WidgetItem(item);
    if (shown == nullptr) {
        return;
    }
    const OverlayTreeItem& it = model_.items[item];
    shown->setText(0, QString::fromStdU16String(it.text));
    // An image number outside the list shows no icon; with two images only 0 and 1 are valid.
    const bool hasImage = it.image >= 0 && it.image < static_cast<int>(images_.size());
    shown->setIcon(0, hasImage ? QIcon(images_[it.image]) : QIcon());
    if (it.stateImage == kNoCheckBox) {
        // An invalid QVariant removes the box, whereas Qt::Unchecked would still draw an empty
        // one.
        shown->setData(0, Qt::CheckStateRole, QVariant());
    } else {
        shown->setCheckState(0, it.stateImage == kChecked ? Qt::Checked : Qt::Unchecked);
    }
}

QTreeWidgetItem* OverlayTreeView::WidgetItem(int item) const {
    return item >= 0 && item < static_cast<int>(widgetItems_.size()) ? widgetItems_[item] : nullptr;
}

int OverlayTreeView::ModelItem(const QTreeWidgetItem* widgetItem) const {
    if (widgetItem == nullptr) {
        return kNoTreeItem;
    }
    bool ok = false;
    const int item = widgetItem->data(0, kModelItemRole).toInt(&ok);
    return ok ? item : kNoTreeItem;
}

// Describes the item to the style much as for painting and asks where the box goes. The icon and
// text are included because the style lays out all three together.
QRect OverlayTreeView::StateIconRect(int item) const {
    QTreeWidgetItem* shown = WidgetItem(item);
    if (shown == nullptr || GetTreeCheck(model_, item) < 0) {
        return {};
    }
    const QModelIndex index = indexFromItem(shown);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    if (!shown->icon(0).isNull()) {
        option.features |= QStyleOptionViewItem::HasDecoration;
    }
    option.text = shown->text(0);
    option.features |= QStyleOptionViewItem::HasDisplay;
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

void OverlayTreeView::mouseReleaseEvent(QMouseEvent* event) {
    const int item = ModelItem(itemAt(event->position().toPoint()));
    if (item != kNoTreeItem && StateIconRect(item).contains(event->position().toPoint())) {
        OverlayTreeItem& it = model_.items[item];
        // Only an item with a box gets here, since the rectangle is empty without one and contains
        // no point.
        it.stateImage = it.stateImage == kChecked ? kUnchecked : kChecked;
        ShowItem(item);
        QTreeWidget::mouseReleaseEvent(event);
        // Emitted last, so a slot may change or rebuild the tree without the base class still
        // handling the tap on old items.
        emit stateIconClicked(item);
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}

void OverlayTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    // By default the base class also folds or unfolds an item that has children.
    QTreeWidget::mouseDoubleClickEvent(event);
    const int item = ModelItem(itemAt(event->position().toPoint()));
    if (item != kNoTreeItem) {
        emit itemDoubleTapped(item);
    }
}

void OverlayTreeView::OnCurrentChanged(QTreeWidgetItem* current) {
    if (rebuilding_) {
        return;
    }
    // current is null when nothing is current any more, and ModelItem turns that into kNoTreeItem.
    model_.selected = ModelItem(current);
    emit selectedItemChanged(model_.selected);
}

void LoadTreeImages(OverlayTreeView* tree, ItemList<OverlayType>* types) {
    if (tree == nullptr) {
        return;
    }
    std::vector<QPixmap>& images = tree->Images();
    images.clear();
    images.reserve(static_cast<std::size_t>(ItemListCount(types)) + 2);
    // These two are added even when their files do not load, so that the overlay images start at
    // index 2.
    images.push_back(TreeImage(LoadOwnBitmap(kTreeCategoryBitmap)));
    images.push_back(TreeImage(LoadOwnBitmap(kTreeNoOverlayBitmap)));
    const std::u16string ownFiles = OwnFilesFolder();
    for (int j = 0; j < ItemListCount(types); ++j) {
        OverlayType* type = ItemListAt(types, j);
        const QImage image =
            LoadDeviceImage(JoinPath(ownFiles, OverlayImageName(FieldView(type->Name), type->ID)));
        if (image.isNull()) {
            type->ImageIndex = kNoOverlayImage;
            continue;
        }
        // Overlays without an image take no place in the list, so the index is not simply j + 2.
        // If the first and third of three types have images, the types get 2, 1 and 3.
        type->ImageIndex = static_cast<std::int32_t>(images.size());
        images.push_back(TreeImage(image));
    }
    // Items draw from their own image number, so new ImageIndex values do not show until the tree
    // is filled from the types again.
    tree->Refresh();
}

void FreeTreeImages(OverlayTreeView* tree) {
    if (tree == nullptr) {
        return;
    }
    // The items keep their image numbers, but with an empty list none is in range and the refresh
    // removes the icons.
    tree->Images().clear();
    tree->Refresh();
}

void FillOverlayTree(OverlayTreeView* tree, const ItemList<TypeCategory>* categories,
                     const ItemList<OverlayType>* types, int withNotSynchronized) {
    if (tree == nullptr) {
        return;
    }
    // Calls the overload that takes the model, not itself. The items may be entirely new
    // afterwards, hence Rebuild instead of Refresh.
    FillOverlayTree(tree->Model(), categories, types, withNotSynchronized);
    tree->Rebuild();
}

int GetTreeCheck(const OverlayTreeView* tree, int item) {
    return tree != nullptr ? GetTreeCheck(tree->Model(), item) : -1;
}

void SetTreeCheck(OverlayTreeView* tree, int item, int checked, ItemList<OverlayType>* types) {
    if (tree != nullptr) {
        SetTreeCheck(tree->Model(), item, checked, types);
        tree->Refresh();
    }
}

void SetTreeCheckDown(OverlayTreeView* tree, int item, int checked, ItemList<OverlayType>* types) {
    if (tree != nullptr) {
        SetTreeCheckDown(tree->Model(), item, checked, types);
        tree->Refresh();
    }
}

int UpdateCategoryChecks(OverlayTreeView* tree, int item, TreeRelation relation) {
    if (tree == nullptr) {
        return 1;
    }
    const int result = UpdateCategoryChecks(tree->Model(), item, relation);
    tree->Refresh();
    return result;
}

std::uint32_t GetSelectedTreeParam(const OverlayTreeView* tree) {
    return tree != nullptr ? GetSelectedTreeParam(tree->Model()) : 0;
}

int SelectTreeItemByParam(OverlayTreeView* tree, std::uint32_t param, int item,
                          TreeRelation relation) {
    if (tree == nullptr) {
        return 0;
    }
    const int found = SelectTreeItemByParam(tree->Model(), param, item, relation);
    // Refresh moves the widget's current item to the one the model selected; when nothing was
    // found the view is left alone.
    if (found != 0) {
        tree->Refresh();
    }
    return found;
}

}  // namespace ks
