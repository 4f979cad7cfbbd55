/*
 * Groups cameras by kind and limit, writes one overlay file per group into a map's folder and
 * brings the map's catalogue into line with those files. PlanOverlays makes the groups as indexes
 * into the camera list, so ImportOverlays has to be given that same list, unchanged. The import
 * writes the planned overlays, deletes imported ones no longer planned, reloads the catalogue and
 * then sets kind and limit on each entry before saving. The overlay name ties the steps together:
 * it makes the file name, finds the catalogue entry and marks an overlay as imported.
 */
#include "osm_overlays.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "catalogue_edit.h"
#include "data/overlay_files.h"
#include "data/poi_direction.h"
#include "platform/device_fs.h"
#include "platform/text.h"

namespace ks::osm {
namespace {

constexpr char kPrefix[] = "OSM ";
constexpr char kNoLimit[] = "no limit";
constexpr double kEarthRadius = 6378137.0;
constexpr double kPi = 3.14159265358979323846;
// A section's road is longer than the straight line between its ends, and a driver in a jam
// goes slower than the limit: the watch lasts for the road at half the limit.
constexpr double kDetour = 1.5;
constexpr double kSlowShare = 0.5;
constexpr int kFallbackKmh = 50;

// The words become part of overlay names and are matched again by IsImportedOverlayName against
// lowercased text, so they must stay in lower case. Changing them would leave overlays already on
// a device unrecognised, and so never removed.
const char* KindWords(Kind kind) {
    switch (kind) {
        case Kind::kSpeed:
            return "speed cameras";
        case Kind::kRedLight:
            return "red light cameras";
        case Kind::kSection:
            return "section cameras";
    }
    return "speed cameras";
}

// Great-circle distance by the haversine formula, with the radius in metres.
double Metres(const Camera& a, const Camera& b) {
    const double rad = kPi / 180.0;
    const double dLat = (b.latitude - a.latitude) * rad, dLon = (b.longitude - a.longitude) * rad;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(a.latitude * rad) * std::cos(b.latitude * rad) * std::sin(dLon / 2) *
                         std::sin(dLon / 2);
    // Rounding can lift the root slightly above 1, for which asin would give NaN; min keeps it in
    // range.
    return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

// Minutes to watch a section of this overlay: its longest, at least the program's default.
int SectionTimeout(const std::vector<Camera>& cameras, const std::vector<std::size_t>& members,
                   int limit, bool mph) {
    // Pairs the two ends of each section by relation id. The pointers start as null, and a later
    // camera with the same relation and role replaces the earlier one.
    std::map<std::int64_t, std::pair<const Camera*, const Camera*>> ends;
    for (std::size_t i : members) {
        // Any role other than kEnd counts as the start.
        auto& pair = ends[cameras[i].relation];
        (cameras[i].role == SectionRole::kEnd ? pair.second : pair.first) = &cameras[i];
    }
    // The distance is worked out in kilometres, so a mph limit is converted first; without a limit
    // kFallbackKmh stands in, which also keeps the divisor below above zero.
    double kmh = limit > 0 ? (mph ? limit * 1.609344 : limit) : kFallbackKmh;
    int minutes = kDefaultSectionTimeout;
    for (const auto& [relation, pair] : ends) {
        // A section with just one end mapped has no length to measure and does not affect the
        // result.
        if (pair.first == nullptr || pair.second == nullptr) {
            continue;
        }
        // Ends 7 km apart at 100 km/h: 10.5 km of road at 50 km/h is 0.21 hours, or 12.6 minutes,
        // rounded up to 13.
        const double hours =
            Metres(*pair.first, *pair.second) * kDetour / 1000.0 / (kmh * kSlowShare);
        minutes = std::max(minutes, static_cast<int>(std::ceil(hours * 60.0)));
    }
    return minutes;
}

std::u16string DevicePath(const std::string& folder, const std::string& name) {
    return JoinPath(Utf8ToUtf16(folder), OverlayFileName(Utf8ToUtf16(name), -1));
}

// Every folder of a device path, from the top.
bool MakeFolders(const std::string& folder) {
    // Creates "\Maps", then "\Maps\Home" for "\Maps\Home\". Starting at 1 keeps the leading
    // backslash from being taken as the end of a part. Results of the single calls are ignored,
    // since a part may exist already; the check of the whole path at the end decides.
    std::u16string path = Utf8ToUtf16(folder);
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == u'\\') {
            std::u16string part = path.substr(0, at);
            if (!part.empty() && part != u"\\") {
                Fs().CreateDirectory(part);
            }
        }
    }
    auto folderData =
        Fs().Attributes(path.back() == u'\\' ? path.substr(0, path.size() - 1) : path);
    return folderData && folderData->isDirectory;
}

void PutLe32(std::string& out, std::int32_t value) {
    // Shifting the unsigned value gives the two's complement bytes, lowest first: -2 becomes FE FF
    // FF FF.
    const auto u = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((u >> shift) & 0xFF));
    }
}

