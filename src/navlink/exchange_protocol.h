#pragma once
// What both sides of the navigator's file exchange agree on: the parties' names, the folder,
// the request names, the completion marker and how a call or answer text holds its fields.
// Header-only, so that the navigator stand-in shares it without linking the program's code.

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace ks {

inline constexpr char kOwnPartyName[] = "TTNKS";
inline constexpr char kNavigatorPartyName[] = "TomTomNavigationServer";
inline constexpr std::u16string_view kFixedFileCallsFolder = u"\\TomTom\\SdkFileCalls\\";

// The requests the program makes.
inline constexpr char kNavGetApplicationVersion[] = "GetApplicationVersionV01";
inline constexpr char kNavGetDataSetInfo[] = "GetDataSetInfoV01";
inline constexpr char kNavGetCurrentPosition[] = "GetCurrentPositionV01";
inline constexpr char kNavAddPoi[] = "AddPoiV01";
inline constexpr char kNavDeleteClosestPoi[] = "DeleteClosestPoiV01";
inline constexpr char kNavBringToForeground[] = "BringNavigatorToForegroundV01";

// Every request name the navigator's SDK knows; the program sends only the first six.
inline constexpr const char* kNavRequestNames[] = {kNavGetApplicationVersion,
                                                   kNavGetDataSetInfo,
                                                   kNavGetCurrentPosition,
                                                   kNavAddPoi,
                                                   kNavDeleteClosestPoi,
                                                   kNavBringToForeground,
                                                   "GetRouteCoordinatesV01",
                                                   "StopApplicationV01",
                                                   "FlashMessageV01",
                                                   "GetUniqueDeviceIdV01",
                                                   "NavigateToCoordinatesV01",
                                                   "NavigateToFavoriteV01",
                                                   "NavigateToAddressV01",
                                                   "ShowAddressOnMapV01",
                                                   "ShowCoordinatesOnMapV01",
                                                   "ShowRectangleOnMapV01",
                                                   "GetLocationInfoV01",
                                                   "GetLocationInfoExV01",
                                                   "GetRouteInfoV01",
                                                   "ChangeSettingV01",
                                                   "SwitchMapV01",
                                                   "SetNavigatorPropertyV01",
                                                   "GeocodeV01",
                                                   "GeocodeExtendedV01",
                                                   "ClearFavoriteV01",
                                                   "SetFavoriteV01",
                                                   "GetFavoriteV01",
                                                   "MakePoiVisibleV01",
                                                   "DeleteAllPoiV01",
                                                   "MakeUserPoiVisibleV01",
                                                   "MoveClosestPoiV01",
                                                   "SwitchToNavigatorViewV01",
                                                   "EnableExternalGPSInputV01",
                                                   "DisableExternalGPSInputV01"};
static_assert(std::size(kNavRequestNames) == 34);
inline constexpr std::size_t kNavProgramRequestCount = 6;

// The 8 bytes of every completion marker: "finish", a line feed and a NUL.
inline constexpr std::string_view kCompletionMarker{"finish\n\0", 8};

// The fields of a call or answer text: each ended by "|"; reading stops at a NUL and after the
// first line feed; what follows the last separator is not a field.
inline std::vector<std::string> SplitExchangeFields(std::string_view text) {
    if (std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        text = text.substr(0, nul);
    }
    if (std::size_t lf = text.find('\n'); lf != std::string_view::npos) {
        text = text.substr(0, lf + 1);
    }
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t sep = text.find('|'); sep != std::string_view::npos;
         sep = text.find('|', start)) {
        fields.emplace_back(text.substr(start, sep - start));
        start = sep + 1;
    }
    return fields;
}

// An answer text: the fields each followed by "|", then a line feed.
inline std::string FormatExchangeFields(const std::vector<std::string>& fields) {
    std::string text;
    for (const std::string& f : fields) {
        text.append(f).push_back('|');
    }
    text.push_back('\n');
    return text;
}

}  // namespace ks
