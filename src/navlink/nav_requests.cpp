/*
 * Sends the navigator requests over NavChannel() and turns the answers into result codes. Request
 * is the shared path: it composes the call, sends it, waits, checks the field count and reads
 * field 0 as the result. The position and map requests give up after 1500 ms and go out without
 * checking that the navigator runs; the others start it first through EnsuredChannel. Further
 * answer fields stay in the channel, so a request has to copy them out before the next call
 * begins.
 */
#include "navlink/nav_requests.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "navlink/call_channel.h"
#include "navlink/fixed_text.h"
#include "navlink/nav_presence.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace ks {
namespace {

constexpr std::size_t kMaxSentTextBytes = 511;

// kUnbounded goes straight to ReceiveReply, where the channel's own limit applies; kBounded first
// polls through WaitForAnswer.
enum class Wait { kUnbounded, kBounded };

// How one request went: result is the operation's result; answered is set when an answer
// with an accepted field count was read, and count is then its field count.
struct Outcome {
    int result = NavErrNoLink;
    bool answered = false;
    int count = 0;
};

std::string Narrow(std::u16string_view text) {
    std::string bytes = Utf16ToCp1252(text);
    // The cut counts bytes after conversion; code page 1252 uses one byte per character, so it
    // cannot split one.
    if (bytes.size() > kMaxSentTextBytes) {
        bytes.resize(kMaxSentTextBytes);
    }
    return bytes;
}

Outcome Request(CallChannel& channel, const std::vector<std::string>& fields, Wait wait,
                std::initializer_list<int> accepted) {
    Outcome out;
    channel.BeginCall();
    for (const std::string& field : fields) {
        if (!channel.AddField(field.c_str())) {
            return out;  // a call missing a field must not go out
        }
    }
    std::unique_ptr<CallTicket> ticket = channel.Send();
    if (!ticket) {
        return out;
    }
    // A call given up here is reported as NavErrTimeout whether or not the navigator took it, and
    // its ticket goes unread.
    if (wait == Wait::kBounded && WaitForAnswer(*ticket) == 0) {
        out.result = NavErrTimeout;
        return out;
    }
    switch (channel.ReceiveReply(std::move(ticket))) {
        case ReplyStatus::kTimedOut:
            out.result = NavErrTimeout;
            return out;
        case ReplyStatus::kUnanswered:
            out.result = NavErrTakenNoAnswer;
            return out;
        default:
            break;
    }
    const Arguments& answer = channel.Fields();
    const int count = answer.NrReceiveFields();
    // A lone field is an accepted count for every request, since a failure may come as just its
    // code: "3|" gives result 3 and count 1.
    if (std::find(accepted.begin(), accepted.end(), count) == accepted.end()) {
        out.result = NavErrBadAnswer;
        return out;
    }
    out.result = ParseDecimal(answer.Field(0));
    out.answered = true;
    out.count = count;
    // Success without the fields that success promises would leave the caller with stale
    // outputs that look fresh: a bare "0|" counts as a malformed answer.
    if (out.result == 0 && count == 1 && accepted.size() > 1) {
        // Requests that accept just one field, such as NavAddPoi, do not come here: for them "0|"
        // is the whole answer.
        out.result = NavErrBadAnswer;
        out.answered = false;
    }
    return out;
}

// Multiplies in unsigned arithmetic: an absurd answer wraps instead of overflowing.
std::int32_t TimesTen(std::int32_t v) {
    // Takes 1/100000 degree to micro-degrees: 5237000 becomes 52370000, while 300000000 would wrap
    // to -1294967296.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) * 10u);
}

// The channel of a request that first makes sure the navigator runs; none, with the result
// to give, when the request cannot go out.
CallChannel* EnsuredChannel(int& result) {
    CallChannel* channel = NavChannel();
    if (channel == nullptr) {
        result = NavErrNoLink;
        return nullptr;
    }
    // May send a call of its own over this same channel, so it has to finish before the caller's
    // BeginCall.
    result = EnsureNavigatorRunning();
    return result == 0 ? channel : nullptr;
}

int SimpleRequest(const std::vector<std::string>& fields) {
    int result = 0;
    CallChannel* channel = EnsuredChannel(result);
    return channel != nullptr ? Request(*channel, fields, Wait::kUnbounded, {1}).result : result;
}

std::vector<std::string> PoiFields(const char* request, std::u16string_view overlayName,
                                   std::int32_t x, std::int32_t y) {
    return {request, Narrow(overlayName), std::to_string(x), std::to_string(y)};
}

}  // namespace

