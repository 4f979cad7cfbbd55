#pragma once
// Overlay files (.ov2) and their images (.bmp) in the map folder, and the program's own data
// folder. An overlay is a sequence of records without a file header, integers little-endian:
// a 5-byte header (type, length with the header included) and a body. Types 0 (deleted POI),
// 2 (simple POI) and 3 (extended POI) begin their body with longitude and latitude in
// 1/100000 degree; type 1 is a skipper record of 21 bytes in all.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/poi.h"
#include "data/poi_direction.h"
#include "data/text_ids.h"
#include "platform/item_list.h"

namespace ks {

class File;

inline constexpr std::uint8_t kDeletedPoiRecord = 0;
inline constexpr std::uint8_t kSkipperRecord = 1;
inline constexpr std::uint8_t kSimplePoiRecord = 2;
inline constexpr std::uint8_t kExtendedPoiRecord = 3;
inline constexpr std::size_t kRecordHeaderBytes = 5;
inline constexpr std::size_t kSkipperBodyBytes = 16;
inline constexpr std::size_t kMaxRecordBodyBytes = 2047;  // bodies must be shorter than 2048
inline constexpr std::size_t kPoiRecordBytes = 15;        // the record this program writes

inline constexpr std::u16string_view kOverlayExtension = u".ov2";
inline constexpr std::u16string_view kOverlayImageExtension = u".bmp";
inline constexpr std::u16string_view kOwnFilesFolderName = u"Kerbsentry Files";
inline constexpr std::u16string_view kRewriteSuffix = u".new";

// folder + "\" (unless empty or already ending with one) + name.
[[nodiscard]] std::u16string JoinPath(std::u16string_view folder, std::u16string_view name);
// The same into a field of destChars characters, cut to it; returns destination.
char16_t* JoinPath(std::u16string_view folder, std::u16string_view name, char16_t* destination,
                   std::size_t destChars);
template <std::size_t N>
char16_t* JoinPath(std::u16string_view folder, std::u16string_view name, char16_t (&dest)[N]) {
    return JoinPath(folder, name, dest, N);
}

// Replaces every character but the ASCII digits and letters by replacement, in place.
void MakeSafeFileName(std::u16string& text, char16_t replacement);
void MakeSafeFileName(char16_t* text, char16_t replacement);  // zero-terminated

// The overlay's file name (".ov2") and image name (".bmp"). A service overlay (id > 0) has its
// name made safe first (every other character an underscore); local names stay as they are.
[[nodiscard]] std::u16string OverlayFileName(std::u16string_view typeName, std::int32_t id);
[[nodiscard]] std::u16string OverlayImageName(std::u16string_view typeName, std::int32_t id);
char16_t* OverlayFileName(std::u16string_view typeName, std::int32_t id, char16_t* destination,
                          std::size_t destChars);
char16_t* OverlayImageName(std::u16string_view typeName, std::int32_t id, char16_t* destination,
                           std::size_t destChars);

// "\My Documents\Kerbsentry Files\", both folders created when missing (failures ignored).
std::u16string OwnFilesFolder();
char16_t* OwnFilesFolder(char16_t* destination, std::size_t destChars);

// The file's size (low 32 bits); 0 when it does not exist, so an empty file counts as absent.
[[nodiscard]] std::uint32_t FileSizeOrZero(std::u16string_view path);

// Appends the POIs of records 2 and 3 of folder\name to list with typeIndex and detect.
// Returns the list's count afterwards, or -1 (no message) when the file cannot be opened.
// Damaged data (an undefined type, a length below 5 or above 2052) stops reading with a
// warning box naming the file; the POIs before it stay in the list.
[[nodiscard]] int ReadOverlayPois(std::u16string_view folder, std::u16string_view name,
                                  std::int32_t typeIndex, std::int32_t detect, ItemList<Poi>* list);
// The same, also appending to directions (when not null) every POI whose record carried one.
[[nodiscard]] int ReadOverlayPois(std::u16string_view folder, std::u16string_view name,
                                  std::int32_t typeIndex, std::int32_t detect, ItemList<Poi>* list,
                                  ItemList<DirectedPoi>* directions);

// Writes the 15-byte simple POI record (name " ") in one write; 1 when all of it was written.
[[nodiscard]] int WritePoiRecord(File& file, std::int32_t longitude, std::int32_t latitude);

// Adds one POI record at the end of folder\name (created when missing). 1 on success, 0 when
// it cannot be written; a failure leaves the overlay as it was.
[[nodiscard]] int AppendPoiRecord(std::u16string_view folder, std::u16string_view name,
                                  std::int32_t longitude, std::int32_t latitude);

// Removes every record of type 0, 2 or 3 at exactly this position by rewriting the overlay
// through a temporary file "<path>.<unique>.new", put in its place in one step. 1 when done (also
// when there is no overlay: an empty one is left, or none can be created), 0 when the rewrite was
// abandoned (an overlay that cannot be read, damaged data, a failed write or rename): then the
// overlay is byte for byte as it was and no ".new" file is left.
[[nodiscard]] int DeletePoiRecords(std::u16string_view folder, std::u16string_view name,
                                   std::int32_t longitude, std::int32_t latitude);

}  // namespace ks
