#include "data/catalogue.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "data/overlay_files.h"
#include "data/registry_values.h"
#include "data/scoped_reg_key.h"
#include "data/settings.h"
#include "data/store_failures.h"
#include "navlink/nav_requests.h"
#include "platform/byte_order.h"
#include "platform/device_fs.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/window_system.h"

namespace ks {
namespace {

constexpr char16_t kLastUsedMapKey[] = u"LastUsedMap";

// A stored list: a key below the settings with a Count and one subkey "<prefix>N" per element.
struct ListKeys {
    const char16_t* key;
    const char16_t* prefix;
};
constexpr ListKeys kCountries{u"Countries", u"Country"};
constexpr ListKeys kTypeCategories{u"TypeCategories", u"TypeCategory"};
constexpr ListKeys kTypes{u"Types", u"Type"};
constexpr char16_t kOverlayPattern[] = u"*.OV2";
constexpr std::size_t kOverlayExtensionChars = 4;  // ".ov2"

constexpr char16_t kGiveWarning[] = u"GiveWarning";
constexpr char16_t kTimeWarning[] = u"TimeWarning";
constexpr char16_t kSoundWarning[] = u"SoundWarning";

std::u16string ListKeyPath(std::u16string_view listKey) {
    return FormatText(u"%s\\%s", {kSettingsKeyPath, listKey});
}

std::u16string ElementKeyPath(const ListKeys& list, int index) {
    return FormatText(u"%s\\%s\\%s%d", {kSettingsKeyPath, list.key, list.prefix, index});
}

// The same element below its list key.
std::u16string ElementKeyName(std::u16string_view prefix, int index) {
    return FormatText(u"%s%d", {prefix, index});
}

// The value names of the four slots of one setting, made once: a catalogue load or save asks
// for thousands of them.
struct SlotNames {
    explicit SlotNames(std::u16string_view base) {
        for (int slot = 0; slot < kWarningSlotCount; ++slot) {
            names[slot] = FormatText(u"%s%02d", {base, slot});
        }
    }
    std::u16string names[kWarningSlotCount];
};

const std::u16string& SlotValueName(std::u16string_view base, int slot) {
    static const SlotNames give(kGiveWarning);
    static const SlotNames time(kTimeWarning);
    static const SlotNames sound(kSoundWarning);
    const SlotNames& names = base == kGiveWarning ? give : base == kTimeWarning ? time : sound;
    return names.names[slot];
}

// The whole save goes to the registry in one transaction, so that a save cut short never
// leaves a Count that disagrees with its subkeys, nor renumbered types without their counter.
class Batch {
  public:
    void Dword(std::u16string_view path, std::u16string_view name, std::int32_t value) {
        Add(path, name, kRegDword, Le32Bytes(static_cast<std::uint32_t>(value)));
    }
    void String(std::u16string_view path, std::u16string_view name, std::u16string_view text) {
        Add(path, name, kRegSz, Utf16LeWithTerminator(text));
    }
    // A large catalogue takes a moment to store: the user sees the wait cursor meanwhile. A
    // save that fails leaves the stored catalogue as it was and the one in memory in use.
    long Apply() {
        WindowSystem& windows = CurrentWindowSystem();
        CursorShape previous = windows.SetCursor(CursorShape::kWait);
        const long result = RegApplyChanges(changes_);
        windows.SetCursor(previous);
        if (result != kRegOk) {
            ReportStoreFailure("catalogue", result);
        }
        return result;
    }