int WaitForAnswer(const CallTicket& ticket) {
    // Unsigned subtraction carries the wait over a wrap: from 0xFFFFFF00 to 0x00000100 counts as
    // 512 ms.
    const std::uint32_t start = GetTickCount();
    int ready = 0;
    // Elapsed time, not an end tick: the tick count wraps, and start + 1500 may lie past it.
    while (NavChannel() != nullptr && ready == 0 && GetTickCount() - start < kNavAnswerWaitMs) {
        SleepMs(kNavAnswerPollMs);
        // Fetched anew after the sleep, so a channel dropped meanwhile ends the wait with 0
        // instead of being used.
        if (CallChannel* channel = NavChannel()) {
            ready = channel->IsReplyReady(ticket);
        }
    }
    return ready;
}

int NavGetApplicationVersion(NavVersion& version) {
    int ensured = 0;
    CallChannel* channel = EnsuredChannel(ensured);
    if (channel == nullptr) {
        return ensured;
    }
    Outcome out = Request(*channel, {kNavGetApplicationVersion}, Wait::kUnbounded, {1, 3});
    if (out.answered && out.result == 0 && out.count == 3) {
        const Arguments& answer = channel->Fields();
        std::memset(version.text, 0, sizeof version.text);
        // Copies at most 15 bytes, so the zeroed last byte keeps the text terminated.
        std::strncpy(version.text, answer.Field(1), sizeof version.text - 1);
        version.build = ParseDecimal(answer.Field(2));
    }
    return out.result;
}

int NavGetDataSetInfo(NavDataSet& dataSet) {
    CallChannel* channel = NavChannel();
    if (channel == nullptr) {
        return NavErrNoLink;
    }
    Outcome out = Request(*channel, {kNavGetDataSetInfo}, Wait::kBounded, {1, 5});
    // Leaves dataSet as it was, so a slow answer does not wipe the map already known; a failed
    // send does reach the emptying below.
    if (out.result == NavErrTimeout) {
        return out.result;
    }
    if (out.answered && out.result == 0 && out.count == 5) {
        const Arguments& answer = channel->Fields();
        CopyCut(dataSet.name, Cp1252ToUtf16(answer.Field(1)));
        CopyCut(dataSet.path, Cp1252ToUtf16(answer.Field(2)));
        dataSet.firstValue = ParseDecimal(answer.Field(3));
        dataSet.secondValue = ParseDecimal(answer.Field(4));
    } else {
        dataSet.name[0] = u'\0';
        dataSet.path[0] = u'\0';
        dataSet.secondValue = 0;
    }
    return out.result;
}

int NavGetCurrentPosition(std::int32_t& status, NavPosition& position) {
    CallChannel* channel = NavChannel();
    if (channel == nullptr) {
        return NavErrNoLink;
    }
    Outcome out = Request(*channel, {kNavGetCurrentPosition}, Wait::kBounded, {1, 6});
    if (out.answered && out.result == 0 && out.count == 6) {
        const Arguments& answer = channel->Fields();
        status = ParseDecimal(answer.Field(1));
        position.x = TimesTen(ParseDecimal(answer.Field(2)));
        position.y = TimesTen(ParseDecimal(answer.Field(3)));
        // The answer gives speed before heading, the reverse of the order in NavPosition.
        position.speed = ParseDecimal(answer.Field(4));
        position.heading = ParseDecimal(answer.Field(5));
    }
    return out.result;
}

int NavAddPoi(std::u16string_view overlayName, std::int32_t x, std::int32_t y) {
    std::vector<std::string> fields = PoiFields(kNavAddPoi, overlayName, x, y);
    fields.emplace_back("(added manually)");
    fields.emplace_back("0");
    return SimpleRequest(fields);
}

int NavDeleteClosestPoi(std::u16string_view overlayName, std::int32_t x, std::int32_t y) {
    const std::vector<std::string> fields = PoiFields(kNavDeleteClosestPoi, overlayName, x, y);
    int result = SimpleRequest(fields);
    if (result != 0 && result != NavErrTakenNoAnswer) {
        // Runs the ensure step again too, so a navigator that has closed in between is started
        // before the second try.
        result = SimpleRequest(fields);
    }
    return result;
}

int NavBringToForeground() {
    // If the ensure step had to start the navigator, it handed the front back to the earlier
    // window; this call asks for it afresh.
    return SimpleRequest({kNavBringToForeground});
}

}  // namespace ks