// Whole hundred-thousandths of a degree, rounded to the nearest: 4.89512 becomes 489512. 180
// degrees is 18000000, well within 32 bits.
std::int32_t OverlayUnits(double degrees) {
    return static_cast<std::int32_t>(std::lround(degrees * 100000.0));
}

// A POI whose name says what the camera is, for other programs that show names: a simple
// record, or an extended one holding the direction of travel the camera watches when it is
// tagged.
void AddRecord(std::string& out, const Camera& camera, const OverlayPlan& plan, bool mph) {
    std::string name = camera.kind == Kind::kRedLight ? "Red light camera"
                       : camera.kind == Kind::kSection
                           ? (camera.role == SectionRole::kEnd ? "Section end" : "Section start")
                           : "Speed camera";
    // The limit is the overlay's, so names agree with the file they are in, as in "Speed camera 50
    // km/h (OSM n123)".
    if (plan.limit > 0) {
        name += " " + std::to_string(plan.limit) + (mph ? " mph" : " km/h");
    }
    name += std::string(" (OSM ") + camera.object + std::to_string(camera.id) + ")";
    char further[kDirectionDataBytes];
    // Zero bytes of direction data make this a simple record, and nothing is then read from the
    // unset buffer.
    const std::size_t furtherBytes =
        camera.directionDegrees
            ? FormatDirectionData(static_cast<int>(std::lround(*camera.directionDegrees)), further)
            : 0;
    // The length covers the whole record: header, two coordinates of 4 bytes, name with its
    // closing zero, and direction data. A reader steps to the next record by it, so it must match
    // the bytes appended below.
    const std::size_t length = kRecordHeaderBytes + 8 + name.size() + 1 + furtherBytes;
    out.push_back(static_cast<char>(furtherBytes > 0 ? kExtendedPoiRecord : kSimplePoiRecord));
    PutLe32(out, static_cast<std::int32_t>(length));
    PutLe32(out, OverlayUnits(camera.longitude));
    PutLe32(out, OverlayUnits(camera.latitude));
    out += name;
    out.push_back('\0');
    out.append(further, furtherBytes);
}

// The overlay through "<name>.new", put in place in one step: a reader never sees half of it.
bool WriteOverlay(const std::u16string& path, const std::string& bytes) {
    const std::u16string temporary = path + std::u16string(kRewriteSuffix);
    bool written = false;
    {
        // The inner block closes the file before it is moved over the old one. A short write
        // counts as a failure and leaves the old overlay untouched.
        std::unique_ptr<File> file = Fs().Open(temporary, OpenMode::kCreateTruncate);
        if (file) {
            written =
                file->Write(bytes.data(), bytes.size()) == static_cast<std::int64_t>(bytes.size());
        }
    }
    if (written && Fs().ReplaceFile(temporary, path)) {
        return true;
    }
    Fs().Delete(temporary);
    return false;
}

// Changes ASCII letters only; the bytes of other UTF-8 characters pass through as they are.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

}  // namespace

// Gives names such as "OSM speed cameras 50 kmh". The unit has no slash because the name also
// becomes a file name. IsImportedOverlayName must accept every form made here.
std::string OverlayName(Kind kind, int limit, bool mph) {
    std::string name = std::string(kPrefix) + KindWords(kind);
    if (kind == Kind::kRedLight) {
        return name;
    }
    if (limit <= 0) {
        return name + " " + kNoLimit;
    }
    return name + " " + std::to_string(limit) + (mph ? " mph" : " kmh");
}

// Decides which files an import may delete, so it takes the full pattern and not just the prefix;
// a user's own "OSM parking" is refused. Case is ignored, and both units are accepted whatever the
// current setting.
bool IsImportedOverlayName(std::u16string_view name16) {
    const std::string name = Lower(Utf16ToUtf8(name16));
    const std::string prefix = Lower(kPrefix);
    if (name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    for (Kind kind : {Kind::kSpeed, Kind::kRedLight, Kind::kSection}) {
        const std::string words = prefix + KindWords(kind);
        if (name == words && kind == Kind::kRedLight) {
            return true;
        }
        if (kind == Kind::kRedLight || name.compare(0, words.size() + 1, words + " ") != 0) {
            continue;
        }
        const std::string rest = name.substr(words.size() + 1);
        if (rest == kNoLimit) {
            return true;
        }
        // Takes one to three digits without a leading zero. For "50 kmh" the unit left over is "
        // kmh"; for "1000 kmh" it is "0 kmh", which is refused.
        std::size_t digits = 0;
        while (digits < rest.size() && digits < 3 && rest[digits] >= '0' && rest[digits] <= '9') {
            ++digits;
        }
        const std::string unit = rest.substr(digits);
        if (digits > 0 && rest[0] != '0' && (unit == " kmh" || unit == " mph")) {
            return true;
        }
    }
    return false;
}

std::vector<OverlayPlan> PlanOverlays(const std::vector<Camera>& cameras, bool mph) {
    // Key: kind, then limit with "no limit" after every number.
    std::map<std::pair<int, int>, OverlayPlan> plans;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        const Camera& camera = cameras[i];
        // Red light cameras lose their limit here, so they all share one overlay.
        int limit =
            camera.kind != Kind::kRedLight && camera.limit ? SpeedIn(*camera.limit, mph) : 0;
        // The map's order is the order of the result: by kind, then by rising limit.
        const std::pair<int, int> key{static_cast<int>(camera.kind), limit > 0 ? limit : 100000};
        OverlayPlan& plan = plans[key];
        if (plan.cameras.empty()) {
            plan.name = OverlayName(camera.kind, limit, mph);
            plan.kind = camera.kind;
            plan.limit = limit;
        }
        plan.cameras.push_back(i);
    }
    std::vector<OverlayPlan> result;
    // Timeouts wait until all cameras are grouped, because a section's two ends may lie far apart
    // in the list.
    for (auto& [key, plan] : plans) {
        if (plan.kind == Kind::kSection) {
            plan.sectionTimeout = SectionTimeout(cameras, plan.cameras, plan.limit, mph);
        }
        result.push_back(std::move(plan));
    }
    return result;
}