  private:
    void Add(std::u16string_view path, std::u16string_view name, std::uint32_t type,
             std::vector<std::uint8_t> data) {
        RegChange change;
        change.kind = RegChange::Kind::kSetValue;
        change.root = kHkeyCurrentUser;
        change.path = std::u16string(path);
        change.name = std::u16string(name);
        change.type = type;
        change.data = std::move(data);
        changes_.push_back(std::move(change));
    }
    std::vector<RegChange> changes_;
};

template <typename T>
void CreateOrClear(ItemList<T>*& list, ItemListShape shape) {
    if (list == nullptr) {
        list = ItemListCreate<T>(shape);
    } else {
        ItemListClear(list);
    }
}

std::int32_t Flag(std::int32_t value) {
    return value != 0 ? 1 : 0;
}

bool IsOwnOverlay(const OverlayType& type) {
    return EqualsNoCase(FieldView(type.Name), kOwnOverlayName);
}

void ReadMap(Settings& settings) {
    ScopedRegKey key(kHkeyCurrentUser, ListKeyPath(kLastUsedMapKey));
    ReadStringValue(key.Key(), u"Name", u"", settings.MapName);
    ReadStringValue(key.Key(), u"Path", u"", settings.MapFolder);
}

void AskNavigatorForMap(Settings& settings) {
    NavDataSet dataSet{};
    if (NavGetDataSetInfo(dataSet) != 0) {
        return;
    }
    UseMap(settings, FieldView(dataSet.name), FieldView(dataSet.path));
}

// "<prefix>N" with N in decimal without leading zeros; false for any other name.
bool ParseElementIndex(std::u16string_view name, std::u16string_view prefix, std::int32_t& index) {
    constexpr std::size_t kMaxDigits = 10;
    if (name.size() <= prefix.size() || !EqualsNoCase(name.substr(0, prefix.size()), prefix)) {
        return false;
    }
    std::u16string_view digits = name.substr(prefix.size());
    if (digits.size() > kMaxDigits || (digits.size() > 1 && digits.front() == u'0')) {
        return false;
    }
    std::int64_t value = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9') {
            return false;
        }
        value = value * 10 + (c - u'0');
    }
    if (value > INT32_MAX) {
        return false;
    }
    index = static_cast<std::int32_t>(value);
    return true;
}

