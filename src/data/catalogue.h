#pragma once
// The overlay catalogue: the service's countries and type categories, and one OverlayType for
// every overlay the program knows, with the user's warning settings for it. It lives in the three
// lists of Settings and is kept in the registry under the settings key.

#include <cstdint>
#include <string_view>

#include "platform/item_list.h"

namespace ks {

struct Settings;

inline constexpr int kCatalogueNameChars =
    50;                                       // Country and TypeCategory names, terminator included
inline constexpr int kOverlayNameChars = 56;  // OverlayType::Name, terminator included
inline constexpr int kOverlayNameMaxUsed = 50;  // characters of an overlay name actually used
inline constexpr int kSoundPathChars = 256;     // one SoundWarning path, terminator included

struct Country {
    std::int32_t ID;
    char16_t Name[kCatalogueNameChars];
};

struct TypeCategory {
    std::int32_t ID;
    char16_t Name[kCatalogueNameChars];
    std::int32_t ParentID;  // 0 at the top
};

// The four warnings of a type, index into GiveWarning, TimeWarning and SoundWarning.
enum WarningSlot : int {
    kFirstWarningSlot = 0,     // seconds before the POI
    kSpeedingWarningSlot = 1,  // seconds before the POI
    kLastWarningSlot = 2,      // seconds before the POI
    kSectionWarningSlot = 3,   // repeat interval of the speeding warning inside a section
};
inline constexpr int kWarningSlotCount = 4;
inline constexpr std::int32_t kDefaultTimeWarning[kWarningSlotCount] = {30, 20, 10, 15};
inline constexpr std::int32_t kDefaultDetectionAngle = 25;
inline constexpr std::int32_t kDefaultSectionTimeout = 5;  // minutes

// CategoryID of an overlay the service does not know. Service categories start at 1; a stored 0
// names none and is read as local.
inline constexpr std::int32_t kLocalCategoryID = -1;

// The overlay that holds the POIs the user records; its ID is 0.
inline constexpr char16_t kOwnOverlayName[] = u"Kerbsentry";

struct OverlayType {
    std::int32_t InUse;       // belongs to the current map; not stored
    std::int32_t ID;          // > 0 service overlay, 0 the own overlay, < 0 local overlay
    std::int32_t CategoryID;  // the TypeCategory of a service overlay; -1 for local overlays
    std::int32_t Synchronize;
    char16_t Name[kOverlayNameChars];  // at most kOverlayNameMaxUsed characters; the file stem
    std::int32_t Detect;
    std::int32_t DetectionAngle;  // half-width in degrees of the sector around the heading
    std::int32_t GiveWarning[kWarningSlotCount];
    std::int32_t TimeWarning[kWarningSlotCount];
    char16_t SoundWarning[kWarningSlotCount][kSoundPathChars];  // full ".wav" path, empty: none
    std::int32_t RedLightCamera;                                // 0 or 1
    std::int32_t SpeedCamera;                                   // 0 or 1
    std::int32_t SectionCamera;                                 // 0 or 1
    std::int32_t SpeedLimit;      // in the SpeedUnit of the settings; 0 for none
    std::int32_t Described;       // 0 or 1, kept for the service
    std::int32_t ImageIndex;      // in the image list of the overlay trees; not stored
    std::int32_t SectionTimeout;  // minutes
};

// LoadCatalogue's ask.
enum CatalogueMapSource : int {
    kStoredMap = 0,           // the map remembered in the registry
    kAskNavigatorForMap = 1,  // the navigator's map, remembered for the next time
};
// Empties the three lists (creating them when missing), settles the map in use (from the
// navigator when ask is non-zero), reads the catalogue, adds the map folder's unknown overlay
// files and the own overlay, and saves when anything was added or renumbered. A save that fails
// is reported (store_failures.h) and the catalogue loaded stays in use.
void LoadCatalogue(Settings& settings, int ask);
// Makes name and folder the map in use and remembers them for the next load, as a map reported
// by the navigator is: for the tools, which have no navigator to ask. The registry's result.
long UseMap(Settings& settings, std::u16string_view name, std::u16string_view folder);
// Writes the countries (with the current map's country), categories and types in one
// transaction: kRegOk, or the registry's failure (reported, and nothing of it stored).
long SaveCatalogue(const Settings& settings);

// ResetOverlayType's full.
enum OverlayTypeReset : int {
    kResetServiceFields = 0,
    kResetAllSettings = 1,  // the warning settings back to their defaults as well
};
// Clears the service-given fields; full also restores every warning setting's default.
// ID, Name and ImageIndex are never touched.
void ResetOverlayType(OverlayType& type, int full);

// CopyWarningSettings' withSpeeding.
enum SpeedingWarningCopy : int { kKeepSpeedingWarning = 0, kCopySpeedingWarning = 1 };
// The user's warning settings; slot 01 (speeding) only when withSpeeding is non-zero.
void CopyWarningSettings(const OverlayType& source, OverlayType& destination, int withSpeeding);
// First type with that ID, or nullptr.
[[nodiscard]] OverlayType* FindTypeById(ItemList<OverlayType>* types, std::int32_t id);
[[nodiscard]] const OverlayType* FindTypeById(const ItemList<OverlayType>* types, std::int32_t id);
// Its index, or -1.
[[nodiscard]] int FindTypeIndexById(const ItemList<OverlayType>* types, std::int32_t id);

// Frees the three catalogue lists of settings (shutdown) and sets them to no list.
void DestroyCatalogueLists(Settings& settings);

}  // namespace ks
