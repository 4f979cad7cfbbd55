/*
 * Keeps categories and overlay types in one flat vector, linked by indices, and moves check marks
 * up and down the nesting. FillOverlayTree empties the tree, has InsertCategoryItems nest the
 * categories and record an ID and item pair for each, sorts the pairs and hangs the types in use
 * under the items found by binary search. SetTreeCheck reaches back into the type list through the
 * index packed in param, so it needs the list the tree was filled from, in the same order.
 * Categories come out of the fill without a check box; UpdateCategoryChecks or SetTreeCheck gives
 * them one.
 */
#include "data/overlay_tree.h"

#include <utility>

#include "data/language_module.h"
#include "platform/text.h"

namespace ks {
namespace {

bool IsItem(const OverlayTree& tree, int item) {
    return item >= 0 && item < static_cast<int>(tree.items.size());
}

// Exchange sort by ID, ascending: the lists are a few dozen categories.
void SortPairs(ItemList<CategoryPair>* pairs) {
    const int n = ItemListCount(pairs);
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            CategoryPair* a = ItemListAt(pairs, i);
            CategoryPair* b = ItemListAt(pairs, j);
            // The smallest remaining ID ends up at i: 5, 3, 1 becomes 3, 5, 1 and then 1, 5, 3 in
            // the first pass, and 1, 3, 5 in the second.
            if (b->id < a->id) {
                std::swap(*a, *b);
            }
        }
    }
}

int StateFor(int checked) {
    return checked != 0 ? kChecked : kUnchecked;
}

void AppendDisplayOrder(const OverlayTree& tree, const std::vector<int>& level,
                        std::vector<int>& out) {
    for (int item : level) {
        out.push_back(item);
        AppendDisplayOrder(tree, tree.items[item].children, out);
    }
}

// Tests leaves only: a category with children is passed over even when its own param matches,
// while a category without children can be found.
int FindLeafByParam(const OverlayTree& tree, const std::vector<int>& level, std::uint32_t param) {
    for (int item : level) {
        const OverlayTreeItem& it = tree.items[item];
        if (it.children.empty()) {
            if (it.param == param) {
                return item;
            }
        } else if (int found = FindLeafByParam(tree, it.children, param); found != kNoTreeItem) {
            return found;
        }
    }
    return kNoTreeItem;
}

// Lets TreeLevel return a reference even when there is no such item.
const std::vector<int> kNoItems;

}  // namespace

void ClearOverlayTree(OverlayTree& tree) {
    tree.items.clear();
    tree.roots.clear();
    tree.selected = kNoTreeItem;
}

int InsertTreeItem(OverlayTree& tree, int parent, std::u16string text, int image,
                   std::uint32_t param, int stateImage) {
    const int item = static_cast<int>(tree.items.size());
    OverlayTreeItem added;
    added.param = param;
    // A parent that is no item becomes kNoTreeItem, so walks up the parents end there.
    added.parent = IsItem(tree, parent) ? parent : kNoTreeItem;
    added.text = std::move(text);
    added.image = image;
    added.stateImage = stateImage;
    // Appending may move the whole vector, so the parent's child list is looked up only
    // afterwards.
    tree.items.push_back(std::move(added));
    (IsItem(tree, parent) ? tree.items[parent].children : tree.roots).push_back(item);
    return item;
}

void InsertCategoryItems(OverlayTree& tree, const ItemList<TypeCategory>* categories,
                         int parentItem, std::int32_t parentID, ItemList<CategoryPair>* pairs,
                         std::vector<char>& inserted) {
    const int n = ItemListCount(categories);
    // Recursive calls pass the same categories, so the size stays the same and flags already set
    // survive.
    inserted.resize(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        const TypeCategory* category = ItemListAt(categories, i);
        if (inserted[i] != 0 || category->ParentID != parentID) {
            continue;
        }
        // Set before descending, so that a category reached again through its own descendants is
        // skipped. With ID 1 under 0 and ID 2 under 1, the first step inserts both, and the outer
        // loop then passes over the second.
        inserted[i] = 1;
        const int item = InsertTreeItem(tree, parentItem, std::u16string(FieldView(category->Name)),
                                        kCategoryImage, OverlayTreeParam(kTreeCategoryKind, i));
        ItemListAppend(pairs, CategoryPair{category->ID, item});
        InsertCategoryItems(tree, categories, item, category->ID, pairs, inserted);
    }
}

