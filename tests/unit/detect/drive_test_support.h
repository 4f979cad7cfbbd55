#pragma once
// A small world for drives in virtual time: a temporary device root with a map folder, the
// catalogue stored in its registry, and the events of the drive in a compact form:
// "<whole seconds since the start> <event> <detail>", e.g. "21 sound Cam-first.wav".

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/catalogue.h"
#include "data/settings.h"
#include "detect/drive_events.h"
#include "detect/drive_route.h"
#include "detect/drive_session.h"
#include "detect_test_support.h"
#include "support/temp_device_root.h"

namespace ks::test {

class RecordingTrace final : public DetectionTrace {
  public:
    explicit RecordingTrace(std::uint32_t startTick = 0) : start_(startTick) {}
    void Sound(std::uint32_t tick, std::u16string_view file) override {
        Add(tick, "sound", Utf16ToUtf8(file));
    }
    void Show(std::uint32_t tick, WarningWindow window) override {
        Add(tick, "show", std::string(WarningWindowName(window)));
    }
    void Hide(std::uint32_t tick, WarningWindow window) override {
        Add(tick, "hide", std::string(WarningWindowName(window)));
    }
    void Section(std::uint32_t tick, int state) override {
        Add(tick, "section", std::to_string(state));
    }
    void Nearest(std::uint32_t tick, const Poi& poi, double, std::optional<int>) override {
        Add(tick, "nearest", OverlayUnitsAsDegrees(poi.latitude));
    }
    // The events of the given kinds, in order.
    std::vector<std::string> Events(const std::set<std::string>& kinds) const {
        std::vector<std::string> out;
        for (const Entry& e : entries_) {
            if (kinds.count(e.kind) != 0) {
                out.push_back(std::to_string(e.ms / 1000) + " " + e.kind + " " + e.detail);
            }
        }
        return out;
    }

  private:
    struct Entry {
        std::uint32_t ms;
        std::string kind;
        std::string detail;
    };
    void Add(std::uint32_t tick, const char* kind, std::string detail) {
        entries_.push_back(Entry{tick - start_, kind, std::move(detail)});
    }
    std::uint32_t start_;
    std::vector<Entry> entries_;
};

// Where the scenario drives start, and the events that show what the driver is warned of.
inline constexpr double kStartLon = 8.5;
inline constexpr double kStartLat = 47.4;
inline const std::set<std::string> kWarningEvents = {"sound", "show", "hide"};

inline constexpr char16_t kTestMapName[] = u"Testland";
inline constexpr char16_t kTestMapFolder[] = u"\\Maps\\Testland\\";

// The settings record of a drive, with the catalogue written to the registry before the drive
// loads it back, as the program would find it.
class DriveWorld {
  public:
    DriveWorld() {
        std::memset(&settings, 0, sizeof settings);
        settings.ShowWarningInfo = 1;
        settings.DetectionInterval = 1000;
        settings.Types = ItemListCreate<OverlayType>(kOverlayTypesShape);
        settings.Countries = ItemListCreate<Country>(kCountriesShape);
        settings.TypeCategories = ItemListCreate<TypeCategory>(kTypeCategoriesShape);
    }
    ~DriveWorld() { DestroyCatalogueLists(settings); }
    DriveWorld(const DriveWorld&) = delete;
    DriveWorld& operator=(const DriveWorld&) = delete;

    // Adds a type whose overlay file in folder holds pois; returns the type's index.
    int AddOverlay(const OverlayType& type, const std::vector<Poi>& pois,
                   std::u16string_view folder = kTestMapFolder) {
        ItemListAppend(settings.Types, type);
        root.Put(std::u16string(folder) + std::u16string(FieldView(type.Name)) + u".ov2",
                 OverlayBytes(pois));
        return ItemListCount(settings.Types) - 1;
    }
    OverlayType& Type(int i) { return *ItemListAt(settings.Types, i); }

    // Stores the catalogue, starts the drive on the test map and loads it back.
    std::unique_ptr<DriveSession> Start(const DriveRoute& route, std::string version = "6") {
        CopyCut(settings.MapName, kTestMapName);
        CopyCut(settings.MapFolder, kTestMapFolder);
        SaveCatalogue(settings);
        DriveSetup setup;
        setup.mapName = kTestMapName;
        setup.mapFolder = kTestMapFolder;
        setup.navigatorVersion = std::move(version);
        setup.trace = &trace;
        auto drive = std::make_unique<DriveSession>(settings, route, setup);
        drive->LoadMap();
        return drive;
    }

    TempDeviceRoot root;
    Settings settings;
    RecordingTrace trace;
};

}  // namespace ks::test
