#pragma once
// Changing an overlay of the map in use by one POI. The navigator keeps its own copy of the
// overlays it shows, so it is asked first and writes the file itself; only when it is absent or
// refuses does the program change the file. Neither operation reports a failure.

#include <cstdint>
#include <string>
#include <string_view>

namespace ks {

struct OverlayType;

// The overlay's name as the navigator knows it: the file name without its extension.
[[nodiscard]] std::u16string OverlayStem(const OverlayType& type);

// longitude, latitude in 1/100000 degree. When the overlay has no image beside it yet (missing
// or empty), the type's image from the program's own files folder is copied there.
void AddPoiToOverlay(const OverlayType& type, std::int32_t longitude, std::int32_t latitude,
                     std::u16string_view mapFolder);
void RemovePoiFromOverlay(const OverlayType& type, std::int32_t longitude, std::int32_t latitude,
                          std::u16string_view mapFolder);
// The same for a position that may hold no POI any more (an entry of the recorded log). The
// navigator deletes the POI closest to what it is given, however far away, so it is asked, and
// the file rewritten, only when the overlay file holds a POI at exactly this position.
void RemovePoiAtFromOverlay(const OverlayType& type, std::int32_t longitude, std::int32_t latitude,
                            std::u16string_view mapFolder);

}  // namespace ks
