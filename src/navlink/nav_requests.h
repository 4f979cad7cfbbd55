#pragma once
// The six requests the program makes of the navigator, each one call through NavChannel().
// Results: 0 success, the navigator's own non-zero code, or one of the NavErr codes below.
// Outputs are written only on the outcomes each request documents; otherwise they keep what
// they held.

#include <cstdint>
#include <string_view>

#include "navlink/exchange_protocol.h"

namespace ks {

class CallTicket;

inline constexpr int NavErrNoLink = -1;      // no channel, nothing sent, or ensure step gave -1
inline constexpr int NavErrBadAnswer = -2;   // the answer has a field count the request refuses
inline constexpr int NavErrNotRunning = -5;  // the navigator is not running and cannot be started
// No answer within the bounded wait (1500 ms), or, for the requests that wait for the answer
// itself, within the channel's reply limit (FileCallChannel::kDefaultReplyLimitMs) while the
// navigator never took the call.
inline constexpr int NavErrTimeout = -9999;
// The navigator took the call but gave no answer within the channel's reply limit: it may have
// done what was asked, so the caller must not do it a second time by other means.
inline constexpr int NavErrTakenNoAnswer = -9998;

// The bounded wait of the position and map requests.
inline constexpr std::uint32_t kNavAnswerWaitMs = 1500;
inline constexpr std::uint32_t kNavAnswerPollMs = 5;

// The navigator's position: micro-degrees, degrees clockwise from north, km/h.
struct NavPosition {
    std::int32_t x;
    std::int32_t y;
    std::int32_t heading;
    std::int32_t speed;
};

struct NavVersion {
    char text[16];  // e.g. "5.21"; its first character is the major version digit
    std::int32_t build;
};

struct NavDataSet {
    char16_t name[128];  // the map in use
    char16_t path[128];  // its folder
    std::int32_t firstValue;
    std::int32_t secondValue;
};

// Accepts 1 or 3 answer fields; version filled on result 0 with 3 fields. Ensure step.
[[nodiscard]] int NavGetApplicationVersion(NavVersion& version);
// Accepts 1 or 5 fields; bounded wait. Filled on result 0 with 5 fields; untouched on a missing
// channel and on NavErrTimeout; otherwise name and path emptied and secondValue 0.
[[nodiscard]] int NavGetDataSetInfo(NavDataSet& dataSet);
// Accepts 1 or 6 fields; bounded wait. status (answer field 1; the position is usable when it
// is 0 or more) and position written only on result 0 with 6 fields.
[[nodiscard]] int NavGetCurrentPosition(std::int32_t& status, NavPosition& position);
// x, y in 1/100000 degree. Exactly 1 answer field. Ensure step.
[[nodiscard]] int NavAddPoi(std::u16string_view overlayName, std::int32_t x, std::int32_t y);
// As NavAddPoi; a non-zero result sends the request once more and gives the second result,
// except NavErrTakenNoAnswer: the navigator may have deleted the closest POI already, and a
// second request would delete the next one.
[[nodiscard]] int NavDeleteClosestPoi(std::u16string_view overlayName, std::int32_t x,
                                      std::int32_t y);
[[nodiscard]] int NavBringToForeground();

// Polls for the ticket's answer marker every 5 ms for up to 1500 ms on the platform clock;
// 1 when it appeared, else 0.
[[nodiscard]] int WaitForAnswer(const CallTicket& ticket);

}  // namespace ks
