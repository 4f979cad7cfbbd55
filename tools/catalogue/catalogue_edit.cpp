/*
 * Loads, edits and saves the catalogue for command-line work, turning registry failures into a
 * return code and a message. The load and save calls report failures through a sink, which stores
 * the code in one shared variable; StoreResult reads and clears it after each step. OpenCatalogue
 * installs that sink, so it must run before ReloadCatalogue or SaveCatalogueChecked for their
 * results to mean anything.
 */
#include "catalogue_edit.h"

#include "data/store_failures.h"
#include "platform/device_fs.h"
#include "platform/text.h"

namespace ks {
namespace {

// Zero means no failure. A later failure overwrites an earlier one, so the last code is reported.
long g_storeFailure = 0;

void NoteStoreFailure(std::string_view, long result) {
    g_storeFailure = result;
}

// Failures of the registry are silent in the program, which carries on with what it holds;
// a tool must say that its work did not land.
int StoreResult(std::string_view what, std::string& error) {
    if (g_storeFailure == 0) {
        return 0;
    }
    error = std::string(what) + " could not be stored (registry error " +
            std::to_string(g_storeFailure) + ")";
    // Cleared once reported, so that the next step does not fail for this one's error.
    g_storeFailure = 0;
    return 1;
}

}  // namespace

// If several flags are set, section wins over red light and red light over speed.
TypeKind KindOf(const OverlayType& type) {
    if (type.SectionCamera != 0) {
        return TypeKind::kSection;
    }
    if (type.RedLightCamera != 0) {
        return TypeKind::kRedLight;
    }
    return type.SpeedCamera != 0 ? TypeKind::kSpeed : TypeKind::kOther;
}

void SetKind(OverlayType& type, TypeKind kind) {
    type.SpeedCamera = kind == TypeKind::kSpeed ? 1 : 0;
    type.RedLightCamera = kind == TypeKind::kRedLight ? 1 : 0;
    type.SectionCamera = kind == TypeKind::kSection ? 1 : 0;
}

const char* TypeKindName(TypeKind kind) {
    switch (kind) {
        case TypeKind::kSpeed:
            return "speed";
        case TypeKind::kRedLight:
            return "redlight";
        case TypeKind::kSection:
            return "section";
        case TypeKind::kOther:
            return "other";
    }
    return "other";
}

bool ParseTypeKind(std::string_view text, TypeKind& kind) {
    // Compares with the names TypeKindName gives, case included. On no match, kind keeps its
    // value.
    for (TypeKind k :
         {TypeKind::kSpeed, TypeKind::kRedLight, TypeKind::kSection, TypeKind::kOther}) {
        if (text == TypeKindName(k)) {
            kind = k;
            return true;
        }
    }
    return false;
}

std::u16string BundledSound(TypeKind kind, int slot) {
    // Rows are indexed by the numeric value of TypeKind, so their order must follow the enum. Red
    // light with slot 1 gives an empty string; section with slot 3 gives section_end.wav.
    static constexpr const char16_t* kSounds[][kWarningSlotCount] = {
        {u"first_warning", u"too_fast", u"last_warning", nullptr},                 // speed
        {u"redlight_first", nullptr, u"redlight_last", nullptr},                   // red light
        {u"section_first", u"section_speeding", u"last_warning", u"section_end"},  // section
        {u"first_warning", u"too_fast", u"last_warning", nullptr},                 // other
    };
    if (slot < 0 || slot >= kWarningSlotCount) {
        return {};
    }
    const char16_t* name = kSounds[static_cast<int>(kind)][slot];
    if (name == nullptr) {
        return {};
    }
    return std::u16string(kProgramFolder) + u"\\sounds\\" + name + u".wav";
}

void TurnOnBundledWarnings(OverlayType& type) {
    const TypeKind kind = KindOf(type);
    type.Detect = 1;
    for (int slot = 0; slot < kWarningSlotCount; ++slot) {
        std::u16string sound = BundledSound(kind, slot);
        // Slots without a bundled sound are switched off and their old sound is overwritten too.
        type.GiveWarning[slot] = sound.empty() ? 0 : 1;
        CopyCut(type.SoundWarning[slot], sound);
    }
}

std::string MapFolderOrDefault(const std::string& mapName, const std::string& folder) {
    std::string result = folder.empty() ? "\\TomTom\\Maps\\" + mapName + "\\" : folder;
    // The result cannot be empty here, so back() is valid.
    if (result.back() != '\\') {
        result += '\\';
    }
    return result;
}

int OpenCatalogue(Settings& settings, const std::string& mapName, const std::string& mapFolder,
                  std::string& error) {
    // Installed before the first load, so failures in LoadSettings are caught as well.
    SetStoreFailureSink(NoteStoreFailure);
    LoadSettings(settings);
    if (!mapName.empty()) {
        UseMap(settings, Utf8ToUtf16(mapName), Utf8ToUtf16(MapFolderOrDefault(mapName, mapFolder)));
        if (StoreResult("the map in use", error) != 0) {
            return 1;
        }
    }
    return ReloadCatalogue(settings, error);
}

int ReloadCatalogue(Settings& settings, std::string& error) {
    LoadCatalogue(settings, kStoredMap);
    return StoreResult("the catalogue", error);
}

int SaveCatalogueChecked(const Settings& settings, std::string& error) {
    SaveCatalogue(settings);
    return StoreResult("the catalogue", error);
}

OverlayType* FindTypeByName(Settings& settings, std::u16string_view name) {
    for (int i = 0; i < ItemListCount(settings.Types); ++i) {
        OverlayType* type = ItemListAt(settings.Types, i);
        if (EqualsNoCase(FieldView(type->Name), name)) {
            return type;
        }
    }
    return nullptr;
}

}  // namespace ks
