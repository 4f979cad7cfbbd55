#pragma once
// Helpers shared by the detection tests: positions at a given distance and direction, overlay
// types, a catalogue the detection code reads, and test names made from a case's legend.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "data/catalogue.h"
#include "data/poi.h"
#include "data/settings.h"
#include "detect/geodesy.h"
#include "platform/item_list.h"
#include "platform/text.h"
#include "support/legend_name.h"

namespace ks::test {

// A point metres north and east of (lon, lat) degrees, in overlay units (rounded).
inline Poi PoiOffset(double lon, double lat, double north, double east, std::int32_t typeIndex = 0,
                     std::int32_t detect = 1) {
    double dlat = north * 360.0 / (EarthRadius * kTwoPi);
    double dlon = east * 360.0 / (EarthRadius * kTwoPi * std::cos(lat * kPi / 180.0));
    return Poi{static_cast<std::int32_t>(std::lround((lon + dlon) * 100000.0)),
               static_cast<std::int32_t>(std::lround((lat + dlat) * 100000.0)), typeIndex, detect};
}

// A point at a plane bearing (degrees, as Bearing() measures) r degrees away.
inline Poi PoiAtPlaneBearing(double lon, double lat, double bearing, double r,
                             std::int32_t typeIndex = 0) {
    double b = bearing * kPi / 180.0;
    return Poi{static_cast<std::int32_t>(std::lround((lon + r * std::sin(b)) * 100000.0)),
               static_cast<std::int32_t>(std::lround((lat + r * std::cos(b)) * 100000.0)),
               typeIndex, 1};
}

inline std::int32_t Micro(double degrees) {
    return static_cast<std::int32_t>(std::lround(degrees * 1e6));
}

// An overlay type with every warning on, a sound per slot named after the slot, and the
// catalogue's default times.
inline OverlayType MakeType(const char16_t* name, std::int32_t speedLimit = 0) {
    OverlayType t;
    std::memset(&t, 0, sizeof t);
    CopyCut(t.Name, name);
    t.InUse = 1;
    t.ID = -1;
    t.CategoryID = -1;
    t.Detect = 1;
    t.DetectionAngle = 25;
    t.SpeedCamera = 1;
    t.SpeedLimit = speedLimit;
    t.SectionTimeout = 5;
    const char16_t* sounds[kWarningSlotCount] = {u"first.wav", u"speeding.wav", u"last.wav",
                                                 u"section-end.wav"};
    for (int i = 0; i < kWarningSlotCount; ++i) {
        t.GiveWarning[i] = 1;
        t.TimeWarning[i] = kDefaultTimeWarning[i];
        std::u16string sound = std::u16string(name) + u"-" + sounds[i];
        CopyCut(t.SoundWarning[i], sound);
    }
    return t;
}

// A Settings record with its own type list, freed on destruction.
struct TestSettings {
    Settings settings;
    TestSettings() {
        std::memset(&settings, 0, sizeof settings);
        settings.ShowWarningInfo = 1;
        settings.DetectionInterval = 1000;
        settings.Types = ItemListCreate<OverlayType>(kOverlayTypesShape);
    }
    ~TestSettings() {
        ItemListDestroy(settings.Types);
        ItemListDestroy(settings.Countries);
        ItemListDestroy(settings.TypeCategories);
    }
    TestSettings(const TestSettings&) = delete;
    TestSettings& operator=(const TestSettings&) = delete;
    int Add(const OverlayType& type) {
        ItemListAppend(settings.Types, type);
        return ItemListCount(settings.Types) - 1;
    }
    OverlayType& Type(int i) { return *ItemListAt(settings.Types, i); }
};

// The bytes of an overlay file holding simple POI records (type 2) at the given places.
// One extended (type 3) record named "cam" whose further data is the given text and a zero.
inline std::string ExtendedRecordBytes(std::int32_t longitude, std::int32_t latitude,
                                       const std::string& furtherData) {
    std::string body = std::string("cam", 4) + furtherData + std::string(1, '\0');
    std::string bytes(1, static_cast<char>(3));
    auto put32 = [&](std::int32_t v) {
        auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) {
            bytes += static_cast<char>((u >> (8 * i)) & 0xFF);
        }
    };
    put32(static_cast<std::int32_t>(13 + body.size()));
    put32(longitude);
    put32(latitude);
    return bytes + body;
}

inline std::string OverlayBytes(const std::vector<Poi>& pois) {
    std::string bytes;
    auto put32 = [&](std::int32_t v) {
        auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) {
            bytes += static_cast<char>((u >> (8 * i)) & 0xFF);
        }
    };
    for (const Poi& p : pois) {
        const char name[] = "poi";
        bytes += static_cast<char>(2);
        put32(static_cast<std::int32_t>(13 + sizeof name));
        put32(p.longitude);
        put32(p.latitude);
        bytes.append(name, sizeof name);
    }
    return bytes;
}

}  // namespace ks::test
