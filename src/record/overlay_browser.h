#pragma once
// The overlay browser of a recording: the service's type categories and the overlay types in
// them, six at a time, with a stack of the levels walked down so far.

#include <cstdint>

#include "data/catalogue.h"
#include "platform/item_list.h"

namespace ks {

inline constexpr int kBrowserSlots = 6;

struct BrowserLevel {
    std::int32_t categoryID;  // 0: the root
    std::int32_t firstIndex;  // running number of the first match shown
};

enum BrowserSlotKind : int { kSlotEmpty = 0, kSlotCategory = 1, kSlotType = 2 };

struct BrowserSlot {
    int kind;
    std::int32_t value;  // the category's identifier, or the type's catalogue index
};

class OverlayBrowser {
  public:
    OverlayBrowser(const ItemList<TypeCategory>* categories, const ItemList<OverlayType>* types);
    ~OverlayBrowser();
    OverlayBrowser(const OverlayBrowser&) = delete;
    OverlayBrowser& operator=(const OverlayBrowser&) = delete;

    // Fills the slots for the level on top of the stack.
    void Refresh();
    const BrowserSlot& Slot(int i) const { return slots_[i]; }
    // More matches than the slots hold.
    bool Overflow() const { return overflow_; }
    bool AtRoot() const { return ItemListCount(stack_) <= 1; }
    int Depth() const { return ItemListCount(stack_); }

    // A tap on slot i: a category is entered; a type gives its catalogue index; otherwise -1.
    int Open(int i);
    // The next six matches of this level.
    void More();
    // Up one level; false at the root, where the button ends the browser instead.
    bool Back();

  private:
    const BrowserLevel& Top() const;
    void Push(BrowserLevel level);

    const ItemList<TypeCategory>* categories_;
    const ItemList<OverlayType>* types_;
    ItemList<BrowserLevel>* stack_;
    BrowserSlot slots_[kBrowserSlots] = {};
    bool overflow_ = false;
};

}  // namespace ks
