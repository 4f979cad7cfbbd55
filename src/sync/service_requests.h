#pragma once
// The eight requests the program makes of the web service. Each is called with the internet
// session open and releases the reply before it returns.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "data/catalogue.h"
#include "data/recorded_poi_log.h"
#include "platform/item_list.h"
#include "platform/message_box.h"

namespace ks {

struct Settings;

inline constexpr int kUploadBatchSize = 5;
inline constexpr int kOverlayPathChars = 256;
inline constexpr std::u16string_view kImageFolderOnService = u"Overlays/";
inline constexpr std::string_view kNotFoundMarker = "Not Found";

// The progress bar the upload moves.
class ProgressBar {
  public:
    virtual ~ProgressBar() = default;
    virtual void SetRange(int low, int high) = 0;
    virtual void SetPosition(int position) = 0;
    virtual int Position() const = 0;
};

[[nodiscard]] int LogOn(WindowHandle owner, std::u16string_view eMailAddress,
                        std::u16string_view securityCode, std::u16string_view versionText,
                        std::int32_t language);
int LogOff();
[[nodiscard]] int GetCountries(ItemList<Country>* list);
[[nodiscard]] int GetTypeCategories(ItemList<TypeCategory>* list);
[[nodiscard]] int GetTypes(ItemList<OverlayType>* list);
// 0 (also when the service has no file: the destination stays as it was), -2 when the reply is
// no overlay file with status 200 or could not be written completely, -3 / -22 when the file's
// transfer failed, or the first reply's code. The destination is replaced only by a complete
// overlay file.
[[nodiscard]] int DownloadOverlay(std::int32_t countryID, std::int32_t typeID,
                                  std::u16string_view destination);
// 1 written, 0 not (also when the reply is no bitmap with status 200: the old image stays).
[[nodiscard]] int DownloadOverlayImage(std::u16string_view imageName,
                                       std::u16string_view destination);
// Sends the POIs of service overlays in batches of five; on 0 they are removed from the list.
[[nodiscard]] int UploadRecordedPois(ItemList<RecordedPoi>* pois, std::int32_t countryID,
                                     const Settings& settings, ProgressBar* progress);

// The reply as a whole file at destination, through a temporary file beside it: 1 when all of
// it was written and it replaced the old file, else 0 (the old file untouched).
[[nodiscard]] int WriteReplyToFile(std::u16string_view destination);

// A name or path from the service may only name a file inside its folder: no separator, no "..".
[[nodiscard]] bool IsSafeServiceName(std::u16string_view name);

// The most records a list reply may hold: an overlay tree item addresses its entry in 16 bits,
// and 0xFFFF stands for the "Not synchronized" node.
inline constexpr std::int32_t kMaxListRecords = 0xFFFF;

// A type the service lists that must not come into the catalogue: one without a name, one with
// an ID of 0 or below (those are the own overlay's and the local overlays', which recorded POIs
// and uploads tell apart by ID), and one whose file would be the own overlay's or, when a
// catalogue is given, that of one of its local overlays.
[[nodiscard]] bool IsRefusedServiceType(const OverlayType& type,
                                        const ItemList<OverlayType>* catalogue);
// For each of types, whether it is refused against catalogue.
[[nodiscard]] std::vector<bool> RefusedServiceTypes(const ItemList<OverlayType>* types,
                                                    const ItemList<OverlayType>* catalogue);
// Takes every refused type out of fromService, keeping the order of the others.
void DropRefusedServiceTypes(ItemList<OverlayType>* fromService,
                             const ItemList<OverlayType>* catalogue);

// Whether bytes read as what was asked for: a whole overlay file that the reader takes without
// damage, or a device-independent bitmap whose pixels are all there.
[[nodiscard]] bool IsOverlayFileBytes(const std::uint8_t* bytes, std::size_t size);
[[nodiscard]] bool IsBitmapFileBytes(const std::uint8_t* bytes, std::size_t size);

}  // namespace ks
