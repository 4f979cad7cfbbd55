#pragma once
// The overlay tree: the type categories as nested items and the overlay types in use under
// them, each with an image index and, where wanted, a check box marking the types to be
// synchronised. This is the tree's own model, free of any toolkit: the synchronisation walks it
// headless, the dialogs show it through a thin view (data/ui/overlay_tree_view.h).
//
// Items are numbers (indices into OverlayTree::items) in insertion order; display order is
// depth first, children in insertion order. kNoTreeItem stands for the root.

#include <cstdint>
#include <string>
#include <vector>

#include "data/catalogue.h"
#include "data/text_ids.h"
#include "platform/item_list.h"

namespace ks {

inline constexpr int kNoTreeItem = -1;

// The item parameter: kind in the high 16 bits, the list index in the low 16.
inline constexpr std::uint32_t kTreeCategoryKind = 1;  // index in TypeCategories
inline constexpr std::uint32_t kTreeOverlayKind = 2;   // index in Types
inline constexpr std::uint32_t kNotSynchronizedIndex = 0xFFFF;

constexpr std::uint32_t OverlayTreeParam(std::uint32_t kind, std::uint32_t index) {
    return (kind << 16) | (index & 0xFFFFu);
}
constexpr std::uint32_t TreeParamKind(std::uint32_t param) {
    return param >> 16;
}
constexpr std::uint32_t TreeParamIndex(std::uint32_t param) {
    return param & 0xFFFFu;
}
inline constexpr std::uint32_t kNotSynchronizedParam =
    OverlayTreeParam(kTreeCategoryKind, kNotSynchronizedIndex);

// Images of the tree's image list.
inline constexpr int kCategoryImage = 0;   // bitmap 181
inline constexpr int kNoOverlayImage = 1;  // bitmap 182
inline constexpr int kFirstOverlayImage = 2;

// State images: none (no check box), unchecked, checked.
inline constexpr int kNoCheckBox = 0;
inline constexpr int kUnchecked = 1;
inline constexpr int kChecked = 2;

struct OverlayTreeItem {
    std::uint32_t param = 0;
    int parent = kNoTreeItem;
    std::vector<int> children;
    std::u16string text;
    int image = kCategoryImage;
    int stateImage = kNoCheckBox;
};

struct OverlayTree {
    std::vector<OverlayTreeItem> items;
    std::vector<int> roots;
    int selected = kNoTreeItem;
};

// Which level a function starts from: the given item's children, or the root items.
enum class TreeRelation { kChild, kRoot };

// A category recorded while filling: its ID and its item.
struct CategoryPair {
    std::int32_t id;
    int item;
};

void ClearOverlayTree(OverlayTree& tree);
// Adds an item at the end of parent's children (kNoTreeItem: the root); returns it.
int InsertTreeItem(OverlayTree& tree, int parent, std::u16string text, int image,
                   std::uint32_t param, int stateImage = kNoCheckBox);

// FillOverlayTree's withNotSynchronized.
enum NotSynchronizedNode : int { kWithoutNotSynchronized = 0, kWithNotSynchronized = 1 };
// Replaces the tree's items by the categories and the overlay types in use; local overlays
// (CategoryID below 0) go under a "Not synchronized" node when withNotSynchronized is non-zero.
// A category whose parent is unknown is left out with everything under it.
void FillOverlayTree(OverlayTree& tree, const ItemList<TypeCategory>* categories,
                     const ItemList<OverlayType>* types, int withNotSynchronized);
// Inserts the categories whose ParentID is parentID under parentItem, each followed by its own
// children, and records their pairs. inserted (one flag per category) keeps a cycle of parents
// from inserting a category twice.
void InsertCategoryItems(OverlayTree& tree, const ItemList<TypeCategory>* categories,
                         int parentItem, std::int32_t parentID, ItemList<CategoryPair>* pairs,
                         std::vector<char>& inserted);
// Binary search of pairs sorted by ID between low and high; the caller checks the pair found.
[[nodiscard]] int FindCategoryIndex(const ItemList<CategoryPair>* pairs, int low, int high,
                                    std::int32_t id);

// 1 checked, 0 unchecked, -1 no check box (or no such item).
[[nodiscard]] int GetTreeCheck(const OverlayTree& tree, int item);
// Sets the item's check box (and an overlay's Synchronize when types are given), then its
// parents': a category is checked exactly when all its children with check boxes are.
void SetTreeCheck(OverlayTree& tree, int item, int checked, ItemList<OverlayType>* types);
// SetTreeCheck for every item below, depth first.
void SetTreeCheckDown(OverlayTree& tree, int item, int checked, ItemList<OverlayType>* types);
// Gives each item with children the check of its children; 1 when every leaf at and below
// the level is checked or has no check box.
int UpdateCategoryChecks(OverlayTree& tree, int item, TreeRelation relation);
// What a tap on a check box does: flips it, then takes the items above and below along.
void ToggleTreeCheck(OverlayTree& tree, int item, ItemList<OverlayType>* types);

// The parameter of the selected item, 0 when none is selected.
[[nodiscard]] std::uint32_t GetSelectedTreeParam(const OverlayTree& tree);
// Selects the first leaf, in display order, at or below the level, whose parameter is param;
// 1 when found, else 0 (the selection is then unchanged).
int SelectTreeItemByParam(OverlayTree& tree, std::uint32_t param, int item, TreeRelation relation);

// Every item in display order (depth first), and an item's depth (0 for a root item).
[[nodiscard]] std::vector<int> TreeItemsInDisplayOrder(const OverlayTree& tree);
[[nodiscard]] int TreeItemDepth(const OverlayTree& tree, int item);
// The items of a level: the children of item, or the root items.
const std::vector<int>& TreeLevel(const OverlayTree& tree, int item, TreeRelation relation);

}  // namespace ks