// Needs at least one pair and low <= high. On a miss it returns a neighbour: among IDs 2, 5, 9 a
// search for 4 ends at the pair with 5.
int FindCategoryIndex(const ItemList<CategoryPair>* pairs, int low, int high, std::int32_t id) {
    for (;;) {
        const int middle = low + (high - low) / 2;
        const std::int32_t middleId = ItemListAt(pairs, middle)->id;
        if (middleId == id) {
            return middle;
        }
        // With fewer than two steps between the bounds, middle equals low, so high is the one
        // candidate left. For ID 9 in 2, 5, 9 the bounds go from 0, 2 to 1, 2 and high is
        // returned. Without this exit, low = middle would repeat forever.
        if ((high - low) / 2 == 0) {
            return middleId < id ? high : low;
        }
        if (middleId < id) {
            low = middle;
        } else {
            high = middle;
        }
    }
}

void FillOverlayTree(OverlayTree& tree, const ItemList<TypeCategory>* categories,
                     const ItemList<OverlayType>* types, int withNotSynchronized) {
    ClearOverlayTree(tree);
    ItemList<CategoryPair>* pairs = ItemListCreate<CategoryPair>(kCategoryPairsShape);
    if (pairs == nullptr) {
        return;
    }
    std::vector<char> inserted;
    InsertCategoryItems(tree, categories, kNoTreeItem, 0, pairs, inserted);
    if (withNotSynchronized != kWithoutNotSynchronized) {
        const int node = InsertTreeItem(tree, kNoTreeItem, LoadText(kTextNotSynchronized),
                                        kCategoryImage, kNotSynchronizedParam);
        ItemListAppend(pairs, CategoryPair{kLocalCategoryID, node});
    }
    // The pairs were recorded in depth-first order, with the local node last; the binary search
    // needs them by ID.
    SortPairs(pairs);
    const int pairCount = ItemListCount(pairs);
    // Without pairs there is nothing to search, and FindCategoryIndex reads a pair before it tests
    // its bounds.
    for (int j = 0; pairCount > 0 && j < ItemListCount(types); ++j) {
        const OverlayType* type = ItemListAt(types, j);
        if (type->InUse == 0) {
            continue;
        }
        // Every local overlay belongs to the node, whatever negative ID it carries.
        const std::int32_t categoryID = type->CategoryID < 0 ? kLocalCategoryID : type->CategoryID;
        const int found = FindCategoryIndex(pairs, 0, pairCount - 1, categoryID);
        const CategoryPair* pair = ItemListAt(pairs, found);
        // The search may have returned a neighbour. A type whose category has no item is left out
        // of the tree.
        if (pair == nullptr || pair->id != categoryID) {
            continue;
        }
        const bool local = type->CategoryID < 0;
        InsertTreeItem(tree, pair->item, std::u16string(FieldView(type->Name)),
                       local ? kNoOverlayImage : type->ImageIndex,
                       OverlayTreeParam(kTreeOverlayKind, j),
                       local ? kNoCheckBox : StateFor(type->Synchronize));
    }
    ItemListDestroy(pairs);
}

int GetTreeCheck(const OverlayTree& tree, int item) {
    // State images 0, 1 and 2 become -1, 0 and 1.
    return IsItem(tree, item) ? tree.items[item].stateImage - 1 : -1;
}

