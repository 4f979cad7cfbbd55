/*
 * Builds the catalogue that the recording tests look types up in. A test adds categories and type
 * rows, keeps the returned indices and hands the Settings record to the code under test. The lists
 * belong to the catalogue object, so pointers taken from its Settings must not outlive it.
 */
#pragma once
// A small catalogue for the recording tests: categories and overlay types built row by row,
// held in a Settings record that frees its lists.

#include <cstdint>
#include <cstring>
#include <string>

#include "data/catalogue.h"
#include "data/settings.h"
#include "platform/item_list.h"
#include "platform/text.h"

namespace ks::test {

// The defaults describe a local overlay without cameras and with detection on, so a test names
// just the fields that matter to it. Designated initialisers must follow the order of declaration.
struct TypeRow {
    const char16_t* name;
    std::int32_t id = -1;
    std::int32_t categoryID = kLocalCategoryID;
    std::int32_t speedCamera = 0;
    std::int32_t redLight = 0;
    std::int32_t speedLimit = 0;
    std::int32_t detect = 1;
};

class RecordingCatalogue {
  public:
    RecordingCatalogue() {
        // Zeroing also gives Countries a defined null value; the destructor hands that pointer to
        // ItemListDestroy although no list is created for it here.
        std::memset(&settings_, 0, sizeof settings_);
        settings_.Types = ItemListCreate<OverlayType>(kOverlayTypesShape);
        settings_.TypeCategories = ItemListCreate<TypeCategory>(kTypeCategoriesShape);
    }
    ~RecordingCatalogue() {
        ItemListDestroy(settings_.Types);
        ItemListDestroy(settings_.TypeCategories);
        ItemListDestroy(settings_.Countries);
    }
    // A copy would hold the same list pointers and destroy them a second time.
    RecordingCatalogue(const RecordingCatalogue&) = delete;
    RecordingCatalogue& operator=(const RecordingCatalogue&) = delete;

    // Its catalogue index.
    int AddType(const TypeRow& row) {
        OverlayType t;
        std::memset(&t, 0, sizeof t);
        CopyCut(t.Name, row.name);
        t.ID = row.id;
        t.CategoryID = row.categoryID;
        t.SpeedCamera = row.speedCamera;
        t.RedLightCamera = row.redLight;
        t.SpeedLimit = row.speedLimit;
        t.Detect = row.detect;
        t.DetectionAngle = kDefaultDetectionAngle;
        for (int slot = 0; slot < kWarningSlotCount; ++slot) {
            t.GiveWarning[slot] = 1;
            t.TimeWarning[slot] = kDefaultTimeWarning[slot];
        }
        ItemListAppend(settings_.Types, t);
        // The new row is the last one, so the first type added has index 0.
        return ItemListCount(settings_.Types) - 1;
    }
    void AddCategory(std::int32_t id, const char16_t* name, std::int32_t parentID = 0) {
        TypeCategory c;
        std::memset(&c, 0, sizeof c);
        c.ID = id;
        CopyCut(c.Name, name);
        c.ParentID = parentID;
        ItemListAppend(settings_.TypeCategories, c);
    }
    Settings& Get() { return settings_; }
    const OverlayType& Type(int i) const { return *ItemListAt(settings_.Types, i); }

  private:
    Settings settings_;
};

}  // namespace ks::test