bool UserWantsMph() {
    Settings settings{};
    LoadSettings(settings);
    return settings.SpeedUnit == kSpeedUnitMph;
}

// On an error the overlays already written stay in place, and the catalogue is not saved. Every
// way out frees the catalogue lists.
int ImportOverlays(const std::vector<Camera>& cameras, const std::vector<OverlayPlan>& plans,
                   const ImportOptions& options, ImportReport& report, std::string& error) {
    const std::string folder = MapFolderOrDefault(options.mapName, options.mapFolder);
    Settings settings{};
    if (OpenCatalogue(settings, options.mapName, folder, error) != 0) {
        DestroyCatalogueLists(settings);
        return 1;
    }
    // Used for the record names only; the plans' limits must have been made with the same unit.
    const bool mph = settings.SpeedUnit == kSpeedUnitMph;
    report.speedUnit = settings.SpeedUnit;
    // Gathered before any file is written: after the reload below, new overlays are in the
    // catalogue too and could not be told from old ones.
    std::set<std::string> known;  // imported overlays the catalogue holds already
    for (int i = 0; i < ItemListCount(settings.Types); ++i) {
        const OverlayType* type = ItemListAt(settings.Types, i);
        if (type->ID < 0 && IsImportedOverlayName(FieldView(type->Name))) {
            known.insert(Lower(Utf16ToUtf8(FieldView(type->Name))));
        }
    }
    if (!MakeFolders(folder)) {
        DestroyCatalogueLists(settings);
        error = folder + ": cannot create the map folder";
        return 1;
    }
    std::set<std::string> planned;
    for (const OverlayPlan& plan : plans) {
        std::string bytes;
        for (std::size_t i : plan.cameras) {
            AddRecord(bytes, cameras[i], plan, mph);
        }
        if (!WriteOverlay(DevicePath(folder, plan.name), bytes)) {
            DestroyCatalogueLists(settings);
            error = Utf16ToUtf8(DevicePath(folder, plan.name)) + ": cannot write";
            return 1;
        }
        planned.insert(Lower(plan.name));
        ++report.written;
    }
    // Clears groups that have gone, such as the "kmh" overlays after a change to mph. With no
    // plans at all, every imported overlay goes. The folder is joined directly to the pattern, so
    // it must end in a backslash.
    for (const FindData& file : Fs().Find(Utf8ToUtf16(folder) + u"*.OV2")) {
        std::u16string stem = file.name.substr(0, file.name.size() - kOverlayExtension.size());
        if (!file.isDirectory && IsImportedOverlayName(stem) &&
            planned.count(Lower(Utf16ToUtf8(stem))) == 0) {
            Fs().Delete(Utf8ToUtf16(folder) + file.name);
            ++report.removed;
        }
    }
    // Brings the catalogue up to date with the files just written and deleted, so that each plan
    // can be found by name below.
    if (ReloadCatalogue(settings, error) != 0) {
        DestroyCatalogueLists(settings);
        return 1;
    }
    for (const OverlayPlan& plan : plans) {
        OverlayType* type = FindTypeByName(settings, Utf8ToUtf16(plan.name));
        if (type == nullptr) {
            DestroyCatalogueLists(settings);
            error = plan.name + ": not taken into the catalogue";
            return 1;
        }
        // As a refresh from the service: the kind and the limit come from the data, the
        // warning settings stay the user's.
        SetKind(*type, plan.kind == Kind::kSpeed      ? TypeKind::kSpeed
                       : plan.kind == Kind::kRedLight ? TypeKind::kRedLight
                                                      : TypeKind::kSection);
        type->SpeedLimit = plan.limit;
        // Only a new overlay gets the worked-out timeout and the warnings; a known section overlay
        // keeps its timeout even if the plan's is longer.
        if (known.count(Lower(plan.name)) == 0) {
            ++report.added;
            if (plan.kind == Kind::kSection) {
                type->SectionTimeout = plan.sectionTimeout;
            }
            if (options.warnings) {
                TurnOnBundledWarnings(*type);
            }
        }
    }
    const int result = SaveCatalogueChecked(settings, error);
    DestroyCatalogueLists(settings);
    return result;
}

}  // namespace ks::osm