void SetTreeCheck(OverlayTree& tree, int item, int checked, ItemList<OverlayType>* types) {
    if (!IsItem(tree, item)) {
        return;
    }
    OverlayTreeItem& it = tree.items[item];
    // The kind test keeps a category's index, including 0xFFFF of the "Not synchronized" node,
    // from being used on the type list. Without types only the check boxes change.
    if (types != nullptr && TreeParamKind(it.param) == kTreeOverlayKind) {
        if (OverlayType* type = ItemListAt(types, static_cast<int>(TreeParamIndex(it.param)))) {
            type->Synchronize = checked;
        }
    }
    it.stateImage = StateFor(checked);
    if (it.parent == kNoTreeItem) {
        return;
    }
    // An item without a check box gives -1, all bits set, and so leaves the value alone.
    int combined = checked;
    // The item's new state is already stored, so it takes part here too. The AND is bitwise, so
    // checked has to be 0 or 1: a 2 combined with the item's own 1 would give 0. Values 1, 1 and
    // -1 give 1; one 0 among them gives 0.
    for (int sibling : tree.items[it.parent].children) {
        combined &= GetTreeCheck(tree, sibling);
    }
    SetTreeCheck(tree, it.parent, combined, types);
}

void SetTreeCheckDown(OverlayTree& tree, int item, int checked, ItemList<OverlayType>* types) {
    if (!IsItem(tree, item)) {
        return;
    }
    // A copy: SetTreeCheck does not change the structure, but the children's own levels are
    // walked after the whole level was set.
    const std::vector<int> children = tree.items[item].children;
    for (int child : children) {
        // Each call recomputes the parents, which may be wrong for a moment: checking two
        // unchecked children gives the parent 0 after the first and 1 after the second.
        SetTreeCheck(tree, child, checked, types);
    }
    for (int child : children) {
        SetTreeCheckDown(tree, child, checked, types);
    }
}

// Works from the leaves upwards and changes check boxes only, not Synchronize. An empty level
// gives 1, and a leaf without a check box does not lower the result.
int UpdateCategoryChecks(OverlayTree& tree, int item, TreeRelation relation) {
    int result = 1;
    const std::vector<int> level = TreeLevel(tree, item, relation);
    for (int member : level) {
        if (!tree.items[member].children.empty()) {
            const int value = UpdateCategoryChecks(tree, member, TreeRelation::kChild);
            tree.items[member].stateImage = StateFor(value);
            result &= value;
        } else {
            result &= GetTreeCheck(tree, member);
        }
    }
    return result;
}

void ToggleTreeCheck(OverlayTree& tree, int item, ItemList<OverlayType>* types) {
    const int check = GetTreeCheck(tree, item);
    if (check < 0) {
        return;
    }
    const int toggled = check == 0 ? 1 : 0;
    // SetTreeCheckDown starts with the children, so the item itself has to be set here; for a leaf
    // this is the whole change.
    SetTreeCheck(tree, item, toggled, types);
    SetTreeCheckDown(tree, item, toggled, types);
}

std::uint32_t GetSelectedTreeParam(const OverlayTree& tree) {
    // 0 cannot be mistaken for an item made by OverlayTreeParam with either kind, since both kinds
    // are non-zero.
    return IsItem(tree, tree.selected) ? tree.items[tree.selected].param : 0;
}

int SelectTreeItemByParam(OverlayTree& tree, std::uint32_t param, int item, TreeRelation relation) {
    const int found = FindLeafByParam(tree, TreeLevel(tree, item, relation), param);
    if (found == kNoTreeItem) {
        return 0;
    }
    tree.selected = found;
    return 1;
}

std::vector<int> TreeItemsInDisplayOrder(const OverlayTree& tree) {
    std::vector<int> out;
    out.reserve(tree.items.size());
    AppendDisplayOrder(tree, tree.roots, out);
    return out;
}

int TreeItemDepth(const OverlayTree& tree, int item) {
    // Starting at -1 makes a root item 0 and its child 1; an index that is no item gives -1.
    int depth = -1;
    for (; IsItem(tree, item); item = tree.items[item].parent) {
        ++depth;
    }
    return depth;
}

// The reference points into the tree, so it must not be kept across inserting or clearing items.
const std::vector<int>& TreeLevel(const OverlayTree& tree, int item, TreeRelation relation) {
    if (relation == TreeRelation::kRoot) {
        return tree.roots;
    }
    return IsItem(tree, item) ? tree.items[item].children : kNoItems;
}

}  // namespace ks
