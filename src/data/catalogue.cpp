#include "data/catalogue.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "data/overlay_files.h"
#include "data/registry_values.h"
#include "data/settings.h"
#include "navlink/nav_requests.h"
#include "platform/byte_order.h"
#include "platform/device_fs.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/window_system.h"

namespace ks {
namespace {

constexpr char16_t kLastUsedMapKey[] = u"LastUsedMap";
constexpr char16_t kCountriesKey[] = u"Countries";
constexpr char16_t kTypeCategoriesKey[] = u"TypeCategories";
constexpr char16_t kTypesKey[] = u"Types";
constexpr char16_t kOverlayPattern[] = u"*.OV2";
constexpr std::size_t kOverlayExtensionChars = 4;  // ".ov2"

constexpr char16_t kGiveWarning[] = u"GiveWarning";
constexpr char16_t kTimeWarning[] = u"TimeWarning";
constexpr char16_t kSoundWarning[] = u"SoundWarning";

std::u16string ListKeyPath(std::u16string_view listKey) {
    return FormatText(u"%s\\%s", {kSettingsKeyPath, listKey});
}

std::u16string ElementKeyPath(std::u16string_view listKey, std::u16string_view prefix, int index) {
    return FormatText(u"%s\\%s\\%s%d", {kSettingsKeyPath, listKey, prefix, index});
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

// A key opened for reading, closed when it goes; kRegNoKey when it did not open, so that every
// read gives its default.
class ReadKey {
  public:
    explicit ReadKey(std::u16string_view path) : ReadKey(kHkeyCurrentUser, path) {}
    // A subkey of a key already open: found from there rather than from the root.
    ReadKey(RegKey parent, std::u16string_view subkey) {
        if (parent == kRegNoKey || RegOpenKey(parent, subkey, RegAccess::kRead, &key_) != kRegOk) {
            key_ = kRegNoKey;
        }
    }
    ~ReadKey() {
        if (key_ != kRegNoKey) {
            RegCloseKey(key_);
        }
    }
    ReadKey(const ReadKey&) = delete;
    ReadKey& operator=(const ReadKey&) = delete;
    bool IsOpen() const { return key_ != kRegNoKey; }
    RegKey Key() const { return key_; }

  private:
    RegKey key_ = kRegNoKey;
};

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
    // A large catalogue takes a moment to store: the user sees the wait cursor meanwhile.
    long Apply() {
        WindowSystem& windows = CurrentWindowSystem();
        CursorShape previous = windows.SetCursor(CursorShape::kWait);
        long result = RegApplyChanges(changes_);
        windows.SetCursor(previous);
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
    ReadKey key(ListKeyPath(kLastUsedMapKey));
    ReadStringValue(key.Key(), u"Name", u"", settings.MapName);
    ReadStringValue(key.Key(), u"Path", u"", settings.MapFolder);
}

void AskNavigatorForMap(Settings& settings) {
    NavDataSet dataSet{};
    if (NavGetDataSetInfo(dataSet) != 0) {
        return;
    }
    CopyCut(settings.MapName, FieldView(dataSet.name));
    CopyCut(settings.MapFolder, FieldView(dataSet.path));
    RegKey key = kRegNoKey;
    if (RegCreateKey(kHkeyCurrentUser, ListKeyPath(kLastUsedMapKey), &key) != kRegOk) {
        return;
    }
    WriteStringValue(key, u"Name", FieldView(settings.MapName));
    WriteStringValue(key, u"Path", FieldView(settings.MapFolder));
    RegCloseKey(key);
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
std::vector<std::int32_t> StoredIndexes(const ReadKey& list, std::u16string_view prefix,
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

void ReadCountries(Settings& settings) {
    ReadKey list(ListKeyPath(kCountriesKey));
    if (settings.MapName[0] != u'\0') {
        settings.MapCountryID = ReadDwordValue(list.Key(), FieldView(settings.MapName), 0);
    }
    std::int32_t count = ReadDwordValue(list.Key(), u"Count", 0);
    for (std::int32_t n : StoredIndexes(list, u"Country", count)) {
        ReadKey key(list.Key(), ElementKeyName(u"Country", n));
        if (!key.IsOpen()) {
            continue;
        }
        Country country{};
        ReadStringValue(key.Key(), u"Name", u"", country.Name);
        country.ID = ReadDwordValue(key.Key(), u"ID", -1);
        ItemListAppend(settings.Countries, country);
    }
}

void ReadTypeCategories(Settings& settings) {
    ReadKey list(ListKeyPath(kTypeCategoriesKey));
    std::int32_t count = ReadDwordValue(list.Key(), u"Count", 0);
    for (std::int32_t n : StoredIndexes(list, u"TypeCategory", count)) {
        ReadKey key(list.Key(), ElementKeyName(u"TypeCategory", n));
        if (!key.IsOpen()) {
            continue;
        }
        TypeCategory category{};
        ReadStringValue(key.Key(), u"Name", u"", category.Name);
        category.ID = ReadDwordValue(key.Key(), u"ID", -1);
        category.ParentID = ReadDwordValue(key.Key(), u"ParentID", 0);
        ItemListAppend(settings.TypeCategories, category);
    }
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

// Returns whether the catalogue changed (local types numbered).
bool ReadTypes(Settings& settings, std::int32_t& counter) {
    ReadKey list(ListKeyPath(kTypesKey));
    counter = ReadDwordValue(list.Key(), u"NonSyncableTypeID", 0);
    std::int32_t count = ReadDwordValue(list.Key(), u"Count", 0);
    bool changed = false;
    for (std::int32_t n : StoredIndexes(list, u"Type", count)) {
        ReadKey key(list.Key(), ElementKeyName(u"Type", n));
        if (!key.IsOpen()) {
            continue;
        }
        OverlayType type{};
        ReadType(key.Key(), type);
        // Service categories are numbered from 1; a CategoryID of 0 names none, so such a type
        // is local everywhere: here, in the trees and in uploads.
        if (type.CategoryID == 0) {
            type.CategoryID = kLocalCategoryID;
        }
        if (type.CategoryID > 0) {
            type.InUse = 1;
        } else {
            if (type.ID == 0 && !IsOwnOverlay(type)) {
                type.ID = --counter;
                changed = true;
            }
            type.InUse = OverlayFileSize(settings, type) != 0 ? 1 : 0;
        }
        ItemListAppend(settings.Types, type);
    }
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
        ResetOverlayType(type, 1);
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
    ResetOverlayType(own, 1);
    CopyCut(own.Name, kOwnOverlayName);
    own.ID = 0;
    own.InUse = 0;
    return ItemListAppend(settings.Types, own) != 0;
}

void AddCatalogue(const Settings& settings, Batch& batch) {
    std::u16string countries = ListKeyPath(kCountriesKey);
    if (settings.MapName[0] != u'\0') {
        batch.Dword(countries, FieldView(settings.MapName), settings.MapCountryID);
    }
    batch.Dword(countries, u"Count", ItemListCount(settings.Countries));
    for (int n = 0; n < ItemListCount(settings.Countries); ++n) {
        const Country* country = ItemListAt(settings.Countries, n);
        std::u16string path = ElementKeyPath(kCountriesKey, u"Country", n);
        batch.String(path, u"Name", FieldView(country->Name));
        batch.Dword(path, u"ID", country->ID);
    }

    batch.Dword(ListKeyPath(kTypeCategoriesKey), u"Count", ItemListCount(settings.TypeCategories));
    for (int n = 0; n < ItemListCount(settings.TypeCategories); ++n) {
        const TypeCategory* category = ItemListAt(settings.TypeCategories, n);
        std::u16string path = ElementKeyPath(kTypeCategoriesKey, u"TypeCategory", n);
        batch.String(path, u"Name", FieldView(category->Name));
        batch.Dword(path, u"ID", category->ID);
        batch.Dword(path, u"ParentID", category->ParentID);
    }

    batch.Dword(ListKeyPath(kTypesKey), u"Count", ItemListCount(settings.Types));
    for (int n = 0; n < ItemListCount(settings.Types); ++n) {
        const OverlayType* type = ItemListAt(settings.Types, n);
        std::u16string path = ElementKeyPath(kTypesKey, u"Type", n);
        batch.String(path, u"Name", FieldView(type->Name));
        batch.Dword(path, u"ID", type->ID);
        batch.Dword(path, u"CategoryID", type->CategoryID);
        batch.Dword(path, u"Synchronize", type->Synchronize);
        batch.Dword(path, u"RedLightCamera", Flag(type->RedLightCamera));
        batch.Dword(path, u"SpeedCamera", Flag(type->SpeedCamera));
        batch.Dword(path, u"SectionCamera", Flag(type->SectionCamera));
        batch.Dword(path, u"SpeedLimit", type->SpeedLimit);
        batch.Dword(path, u"Described", Flag(type->Described));
        batch.Dword(path, u"Detect", type->Detect);
        batch.Dword(path, u"DetectionAngle", type->DetectionAngle);
        for (int slot = 0; slot < kWarningSlotCount; ++slot) {
            batch.Dword(path, SlotValueName(kGiveWarning, slot), type->GiveWarning[slot]);
            batch.Dword(path, SlotValueName(kTimeWarning, slot), type->TimeWarning[slot]);
            batch.String(path, SlotValueName(kSoundWarning, slot),
                         FieldView(type->SoundWarning[slot]));
        }
        batch.Dword(path, u"SectionTimeout", type->SectionTimeout);
    }
}

}  // namespace

void LoadCatalogue(Settings& settings, int ask) {
    CreateOrClear(settings.Countries, kCountriesShape);
    CreateOrClear(settings.TypeCategories, kTypeCategoriesShape);
    CreateOrClear(settings.Types, kOverlayTypesShape);

    ReadMap(settings);
    if (ask != 0) {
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
        batch.Dword(ListKeyPath(kTypesKey), u"NonSyncableTypeID", counter);
        batch.Apply();
    }
}

void SaveCatalogue(const Settings& settings) {
    Batch batch;
    AddCatalogue(settings, batch);
    batch.Apply();
}

void ResetOverlayType(OverlayType& type, int full) {
    type.CategoryID = kLocalCategoryID;
    type.RedLightCamera = 0;
    type.SpeedCamera = 0;
    type.SectionCamera = 0;
    type.SpeedLimit = 0;
    type.Described = 0;
    if (full == 0) {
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
        if (slot == kSpeedingWarningSlot && withSpeeding == 0) {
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
