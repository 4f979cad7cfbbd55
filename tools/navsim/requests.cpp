/*
 * Turns the text fields of one call into the text fields of its answer. Handle looks the first
 * field up in a table of member functions, and the one found builds the whole answer, its result
 * code first. Positions come from the source at the drive time passed in, while the POI requests
 * share PoiChange, which edits the map and counts the edits that succeed. The source and the map
 * are borrowed pointers, and either may be null.
 */
#include "requests.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include "navlink/exchange_protocol.h"
#include "platform/text.h"

namespace ks::navsim {
namespace {

// A longitude of 8.40444 degrees goes out as 840444.
constexpr double kOverlayUnitsPerDegree = 100000.0;

std::string Int(long v) {
    return std::to_string(v);
}

std::vector<std::string> Result(int code) {
    return {Int(code)};
}

}  // namespace

// std::from_chars takes no leading plus, so one is skipped first. It stops at the first character
// that does not fit, hence the test against end: "12x" leaves 12 in value but returns false, so
// value counts only after true. Numbers beyond 32 bits fail through ec.
bool ParseInt32(const std::string& text, std::int32_t& value) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+') {
        ++begin;
    }
    auto [ptr, ec] = std::from_chars(begin, end, value);
    return begin != end && ec == std::errc() && ptr == end;
}

Navigator::Navigator(track::PositionSource* source, MapDataSet* map, NavigatorIdentity identity)
    : source_(source), map_(map), identity_(std::move(identity)) {}

// Without a source the default Fix is returned.
track::Fix Navigator::FixAt(double driveSeconds) {
    return source_ != nullptr ? source_->At(driveSeconds) : track::Fix{};
}

std::vector<std::string> Navigator::Handle(const std::vector<std::string>& fields,
                                           double driveSeconds) {
    using Answerer =
        std::vector<std::string> (Navigator::*)(const std::vector<std::string>&, double);
    // The names are matched exactly. A new request needs an entry here and a method of this
    // signature, even if it ignores both arguments.
    static constexpr std::pair<std::string_view, Answerer> kAnswerers[] = {
        {kNavGetApplicationVersion, &Navigator::Version},
        {kNavGetDataSetInfo, &Navigator::DataSet},
        {kNavGetCurrentPosition, &Navigator::Position},
        {kNavAddPoi, &Navigator::AddPoi},
        {kNavDeleteClosestPoi, &Navigator::DeleteClosestPoi},
        {kNavBringToForeground, &Navigator::BringToForeground},
    };
    if (!fields.empty()) {
        for (const auto& [request, answer] : kAnswerers) {
            if (fields[0] == request) {
                return (this->*answer)(fields, driveSeconds);
            }
        }
    }
    // Reached by an empty call as well as by an unknown name.
    return Result(kResultUnknownRequest);
}

std::vector<std::string> Navigator::Version(const std::vector<std::string>&, double) {
    return {Int(kResultOk), identity_.versionText, identity_.build};
}

std::vector<std::string> Navigator::DataSet(const std::vector<std::string>&, double) {
    if (map_ == nullptr) {
        return Result(kResultNoDataSet);
    }
    // The two trailing values are the map's own numbers; nobody reads them.
    return {Int(kResultOk), Utf16ToCp1252(Utf8ToUtf16(map_->Name())), Utf16ToCp1252(map_->Folder()),
            "0", "0"};
}

std::vector<std::string> Navigator::BringToForeground(const std::vector<std::string>&, double) {
    // Headless, there is nothing to raise; the request is still understood.
    if (foreground_) {
        foreground_();
    }
    return Result(kResultOk);
}

std::vector<std::string> Navigator::AddPoi(const std::vector<std::string>& fields, double) {
    return PoiChange(fields, true);
}

std::vector<std::string> Navigator::DeleteClosestPoi(const std::vector<std::string>& fields,
                                                     double) {
    return PoiChange(fields, false);
}

std::vector<std::string> Navigator::Position(const std::vector<std::string>&, double driveSeconds) {
    const track::Fix fix = FixAt(driveSeconds);
    // Only the status tells the caller that there is no fix; the other fields are filled in either
    // way.
    const int status = !fix.valid || negativeStatus_ ? kStatusNoFix : kStatusFix;
    // The remainder is taken after rounding, so 359.6 becomes 360 and then 0. It keeps the sign of
    // the heading, so -90 stays -90 until 360 is added, giving 270.
    long heading = std::lround(fix.heading) % 360;
    if (heading < 0) {
        heading += 360;
    }
    return {Int(kResultOk),
            Int(status),
            Int(std::lround(fix.where.lon * kOverlayUnitsPerDegree)),
            Int(std::lround(fix.where.lat * kOverlayUnitsPerDegree)),
            Int(std::lround(fix.speedKmh)),
            Int(heading)};
}

std::vector<std::string> Navigator::PoiChange(const std::vector<std::string>& fields, bool add) {
    if (map_ == nullptr) {
        return Result(kResultNoDataSet);
    }
    std::int32_t x = 0;
    std::int32_t y = 0;
    // Field 0 is the request and field 1 the overlay, so four fields are the least; further ones
    // are ignored.
    if (fields.size() < 4 || !ParseInt32(fields[2], x) || !ParseInt32(fields[3], y)) {
        return Result(kResultBadArguments);
    }
    const std::u16string overlay = Cp1252ToUtf16(fields[1]);
    const int result = add ? map_->AddPoi(overlay, x, y) : map_->DeleteClosestPoi(overlay, x, y);
    if (result == kResultOk) {
        // ServiceLoop compares this count to notice an edit without waiting for its next timed
        // check of the map.
        ++mapChanges_;
    }
    return Result(result);
}

}  // namespace ks::navsim
