#include "platform/item_list.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

struct Rec {
    int a;
    int b;
};

TEST(ItemList, GrowsByItsStepAndKeepsOrderOnRemoval) {
    auto* list = ItemListCreate<Rec>(2, 3);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->elementSize, static_cast<int>(sizeof(Rec)));
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(ItemListAppend(list, Rec{i, -i}), 1);
    }
    EXPECT_EQ(list->capacity, 8);  // 2, then 5, then 8
    EXPECT_EQ(ItemListCount(list), 6);
    EXPECT_EQ(ItemListRemoveAt(list, 1), 1);
    // Five items remain after the first removal, at indices 0 to 4, so 5 is the first index past
    // the end.
    EXPECT_EQ(ItemListRemoveAt(list, 5), 0);
    EXPECT_EQ(ItemListRemoveAt(list, -1), 0);
    ASSERT_EQ(ItemListCount(list), 5);
    int expected[] = {0, 2, 3, 4, 5};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ItemListAt(list, i)->a, expected[i]);
    }
    EXPECT_EQ(ItemListAt(list, 5), nullptr);
    ItemListClear(list);
    EXPECT_EQ(ItemListCount(list), 0);
    // Clearing drops the items but keeps the storage.
    EXPECT_EQ(list->capacity, 8);
    ItemListDestroy(list);
}

TEST(ItemList, NoListIsHarmless) {
    ItemList<Rec>* none = nullptr;
    EXPECT_EQ(ItemListCount(none), 0);
    EXPECT_EQ(ItemListAt(none, 0), nullptr);
    EXPECT_EQ(ItemListAppend(none, Rec{}), 0);
    ItemListClear(none);
    ItemListDestroy(none);
}

TEST(ItemList, FailedAllocationsLeaveTheListUnchanged) {
    ItemListFailingAllocations() = 1;
    EXPECT_EQ(ItemListCreate<Rec>(kCandidatesShape), nullptr);
    ItemListFailingAllocations() = 0;

    auto* list = ItemListCreate<Rec>(1, 1);
    ASSERT_EQ(ItemListAppend(list, Rec{7, 7}), 1);
    ItemListFailingAllocations() = 1;  // realloc fails, the fresh block succeeds
    EXPECT_EQ(ItemListAppend(list, Rec{8, 8}), 1);
    // The list is full here, with 2 items in a capacity of 2, so the append has to allocate.
    ItemListFailingAllocations() = 2;  // both fail
    EXPECT_EQ(ItemListAppend(list, Rec{9, 9}), 0);
    ItemListFailingAllocations() = 0;
    ASSERT_EQ(ItemListCount(list), 2);
    EXPECT_EQ(ItemListAt(list, 1)->a, 8);
    // Capacity went from 1 to 2 in the one growth that succeeded; the failed append left it there.
    EXPECT_EQ(list->capacity, 2);
    ItemListDestroy(list);
}

TEST(ItemList, ReserveMakesRoomAtOnceAndNeverShrinks) {
    auto* list = ItemListCreate<Rec>(2, 3);
    ASSERT_EQ(ItemListAppend(list, Rec{1, 1}), 1);
    ItemListFailingAllocations() = 2;  // neither a reallocation nor a fresh block
    EXPECT_EQ(ItemListReserve(list, 100), 0);
    EXPECT_EQ(list->capacity, 2);
    ItemListFailingAllocations() = 1;  // the reallocation fails, the fresh block succeeds
    EXPECT_EQ(ItemListReserve(list, 100), 1);
    ItemListFailingAllocations() = 0;
    EXPECT_EQ(list->capacity, 100);
    EXPECT_EQ(ItemListReserve(list, 10), 1);
    EXPECT_EQ(list->capacity, 100);
    for (int i = 2; i <= 101; ++i) {
        ASSERT_EQ(ItemListAppend(list, Rec{i, i}), 1);
    }
    EXPECT_EQ(list->capacity, 103) << "beyond the room it grows by its step again";
    EXPECT_EQ(ItemListAt(list, 0)->a, 1);
    EXPECT_EQ(ItemListAt(list, 100)->a, 101);
    EXPECT_EQ(ItemListReserve(static_cast<ItemList<Rec>*>(nullptr), 5), 0);
    ItemListDestroy(list);
}

}  // namespace
}  // namespace ks
