// kerbsentry-catalogue: the overlay catalogue and each type's warnings from the command line,
// for people without the settings dialogs and for scripts.

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalogue_edit.h"
#include "platform/device_fs.h"
#include "platform/text.h"
#include "tool_cli.h"

namespace {

constexpr char kProgram[] = "kerbsentry-catalogue";
constexpr const char* kStages[ks::kWarningSlotCount] = {"first", "speeding", "last", "section"};
constexpr int kMaxLimit = 400;
constexpr int kMaxAngle = 180;

constexpr const char* kDescription =
    "usage: kerbsentry-catalogue [--device-root DIR] [--map NAME [--folder PATH]] list\n"
    "           [--names] [--local] [--silent]\n"
    "       kerbsentry-catalogue [--device-root DIR] [--map NAME [--folder PATH]] set NAME\n"
    "           [--kind speed|redlight|section|other] [--limit N] [--detect on|off]\n"
    "           [--warn first,speeding,last,section|none] [--sound STAGE=DEVICEPATH]\n"
    "           [--angle N]\n"
    "\n"
    "The catalogue of the map in use (the one Kerbsentry used last, or --map NAME with its\n"
    "folder, by default \\TomTom\\Maps\\NAME\\, which then becomes the map in use). Overlay\n"
    "files of the map's folder that the catalogue does not know yet are taken in first, as\n"
    "Kerbsentry does at start, so set works for an overlay that exists only as a file.\n"
    "\n"
    "list          one JSON object a line per overlay type; --names prints only the names;\n"
    "              --local only overlays of your own (not from the service), --silent only\n"
    "              those whose detection is off.\n"
    "set NAME      changes the type of that name (without regard to case):\n"
    "  --kind        what its POIs are; speed, redlight and section change how it warns\n"
    "  --limit N     the speed limit at its POIs in Kerbsentry's speed unit, 0 for none\n"
    "  --detect      warn for its POIs or not\n"
    "  --warn LIST   exactly these warnings on (first, speeding, last; section: the speeding\n"
    "                repeat and end sound inside a section), the others off; a warning turned\n"
    "                on without a sound gets the bundled one of the type's kind\n"
    "  --sound STAGE=DEVICEPATH  the .wav (a device path) of one stage; may be repeated\n"
    "  --angle N     half-width in degrees of the sector ahead in which POIs are detected";

nlohmann::ordered_json TypeJson(const ks::OverlayType& type) {
    nlohmann::ordered_json line;
    line["name"] = ks::Utf16ToUtf8(ks::FieldView(type.Name));
    line["id"] = type.ID;
    line["category"] = type.CategoryID;
    line["in_use"] = type.InUse != 0;
    line["kind"] = ks::TypeKindName(ks::KindOf(type));
    line["limit"] = type.SpeedLimit;
    line["detect"] = type.Detect != 0;
    line["angle"] = type.DetectionAngle;
    for (int slot = 0; slot < ks::kWarningSlotCount; ++slot) {
        nlohmann::ordered_json stage;
        stage["on"] = type.GiveWarning[slot] != 0;
        stage["seconds"] = type.TimeWarning[slot];
        stage["sound"] = ks::Utf16ToUtf8(ks::FieldView(type.SoundWarning[slot]));
        line[kStages[slot]] = stage;
    }
    line["section_timeout"] = type.SectionTimeout;
    return line;
}

int StageSlot(const std::string& stage) {
    for (int slot = 0; slot < ks::kWarningSlotCount; ++slot) {
        if (stage == kStages[slot]) {
            return slot;
        }
    }
    return -1;
}

struct SetOptions {
    std::string name;
    std::string kind, detect, warn;
    std::vector<std::string> sounds;
    int limit = -1, angle = -1;
};

// The changes checked before any is made: a bad option changes nothing.
struct SetChanges {
    bool hasKind = false;
    ks::TypeKind kind = ks::TypeKind::kOther;
    int detect = -1;
    bool hasWarn = false;
    bool warn[ks::kWarningSlotCount] = {};
    std::u16string sound[ks::kWarningSlotCount];
    bool hasSound[ks::kWarningSlotCount] = {};
};

bool CheckSet(const SetOptions& options, SetChanges& changes, std::string& error) {
    if (!options.kind.empty()) {
        changes.hasKind = ks::ParseTypeKind(options.kind, changes.kind);
        if (!changes.hasKind) {
            error = "--kind wants speed, redlight, section or other: " + options.kind;
            return false;
        }
    }
    if (!options.detect.empty()) {
        if (options.detect != "on" && options.detect != "off") {
            error = "--detect wants on or off: " + options.detect;
            return false;
        }
        changes.detect = options.detect == "on" ? 1 : 0;
    }
    if (!options.warn.empty()) {
        changes.hasWarn = true;
        if (options.warn != "none") {
            std::istringstream stages(options.warn);
            std::string stage;
            while (std::getline(stages, stage, ',')) {
                const int slot = StageSlot(stage);
                if (slot < 0) {
                    error = "--warn wants first, speeding, last, section or none: " + stage;
                    return false;
                }
                changes.warn[slot] = true;
            }
        }
    }
    for (const std::string& sound : options.sounds) {
        const std::size_t equals = sound.find('=');
        const int slot = equals == std::string::npos ? -1 : StageSlot(sound.substr(0, equals));
        std::u16string path =
            ks::Utf8ToUtf16(sound.substr(equals == std::string::npos ? 0 : equals + 1));
        if (slot < 0) {
            error =
                "--sound wants STAGE=DEVICEPATH, STAGE first, speeding, last or section: " + sound;
            return false;
        }
        if (path.size() >= ks::kSoundPathChars) {
            error = "--sound: the path is longer than " + std::to_string(ks::kSoundPathChars - 1) +
                    " characters";
            return false;
        }
        changes.sound[slot] = path;
        changes.hasSound[slot] = true;
    }
    if (options.limit > kMaxLimit) {
        error = "--limit wants 0 to " + std::to_string(kMaxLimit);
        return false;
    }
    if (options.angle > kMaxAngle) {
        error = "--angle wants 0 to " + std::to_string(kMaxAngle);
        return false;
    }
    return true;
}

void ApplySet(const SetOptions& options, const SetChanges& changes, ks::OverlayType& type) {
    if (changes.hasKind) {
        ks::SetKind(type, changes.kind);
    }
    if (options.limit >= 0) {
        type.SpeedLimit = options.limit;
    }
    if (changes.detect >= 0) {
        type.Detect = changes.detect;
    }
    if (options.angle >= 0) {
        type.DetectionAngle = options.angle;
    }
    for (int slot = 0; slot < ks::kWarningSlotCount; ++slot) {
        if (changes.hasSound[slot]) {
            ks::CopyCut(type.SoundWarning[slot], changes.sound[slot]);
        }
    }
    if (!changes.hasWarn) {
        return;
    }
    for (int slot = 0; slot < ks::kWarningSlotCount; ++slot) {
        type.GiveWarning[slot] = changes.warn[slot] ? 1 : 0;
        if (changes.warn[slot] && type.SoundWarning[slot][0] == u'\0') {
            ks::CopyCut(type.SoundWarning[slot], ks::BundledSound(ks::KindOf(type), slot));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app(kDescription, kProgram);
    ks::AddCommonOptions(app);
    std::string root, mapName, mapFolder;
    ks::AddDeviceRootOption(app, root);
    app.add_option("--map", mapName, "work on this map (it becomes the map in use)");
    app.add_option("--folder", mapFolder, "the map's folder (default \\TomTom\\Maps\\NAME\\)");
    app.require_subcommand(1);
    CLI::App* listCommand = app.add_subcommand("list", "one JSON line per overlay type");
    bool names = false, local = false, silent = false;
    listCommand->add_flag("--names", names, "only the names");
    listCommand->add_flag("--local", local, "only overlays of your own");
    listCommand->add_flag("--silent", silent, "only overlays whose detection is off");
    CLI::App* setCommand = app.add_subcommand("set", "change one overlay type");
    SetOptions set;
    setCommand->add_option("NAME", set.name, "the overlay type")->required();
    setCommand->add_option("--kind", set.kind, "speed, redlight, section or other");
    setCommand->add_option("--limit", set.limit, "speed limit, 0 for none")
        ->check(CLI::NonNegativeNumber);
    setCommand->add_option("--detect", set.detect, "on or off");
    setCommand->add_option("--warn", set.warn,
                           "the warnings on: first,speeding,last,section or none");
    setCommand->add_option("--sound", set.sounds, "STAGE=DEVICEPATH");
    setCommand->add_option("--angle", set.angle, "detection half-angle in degrees")
        ->check(CLI::NonNegativeNumber);
    if (const int code = ks::ParseCommandLine(app, argc, argv); code >= 0) {
        return code;
    }
    if (!mapFolder.empty() && mapName.empty()) {
        return ks::UsageError(app, "--folder goes with --map");
    }
    SetChanges changes;
    std::string error;
    if (setCommand->parsed() && !CheckSet(set, changes, error)) {
        return ks::UsageError(app, error);
    }
    ks::ConfigureDeviceRoot(ks::DeviceRootOrDefault(root));
    ks::Settings settings{};
    if (ks::OpenCatalogue(settings, mapName, mapFolder, error) != 0) {
        ks::DestroyCatalogueLists(settings);
        return ks::Fail(kProgram, "", error);
    }
    int code = ks::kExitDone;
    if (listCommand->parsed()) {
        for (int i = 0; i < ks::ItemListCount(settings.Types); ++i) {
            const ks::OverlayType* type = ks::ItemListAt(settings.Types, i);
            if ((local && type->CategoryID > 0) || (silent && type->Detect != 0)) {
                continue;
            }
            if (names) {
                std::printf("%s\n", ks::Utf16ToUtf8(ks::FieldView(type->Name)).c_str());
            } else {
                std::printf("%s\n", TypeJson(*type).dump().c_str());
            }
        }
        code = std::fflush(stdout) == 0 ? ks::kExitDone : ks::kExitFailed;
    } else {
        ks::OverlayType* type = ks::FindTypeByName(settings, ks::Utf8ToUtf16(set.name));
        if (type == nullptr) {
            code = ks::Fail(kProgram, set.name, "no such overlay type in the catalogue");
        } else {
            ApplySet(set, changes, *type);
            if (ks::SaveCatalogueChecked(settings, error) != 0) {
                code = ks::Fail(kProgram, set.name, error);
            }
        }
    }
    ks::DestroyCatalogueLists(settings);
    return code;
}
