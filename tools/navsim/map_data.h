#pragma once
// The navigator's map data set: a name and a device folder of .ov2 overlays, on which the
// navigator adds and deletes POIs when asked.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ks::navsim {

// Results of the navigator's POI requests besides 0 (done).
enum NavigatorResult : int {
    kResultOk = 0,
    kResultUnknownRequest = 1,
    kResultBadArguments = 2,
    kResultNoDataSet = 3,
    kResultNoSuchPoi = 4,
    kResultFileError = 5,
};

struct Ov2Record {
    std::size_t offset = 0;
    std::size_t size = 0;
    std::uint8_t type = 0;
    std::int32_t x = 0;  // 1/100000 degree, for types 0, 2 and 3
    std::int32_t y = 0;
};

struct Ov2Contents {
    std::vector<Ov2Record> records;
    bool damaged = false;  // an undefined type or an impossible length stopped the reading
    bool cut = false;      // the last record ends beyond the file
};

// Walks the records of an overlay file's bytes.
Ov2Contents ParseOv2(std::string_view bytes);
// The 15-byte simple POI record with a blank name.
std::string SimplePoiRecord(std::int32_t x, std::int32_t y);

struct OverlayPois {
    std::string name;  // file stem
    std::vector<std::pair<std::int32_t, std::int32_t>> pois;
};

class MapDataSet {
  public:
    // folder: device folder, with or without a final backslash.
    MapDataSet(std::string name, std::u16string folder);

    const std::string& Name() const { return name_; }
    // With a final backslash, as the navigator reports it.
    const std::u16string& Folder() const { return folder_; }
    bool Prepare();

    int AddPoi(std::u16string_view overlay, std::int32_t x, std::int32_t y);
    // Removes the one POI of the overlay nearest to (x, y), rewriting the file through a
    // temporary file in the same folder; the skipper records whose blocks held it shrink.
    int DeleteClosestPoi(std::u16string_view overlay, std::int32_t x, std::int32_t y);
    std::vector<OverlayPois> ReadAll() const;
    // Changes whenever an overlay file of the folder changes (for redrawing).
    std::string Signature() const;

  private:
    std::u16string OverlayPath(std::u16string_view overlay) const;

    std::string name_;
    std::u16string folder_;
};

// An overlay name from outside may name a file in the map folder and nothing else.
bool IsSafeOverlayName(std::u16string_view name);

}  // namespace ks::navsim