// The indexes below count that the list's subkeys bear out, in order. A record missing in
// the middle (a damaged registry) is skipped and the later ones are still read, or the next
// save would store the list without them; and a wild Count costs nothing, since only keys
// that exist are looked at.
std::vector<std::int32_t> StoredIndexes(const ScopedRegKey& list, std::u16string_view prefix,
                                        std::int32_t count) {
    std::vector<std::int32_t> indexes;
    std::u16string name;
    std::int32_t index = 0;
    for (std::uint32_t i = 0; RegEnumKey(list.Key(), i, &name) == kRegOk; ++i) {
        if (ParseElementIndex(name, prefix, index) && index < count) {
            indexes.push_back(index);
        }
    }
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

// Appends one record for every stored element of the list, its fields read by readFields.
template <typename T, typename ReadFields>
void ReadElements(const ScopedRegKey& list, const ListKeys& keys, ItemList<T>* items,
                  ReadFields readFields) {
    std::int32_t count = ReadDwordValue(list.Key(), u"Count", 0);
    for (std::int32_t n : StoredIndexes(list, keys.prefix, count)) {
        ScopedRegKey key(list.Key(), ElementKeyName(keys.prefix, n));
        if (!key.IsOpen()) {
            continue;
        }
        T item{};
        readFields(key.Key(), item);
        ItemListAppend(items, item);
    }
}

void ReadCountry(RegKey key, Country& country) {
    ReadStringValue(key, u"Name", u"", country.Name);
    country.ID = ReadDwordValue(key, u"ID", -1);
}

void ReadTypeCategory(RegKey key, TypeCategory& category) {
    ReadStringValue(key, u"Name", u"", category.Name);
    category.ID = ReadDwordValue(key, u"ID", -1);
    category.ParentID = ReadDwordValue(key, u"ParentID", 0);
}

void ReadCountries(Settings& settings) {
    ScopedRegKey list(kHkeyCurrentUser, ListKeyPath(kCountries.key));
    if (settings.MapName[0] != u'\0') {
        settings.MapCountryID = ReadDwordValue(list.Key(), FieldView(settings.MapName), 0);
    }
    ReadElements(list, kCountries, settings.Countries, ReadCountry);
}

void ReadTypeCategories(Settings& settings) {
    ScopedRegKey list(kHkeyCurrentUser, ListKeyPath(kTypeCategories.key));
    ReadElements(list, kTypeCategories, settings.TypeCategories, ReadTypeCategory);
}

void ReadType(RegKey key, OverlayType& type) {
    ReadStringValue(key, u"Name", u"", type.Name);
    type.ID = ReadDwordValue(key, u"ID", 0);
    type.CategoryID = ReadDwordValue(key, u"CategoryID", kLocalCategoryID);
    type.Synchronize = ReadDwordValue(key, u"Synchronize", 0);
    type.RedLightCamera = Flag(ReadDwordValue(key, u"RedLightCamera", 0));
    type.SpeedCamera = Flag(ReadDwordValue(key, u"SpeedCamera", 0));
    type.SectionCamera = Flag(ReadDwordValue(key, u"SectionCamera", 0));
    type.SpeedLimit = ReadDwordValue(key, u"SpeedLimit", 0);
    type.Described = Flag(ReadDwordValue(key, u"Described", 0));
    type.Detect = ReadDwordValue(key, u"Detect", 0);
    type.DetectionAngle = ReadDwordValue(key, u"DetectionAngle", kDefaultDetectionAngle);
    for (int slot = 0; slot < kWarningSlotCount; ++slot) {
        ReadStringValue(key, SlotValueName(kSoundWarning, slot), u"", type.SoundWarning[slot]);
        std::int32_t giveByDefault = type.SoundWarning[slot][0] != u'\0' ? 1 : 0;
        type.GiveWarning[slot] =
            ReadDwordValue(key, SlotValueName(kGiveWarning, slot), giveByDefault);
        type.TimeWarning[slot] =
            ReadDwordValue(key, SlotValueName(kTimeWarning, slot), kDefaultTimeWarning[slot]);
    }
    type.SectionTimeout = ReadDwordValue(key, u"SectionTimeout", kDefaultSectionTimeout);
}

std::uint32_t OverlayFileSize(const Settings& settings, const OverlayType& type) {
    return FileSizeOrZero(
        JoinPath(FieldView(settings.MapFolder), OverlayFileName(FieldView(type.Name), type.ID)));
}

// A stored type made ready for use: local unless a service category holds it, in use when it
// is a service overlay or its file has POIs, numbered when a local type still has no ID.
// Returns whether it was numbered.
bool SettleStoredType(const Settings& settings, OverlayType& type, std::int32_t& counter) {
    // Service categories are numbered from 1; a CategoryID of 0 names none, so such a type
    // is local everywhere: here, in the trees and in uploads.
    if (type.CategoryID == 0) {
        type.CategoryID = kLocalCategoryID;
    }
    if (type.CategoryID > 0) {
        type.InUse = 1;
        return false;
    }
    bool numbered = false;
    if (type.ID == 0 && !IsOwnOverlay(type)) {
        type.ID = --counter;
        numbered = true;
    }
    type.InUse = OverlayFileSize(settings, type) != 0 ? 1 : 0;
    return numbered;
}

// Returns whether the catalogue changed (local types numbered).
bool ReadTypes(Settings& settings, std::int32_t& counter) {
    ScopedRegKey list(kHkeyCurrentUser, ListKeyPath(kTypes.key));
    counter = ReadDwordValue(list.Key(), u"NonSyncableTypeID", 0);
    bool changed = false;
    ReadElements(list, kTypes, settings.Types, [&](RegKey key, OverlayType& type) {
        ReadType(key, type);
        if (SettleStoredType(settings, type, counter)) {
            changed = true;
        }
    });
    return changed;
}

bool KnowsOverlayFile(const ItemList<OverlayType>* types, std::u16string_view fileName) {
    for (int i = 0; i < ItemListCount(types); ++i) {
        const OverlayType* type = ItemListAt(types, i);
        if (EqualsNoCase(OverlayFileName(FieldView(type->Name), type->ID), fileName)) {
            return true;
        }
    }
    return false;
}

// A file whose name is too long for a type's Name gave a local type a shortened name; that type
// stands for the file from then on, or every load would add the same file once more.
bool KnowsShortenedName(const ItemList<OverlayType>* types, std::u16string_view fileName,
                        std::u16string_view name) {
    if (fileName.size() <= kOverlayNameMaxUsed) {
        return false;
    }
    for (int i = 0; i < ItemListCount(types); ++i) {
        const OverlayType* type = ItemListAt(types, i);
        if (type->ID <= 0 && EqualsNoCase(FieldView(type->Name), name)) {
            return true;
        }
    }
    return false;
}

bool AddMapFolderOverlays(Settings& settings, std::int32_t& counter) {
    bool changed = false;
    // JoinPath, as for every other look-up of these files: a stored folder without its final
    // backslash still lists its own overlays, not its neighbours'.
    auto found = Fs().Find(JoinPath(FieldView(settings.MapFolder), kOverlayPattern));
    for (const FindData& file : found) {
        if (file.isDirectory || KnowsOverlayFile(settings.Types, file.name)) {
            continue;
        }
        std::u16string_view name(file.name);
        name = name.substr(0, kOverlayNameMaxUsed);
        name.remove_suffix(std::min(name.size(), kOverlayExtensionChars));
        if (KnowsShortenedName(settings.Types, file.name, name)) {
            continue;
        }
        OverlayType type{};
        ResetOverlayType(type, kResetAllSettings);
        CopyCut(type.Name, name);
        type.ID = IsOwnOverlay(type) ? 0 : --counter;
        type.InUse = 1;
        if (ItemListAppend(settings.Types, type) != 0) {
            changed = true;
        }
    }
    return changed;
}

bool AddOwnOverlay(Settings& settings) {
    for (int i = 0; i < ItemListCount(settings.Types); ++i) {
        if (IsOwnOverlay(*ItemListAt(settings.Types, i))) {
            return false;
        }
    }
    OverlayType own{};
    ResetOverlayType(own, kResetAllSettings);
    CopyCut(own.Name, kOwnOverlayName);
    own.ID = 0;
    own.InUse = 0;
    return ItemListAppend(settings.Types, own) != 0;
}

// The list's Count and one subkey per element, its fields added by addFields.
template <typename T, typename AddFields>
void AddElements(Batch& batch, const ListKeys& keys, const ItemList<T>* items,
                 AddFields addFields) {
    batch.Dword(ListKeyPath(keys.key), u"Count", ItemListCount(items));
    for (int n = 0; n < ItemListCount(items); ++n) {
        addFields(batch, ElementKeyPath(keys, n), *ItemListAt(items, n));
    }
}

void AddCountry(Batch& batch, const std::u16string& path, const Country& country) {
    batch.String(path, u"Name", FieldView(country.Name));
    batch.Dword(path, u"ID", country.ID);
}

void AddTypeCategory(Batch& batch, const std::u16string& path, const TypeCategory& category) {
    batch.String(path, u"Name", FieldView(category.Name));
    batch.Dword(path, u"ID", category.ID);
    batch.Dword(path, u"ParentID", category.ParentID);
}

void AddType(Batch& batch, const std::u16string& path, const OverlayType& type) {
    batch.String(path, u"Name", FieldView(type.Name));
    batch.Dword(path, u"ID", type.ID);
    batch.Dword(path, u"CategoryID", type.CategoryID);
    batch.Dword(path, u"Synchronize", type.Synchronize);
    batch.Dword(path, u"RedLightCamera", Flag(type.RedLightCamera));
    batch.Dword(path, u"SpeedCamera", Flag(type.SpeedCamera));
    batch.Dword(path, u"SectionCamera", Flag(type.SectionCamera));
    batch.Dword(path, u"SpeedLimit", type.SpeedLimit);
    batch.Dword(path, u"Described", Flag(type.Described));
    batch.Dword(path, u"Detect", type.Detect);
    batch.Dword(path, u"DetectionAngle", type.DetectionAngle);
    for (int slot = 0; slot < kWarningSlotCount; ++slot) {
        batch.Dword(path, SlotValueName(kGiveWarning, slot), type.GiveWarning[slot]);
        batch.Dword(path, SlotValueName(kTimeWarning, slot), type.TimeWarning[slot]);
        batch.String(path, SlotValueName(kSoundWarning, slot), FieldView(type.SoundWarning[slot]));
    }
    batch.Dword(path, u"SectionTimeout", type.SectionTimeout);
}

void AddCatalogue(const Settings& settings, Batch& batch) {
    if (settings.MapName[0] != u'\0') {
        batch.Dword(ListKeyPath(kCountries.key), FieldView(settings.MapName),
                    settings.MapCountryID);
    }
    AddElements(batch, kCountries, settings.Countries, AddCountry);
    AddElements(batch, kTypeCategories, settings.TypeCategories, AddTypeCategory);
    AddElements(batch, kTypes, settings.Types, AddType);
}

}  // namespace

