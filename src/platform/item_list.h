#pragma once
// ItemList: the system's one container, a growable array of fixed-size records. Addresses of
// elements stay valid until the next append. Failures are results, never exceptions.

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace ks {

// Initial capacity and growth step of each list the system keeps.
struct ItemListShape {
    int initialCapacity;
    int growthStep;
};
inline constexpr ItemListShape kPoiSetShape{2500, 500};
inline constexpr ItemListShape kCountriesShape{25, 5};
inline constexpr ItemListShape kTypeCategoriesShape{50, 10};
inline constexpr ItemListShape kOverlayTypesShape{500, 100};
inline constexpr ItemListShape kRecordedPoiLogShape{250, 100};
inline constexpr ItemListShape kRecordedPoiAppendShape{100, 100};
inline constexpr ItemListShape kCandidatesShape{100, 25};
inline constexpr ItemListShape kSearchResultsShape{10, 10};
inline constexpr ItemListShape kPoiDirectionsShape{64, 256};
inline constexpr ItemListShape kCategoryPairsShape{50, 10};

template <typename T>
struct ItemList {
    // Elements are moved with memcpy, memmove and realloc, and no constructor or destructor runs
    // for them, which is valid only for trivially copyable types.
    static_assert(std::is_trivially_copyable_v<T>, "ItemList holds plain records");
    int elementSize;
    int count;
    int initialCapacity;
    int growthStep;
    int capacity;
    T* storage;
};

// Test seam: when set, the next allocations fail (counted down), to exercise the failure paths.
inline int& ItemListFailingAllocations() {
    // Each failed allocation uses up one count. With 1 set, a growing append loses its realloc but
    // succeeds through the fallback copy; with 2 it fails.
    static int failing = 0;
    return failing;
}

namespace detail {
inline void* ListAlloc(std::size_t bytes) {
    if (ItemListFailingAllocations() > 0) {
        --ItemListFailingAllocations();
        return nullptr;
    }
    // malloc(0) may return null, which would look like a failure when a list starts with capacity
    // 0.
    return std::malloc(bytes == 0 ? 1 : bytes);
}
inline void* ListRealloc(void* block, std::size_t bytes) {
    if (ItemListFailingAllocations() > 0) {
        --ItemListFailingAllocations();
        return nullptr;
    }
    return std::realloc(block, bytes == 0 ? 1 : bytes);
}
}  // namespace detail

template <typename T>
ItemList<T>* ItemListCreate(int initialCapacity, int growthStep) {
    // A step below 1 would let an append "grow" without gaining room for the new element.
    if (initialCapacity < 0 || growthStep < 1) {
        return nullptr;
    }
    auto* list = static_cast<ItemList<T>*>(detail::ListAlloc(sizeof(ItemList<T>)));
    if (list == nullptr) {
        return nullptr;
    }
    auto* storage = static_cast<T*>(detail::ListAlloc(sizeof(T) * initialCapacity));
    if (storage == nullptr) {
        std::free(list);
        return nullptr;
    }
    *list = ItemList<T>{
        static_cast<int>(sizeof(T)), 0, initialCapacity, growthStep, initialCapacity, storage};
    return list;
}

template <typename T>
ItemList<T>* ItemListCreate(ItemListShape shape) {
    return ItemListCreate<T>(shape.initialCapacity, shape.growthStep);
}

template <typename T>
void ItemListDestroy(ItemList<T>* list) {
    if (list == nullptr) {
        return;
    }
    std::free(list->storage);
    std::free(list);
}

template <typename T>
void ItemListClear(ItemList<T>* list) {
    if (list != nullptr) {
        list->count = 0;
    }
}

template <typename T>
[[nodiscard]] int ItemListCount(const ItemList<T>* list) {
    return list != nullptr ? list->count : 0;
}

namespace detail {
// Reallocates, or copies into a fresh block when that fails; 0 leaves the list unchanged.
template <typename T>
int ListGrowTo(ItemList<T>* list, int capacity) {
    std::size_t bytes = sizeof(T) * static_cast<std::size_t>(capacity);
    auto* storage = static_cast<T*>(ListRealloc(list->storage, bytes));
    if (storage == nullptr) {
        storage = static_cast<T*>(ListAlloc(bytes));
        if (storage == nullptr) {
            return 0;
        }
        std::memcpy(static_cast<void*>(storage), list->storage, sizeof(T) * list->count);
        std::free(list->storage);
    }
    list->storage = storage;
    list->capacity = capacity;
    return 1;
}
}  // namespace detail

// Makes room for at least capacity elements at once, so that a reader who knows how many are
// coming avoids growing step by step. Never shrinks; 1 when the room is there, 0 (the list
// unchanged) when it cannot be had.
template <typename T>
int ItemListReserve(ItemList<T>* list, int capacity) {
    if (list == nullptr) {
        return 0;
    }
    return capacity <= list->capacity ? 1 : detail::ListGrowTo(list, capacity);
}

template <typename T>
int ItemListAppend(ItemList<T>* list, const T& element) {
    if (list == nullptr) {
        return 0;
    }
    if (list->count == list->capacity &&
        detail::ListGrowTo(list, list->capacity + list->growthStep) == 0) {
        return 0;
    }
    std::memcpy(static_cast<void*>(&list->storage[list->count]), &element, sizeof(T));
    ++list->count;
    return 1;
}

template <typename T>
T* ItemListAt(ItemList<T>* list, int i) {
    if (list == nullptr || i < 0 || i >= list->count) {
        return nullptr;
    }
    return &list->storage[i];
}

template <typename T>
const T* ItemListAt(const ItemList<T>* list, int i) {
    if (list == nullptr || i < 0 || i >= list->count) {
        return nullptr;
    }
    return &list->storage[i];
}

template <typename T>
int ItemListRemoveAt(ItemList<T>* list, int i) {
    if (list == nullptr || i < 0 || i >= list->count) {
        return 0;
    }
    // Order is kept, and memmove is needed because the ranges overlap. Removing index 1 of 5 moves
    // 3 elements down; removing the last moves none.
    std::memmove(static_cast<void*>(&list->storage[i]), &list->storage[i + 1],
                 sizeof(T) * (list->count - i - 1));
    --list->count;
    return 1;
}

}  // namespace ks
