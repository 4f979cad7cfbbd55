/*
 * Shows a category tree in pages of six slots, with a stack of levels as the way back. Open, More
 * and Back change the stack, then Refresh rebuilds the slots from its top level, so a stack change
 * without Refresh leaves stale slots. Both lists are borrowed and must outlive the browser.
 */
#include "record/overlay_browser.h"

namespace ks {
namespace {

constexpr BrowserLevel kRoot{0, 0};
constexpr ItemListShape kStackShape{4, 4};

}  // namespace

OverlayBrowser::OverlayBrowser(const ItemList<TypeCategory>* categories,
                               const ItemList<OverlayType>* types)
    : categories_(categories), types_(types), stack_(ItemListCreate<BrowserLevel>(kStackShape)) {
    Push(kRoot);
    Refresh();
}

OverlayBrowser::~OverlayBrowser() {
    ItemListDestroy(stack_);
}

const BrowserLevel& OverlayBrowser::Top() const {
    const int depth = ItemListCount(stack_);
    // The root stands in when the stack is empty, as after a first Push without room.
    return depth > 0 ? *ItemListAt(stack_, depth - 1) : kRoot;
}

void OverlayBrowser::Push(BrowserLevel level) {
    // Without room the browser stays where it is rather than lose its way back.
    ItemListAppend(stack_, level);
}

void OverlayBrowser::Refresh() {
    const BrowserLevel level = Top();
    int k = 0;
    int filled = 0;
    overflow_ = false;
    // Numbers the matches across both lists: with firstIndex 6, matches 0 to 5 are skipped, 6 to
    // 11 fill the slots and match 12 sets overflow_.
    auto take = [&](int kind, std::int32_t value) {
        if (k++ < level.firstIndex) {
            return;
        }
        if (filled < kBrowserSlots) {
            slots_[filled++] = BrowserSlot{kind, value};
        } else {
            overflow_ = true;
        }
    };
    for (int i = 0; i < ItemListCount(categories_); ++i) {
        const TypeCategory& c = *ItemListAt(categories_, i);
        if (c.ParentID == level.categoryID) {
            take(kSlotCategory, c.ID);
        }
    }
    // The types are walked even when the categories filled the page: six categories would
    // otherwise hide every type beside them, with no "More" to reach them.
    for (int i = 0; i < ItemListCount(types_); ++i) {
        if (ItemListAt(types_, i)->CategoryID == level.categoryID) {
            take(kSlotType, i);
        }
    }
    // Clears what the previous page left, so Open gives -1 for these slots.
    for (int i = filled; i < kBrowserSlots; ++i) {
        slots_[i] = BrowserSlot{kSlotEmpty, 0};
    }
}

int OverlayBrowser::Open(int i) {
    if (i < 0 || i >= kBrowserSlots) {
        return -1;
    }
    const BrowserSlot slot = slots_[i];
    if (slot.kind == kSlotCategory) {
        Push(BrowserLevel{slot.value, 0});
        Refresh();
        return -1;
    }
    return slot.kind == kSlotType ? slot.value : -1;
}

void OverlayBrowser::More() {
    const BrowserLevel level = Top();
    // A further page is a level of its own, so Back returns from firstIndex 6 to 0 before leaving
    // the category.
    Push(BrowserLevel{level.categoryID, level.firstIndex + kBrowserSlots});
    Refresh();
}

bool OverlayBrowser::Back() {
    if (AtRoot()) {
        return false;
    }
    ItemListRemoveAt(stack_, ItemListCount(stack_) - 1);
    Refresh();
    return true;
}

}  // namespace ks