void LoadCatalogue(Settings& settings, int ask) {
    CreateOrClear(settings.Countries, kCountriesShape);
    CreateOrClear(settings.TypeCategories, kTypeCategoriesShape);
    CreateOrClear(settings.Types, kOverlayTypesShape);

    ReadMap(settings);
    if (ask != kStoredMap) {
        AskNavigatorForMap(settings);
    }
    ReadCountries(settings);
    ReadTypeCategories(settings);

    std::int32_t counter = 0;
    bool changed = ReadTypes(settings, counter);
    if (settings.MapName[0] != u'\0' && AddMapFolderOverlays(settings, counter)) {
        changed = true;
    }
    if (AddOwnOverlay(settings)) {
        changed = true;
    }
    if (changed) {
        Batch batch;
        AddCatalogue(settings, batch);
        batch.Dword(ListKeyPath(kTypes.key), u"NonSyncableTypeID", counter);
        static_cast<void>(batch.Apply());  // reported; the catalogue loaded stays in use
    }
}

long UseMap(Settings& settings, std::u16string_view name, std::u16string_view folder) {
    CopyCut(settings.MapName, name);
    CopyCut(settings.MapFolder, folder);
    // The map stays in use for this run even when it cannot be remembered for the next.
    ScopedRegKey key;
    long result = key.Create(kHkeyCurrentUser, ListKeyPath(kLastUsedMapKey));
    if (result == kRegOk) {
        WriteStringValue(key.Key(), u"Name", FieldView(settings.MapName));
        WriteStringValue(key.Key(), u"Path", FieldView(settings.MapFolder));
        result = key.Close();
    }
    if (result != kRegOk) {
        ReportStoreFailure("last used map", result);
    }
    return result;
}

