#pragma once
// The smallest catalogue a dialog with a type in it needs: the program's lists in the settings,
// holding one category with one type.
#include <string_view>

#include "data/catalogue.h"
#include "data/settings.h"
#include "platform/item_list.h"
#include "platform/text.h"

namespace ks::test {

inline constexpr std::int32_t kOnlyCategoryID = 1;
inline constexpr std::int32_t kOnlyTypeID = 7;

// Creates the catalogue lists of s with the category and a type of it that has a new type's
// settings; DestroyCatalogueLists frees them.
inline void PutOneTypeCatalogue(Settings& s, std::u16string_view category, std::u16string_view type,
                                bool sectionCamera) {
    s.TypeCategories = ItemListCreate<TypeCategory>(kTypeCategoriesShape);
    s.Types = ItemListCreate<OverlayType>(kOverlayTypesShape);
    s.Countries = ItemListCreate<Country>(kCountriesShape);
    TypeCategory only{};
    only.ID = kOnlyCategoryID;
    CopyCut(only.Name, category);
    ItemListAppend(s.TypeCategories, only);
    OverlayType t{};
    ResetOverlayType(t, kResetAllSettings);
    t.ID = kOnlyTypeID;
    t.CategoryID = kOnlyCategoryID;
    if (sectionCamera) {
        t.SectionCamera = 1;
    }
    CopyCut(t.Name, type);
    ItemListAppend(s.Types, t);
}

}  // namespace ks::test
