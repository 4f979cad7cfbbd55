#pragma once
// The overlay tree on the screen: a tree widget that shows an OverlayTree model (its items,
// images and check boxes) and keeps it in step with the user's selection. The functions below
// mirror the model's, taking the view first, and refresh what is shown.
//
// A tap on a check box flips that item's box alone, as the device's tree control does, and
// then reports it with stateIconClicked: the dialog decides what follows (usually SetTreeCheck
// and SetTreeCheckDown with the new state).

#include <QPixmap>
#include <QTreeWidget>
#include <vector>

#include "data/overlay_tree.h"

namespace ks {

inline constexpr int kTreeImagePixels = 22;  // base size, scaled by Px
inline constexpr int kTreeCategoryBitmap = 181;
inline constexpr int kTreeNoOverlayBitmap = 182;

class OverlayTreeView : public QTreeWidget {
    Q_OBJECT
  public:
    explicit OverlayTreeView(QWidget* parent = nullptr);

    OverlayTree& Model() { return model_; }
    const OverlayTree& Model() const { return model_; }
    std::vector<QPixmap>& Images() { return images_; }

    // Rebuilds the widget's items from the model, and refreshes texts, images and boxes.
    void Rebuild();
    void Refresh();
    // The widget item of a model item and back (nullptr / kNoTreeItem when none).
    QTreeWidgetItem* WidgetItem(int item) const;
    int ModelItem(const QTreeWidgetItem* widgetItem) const;
    // Where an item's check box is drawn, in viewport coordinates (empty without a box).
    QRect StateIconRect(int item) const;

  signals:
    void stateIconClicked(int item);
    void selectedItemChanged(int item);
    void itemDoubleTapped(int item);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    void ShowItem(int item);
    void OnCurrentChanged(QTreeWidgetItem* current);

    OverlayTree model_;
    std::vector<QTreeWidgetItem*> widgetItems_;
    std::vector<QPixmap> images_;
    bool rebuilding_ = false;
};

// Image 0 the category bitmap, image 1 the bitmap for overlays without an image, then the image
// of each type whose bitmap in the own files folder loads; each type's ImageIndex is set (1
// when it has none).
void LoadTreeImages(OverlayTreeView* tree, ItemList<OverlayType>* types);
void FreeTreeImages(OverlayTreeView* tree);
void FillOverlayTree(OverlayTreeView* tree, const ItemList<TypeCategory>* categories,
                     const ItemList<OverlayType>* types, int withNotSynchronized);
int GetTreeCheck(const OverlayTreeView* tree, int item);
void SetTreeCheck(OverlayTreeView* tree, int item, int checked, ItemList<OverlayType>* types);
void SetTreeCheckDown(OverlayTreeView* tree, int item, int checked, ItemList<OverlayType>* types);
int UpdateCategoryChecks(OverlayTreeView* tree, int item, TreeRelation relation);
std::uint32_t GetSelectedTreeParam(const OverlayTreeView* tree);
int SelectTreeItemByParam(OverlayTreeView* tree, std::uint32_t param, int item,
                          TreeRelation relation);

}  // namespace ks