long SaveCatalogue(const Settings& settings) {
    Batch batch;
    AddCatalogue(settings, batch);
    return batch.Apply();
}

void ResetOverlayType(OverlayType& type, int full) {
    type.CategoryID = kLocalCategoryID;
    type.RedLightCamera = 0;
    type.SpeedCamera = 0;
    type.SectionCamera = 0;
    type.SpeedLimit = 0;
    type.Described = 0;
    if (full == kResetServiceFields) {
        return;
    }
    type.Synchronize = 0;
    type.InUse = 1;
    type.DetectionAngle = kDefaultDetectionAngle;
    type.Detect = 0;
    for (int slot = 0; slot < kWarningSlotCount; ++slot) {
        type.SoundWarning[slot][0] = u'\0';
        type.GiveWarning[slot] = 0;
        type.TimeWarning[slot] = kDefaultTimeWarning[slot];
    }
    type.SectionTimeout = kDefaultSectionTimeout;
}

void CopyWarningSettings(const OverlayType& source, OverlayType& destination, int withSpeeding) {
    destination.Synchronize = source.Synchronize;
    destination.Detect = source.Detect;
    destination.DetectionAngle = source.DetectionAngle;
    for (int slot = 0; slot < kWarningSlotCount; ++slot) {
        destination.TimeWarning[slot] = source.TimeWarning[slot];
        if (slot == kSpeedingWarningSlot && withSpeeding == kKeepSpeedingWarning) {
            continue;
        }
        destination.GiveWarning[slot] = source.GiveWarning[slot];
        CopyCut(destination.SoundWarning[slot], FieldView(source.SoundWarning[slot]));
    }
    destination.SectionTimeout = source.SectionTimeout;
}

OverlayType* FindTypeById(ItemList<OverlayType>* types, std::int32_t id) {
    int index = FindTypeIndexById(types, id);
    return index >= 0 ? ItemListAt(types, index) : nullptr;
}

const OverlayType* FindTypeById(const ItemList<OverlayType>* types, std::int32_t id) {
    int index = FindTypeIndexById(types, id);
    return index >= 0 ? ItemListAt(types, index) : nullptr;
}

int FindTypeIndexById(const ItemList<OverlayType>* types, std::int32_t id) {
    for (int i = 0; i < ItemListCount(types); ++i) {
        if (ItemListAt(types, i)->ID == id) {
            return i;
        }
    }
    return -1;
}

void DestroyCatalogueLists(Settings& settings) {
    ItemListDestroy(settings.Countries);
    ItemListDestroy(settings.TypeCategories);
    ItemListDestroy(settings.Types);
    settings.Countries = nullptr;
    settings.TypeCategories = nullptr;
    settings.Types = nullptr;
}

}  // namespace ks
