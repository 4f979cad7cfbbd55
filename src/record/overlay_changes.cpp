#include "record/overlay_changes.h"

#include "data/catalogue.h"
#include "data/overlay_files.h"
#include "data/poi.h"
#include "navlink/nav_presence.h"
#include "navlink/nav_requests.h"
#include "platform/device_fs.h"
#include "platform/item_list.h"
#include "platform/text.h"

namespace ks {
namespace {

// A navigator that took the request and never answered may well have done it: doing it again
// in the file would store a second copy.
bool NavigatorTookIt(int result) {
    return result == 0 || result == NavErrTakenNoAnswer;
}

bool OverlayHoldsPoiAt(const OverlayType& type, std::int32_t longitude, std::int32_t latitude,
                       std::u16string_view mapFolder) {
    ItemList<Poi>* pois = ItemListCreate<Poi>(kPoiSetShape);
    // An overlay that cannot be read holds nothing we may delete.
    static_cast<void>(
        ReadOverlayPois(mapFolder, OverlayFileName(FieldView(type.Name), type.ID), 0, 0, pois));
    bool found = false;
    for (int i = 0; i < ItemListCount(pois) && !found; ++i) {
        const Poi* poi = ItemListAt(pois, i);
        found = poi->longitude == longitude && poi->latitude == latitude;
    }
    ItemListDestroy(pois);
    return found;
}

}  // namespace

std::u16string OverlayStem(const OverlayType& type) {
    std::u16string stem(FieldView(type.Name));
    if (type.ID > 0) {
        MakeSafeFileName(stem, u'_');
    }
    return stem;
}

void AddPoiToOverlay(const OverlayType& type, std::int32_t longitude, std::int32_t latitude,
                     std::u16string_view mapFolder) {
    const std::u16string imageName = OverlayImageName(FieldView(type.Name), type.ID);
    const std::u16string imagePath = JoinPath(mapFolder, imageName);
    // Taken before anything is written: the navigator may create the image itself.
    const std::uint32_t imageSize = FileSizeOrZero(imagePath);

    const bool navigatorStored = IsNavigatorPresent() != 0 &&
                                 NavigatorTookIt(NavAddPoi(OverlayStem(type), longitude, latitude));
    if (!navigatorStored) {
        // A POI the overlay file cannot take is still in the POI set for this run and in the
        // recorded log.
        static_cast<void>(AppendPoiRecord(mapFolder, OverlayFileName(FieldView(type.Name), type.ID),
                                          longitude, latitude));
    }
    if (imageSize == 0) {
        // Unchecked: the POI is stored with or without its image.
        static_cast<void>(Fs().Copy(JoinPath(OwnFilesFolder(), imageName), imagePath, false));
    }
}

void RemovePoiFromOverlay(const OverlayType& type, std::int32_t longitude, std::int32_t latitude,
                          std::u16string_view mapFolder) {
    if (IsNavigatorPresent() != 0 &&
        NavigatorTookIt(NavDeleteClosestPoi(OverlayStem(type), longitude, latitude))) {
        return;
    }
    // An overlay that cannot be rewritten stays as it was: the POI comes back with its next
    // reading.
    static_cast<void>(DeletePoiRecords(mapFolder, OverlayFileName(FieldView(type.Name), type.ID),
                                       longitude, latitude));
}

void RemovePoiAtFromOverlay(const OverlayType& type, std::int32_t longitude, std::int32_t latitude,
                            std::u16string_view mapFolder) {
    if (OverlayHoldsPoiAt(type, longitude, latitude, mapFolder)) {
        RemovePoiFromOverlay(type, longitude, latitude, mapFolder);
    }
}

}  // namespace ks
