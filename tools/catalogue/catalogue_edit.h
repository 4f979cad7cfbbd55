#pragma once
// The catalogue as the tools change it: the map to work on, a type's kind, its warnings with
// the bundled sounds, and a save that says whether it reached the registry.

#include <string>
#include <string_view>

#include "data/catalogue.h"
#include "data/settings.h"

namespace ks {

enum class TypeKind { kSpeed, kRedLight, kSection, kOther };

[[nodiscard]] TypeKind KindOf(const OverlayType& type);
void SetKind(OverlayType& type, TypeKind kind);
const char* TypeKindName(TypeKind kind);  // "speed", "redlight", "section", "other"
[[nodiscard]] bool ParseTypeKind(std::string_view text, TypeKind& kind);

// The sound the program brings for a warning slot of a kind (in its sounds folder below
// "\Program Files\Kerbsentry"), empty where that kind has no such warning (a red-light camera has
// no speeding warning; only sections have the fourth slot).
[[nodiscard]] std::u16string BundledSound(TypeKind kind, int slot);

// Detection on, and the kind's warnings with the bundled sounds: first, speeding (not for
// red-light cameras) and last; for sections also the end-of-section slot.
void TurnOnBundledWarnings(OverlayType& type);

// Settings and catalogue loaded, with mapName and mapFolder made the map in use first when
// mapName is not empty (else the stored one). Returns 0, or 1 with a reason.
[[nodiscard]] int OpenCatalogue(Settings& settings, const std::string& mapName,
                                const std::string& mapFolder, std::string& error);
// Loads the catalogue of the map in use again (after its folder changed). Returns 0 or 1.
[[nodiscard]] int ReloadCatalogue(Settings& settings, std::string& error);
// Saves the catalogue. Returns 0, or 1 when the registry refused it.
[[nodiscard]] int SaveCatalogueChecked(const Settings& settings, std::string& error);

// The map folder of --folder, or "\TomTom\Maps\NAME\" when none is given; always with a final
// backslash.
[[nodiscard]] std::string MapFolderOrDefault(const std::string& mapName, const std::string& folder);

// The first type of that name (without regard to case), or nullptr.
[[nodiscard]] OverlayType* FindTypeByName(Settings& settings, std::u16string_view name);

}  // namespace ks
