#pragma once
// A navigator inside the test process: answers the six requests the program makes from a model
// the test sets, like the real navigator would, and records what it was asked. Two ways in:
//
// - ScriptedCallChannel, a CallChannel installed as NavChannel (ReplaceNavChannel): no files,
//   no real waiting; answer delays and missing answers are measured on the platform clock, so
//   with a FakeClock a 1500 ms time-out costs no real time.
// - FileExchangeAnswerer, which serves the real file exchange of the current device root: call
//   ServePending() yourself, from one thread, or from a FakeClock's sleep hook (AttachTo).
//
// Both read an answer as the file channel does: an answer without any separator shows the
// "SDK ERROR!" message box (tests expect it with RecordingMessageBoxes::Expect).
//
//   ks::FakeClock clock; ks::SetCurrentClock(&clock);
//   ks::FakeWindowSystem windows;
//   ks::ScriptedNavigator nav;
//   nav.ShowWindows(windows);                       // "MunichWinClass" / "TomTom Navigator"
//   ks::ReplaceNavChannel(nav.MakeChannel());
//   nav.Model().longitude = 1234567;                // 1/100000 degree, as the navigator answers
//   ks::NavGetCurrentPosition(status, position);    // position.x == 12345670

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "navlink/call_channel.h"
#include "navlink/exchange_protocol.h"
#include "platform/window_system.h"

namespace ks {

class FakeClock;
class FakeWindowSystem;

struct ScriptedNavigatorModel {
    // GetCurrentPositionV01: status, longitude, latitude (1/100000 degree), speed (km/h),
    // heading (degrees clockwise from north).
    std::int32_t positionStatus = 0;
    std::int32_t longitude = 0;
    std::int32_t latitude = 0;
    std::int32_t speed = 0;
    std::int32_t heading = 0;
    // GetDataSetInfoV01: map name, map folder (ending with a backslash), two further values.
    std::string dataSetName = "Demo";
    std::string dataSetPath = "\\Maps\\Demo\\";
    std::int32_t dataSetFirst = 0;
    std::int32_t dataSetSecond = 0;
    // GetApplicationVersionV01: the version text (its first character the major digit), build.
    std::string versionText = "5.0";
    std::int32_t build = 1000;
};

// What the navigator does with a request.
enum class ScriptedFault {
    kNone,
    kNoAnswer,     // takes the call (and acts on it) but never writes an answer
    kIgnored,      // never takes the call: it stays in the exchange unread
    kBareResult,   // answers only the result field ("0|", or the set result)
    kWrongCount,   // answers one field too many
    kNoSeparator,  // answers text without any separator
};

struct ScriptedPoiRequest {
    std::string overlayName;
    std::int32_t x;
    std::int32_t y;
};

class ScriptedNavigator {
  public:
    ScriptedNavigator();
    ~ScriptedNavigator();
    ScriptedNavigator(const ScriptedNavigator&) = delete;
    ScriptedNavigator& operator=(const ScriptedNavigator&) = delete;

    ScriptedNavigatorModel& Model() { return model_; }
    // Called with the current tick just before a position is answered: lets a drive move on.
    void SetPositionHook(std::function<void(ScriptedNavigatorModel&, std::uint32_t tick)> hook) {
        positionHook_ = std::move(hook);
    }

    // The result field for a request name (e.g. "AddPoiV01"); times < 0: for good, else for
    // the next `times` requests of that name, then back to 0.
    void SetResult(const std::string& request, std::int32_t result, int times = -1);
    void SetFault(const std::string& request, ScriptedFault fault, int times = -1);
    // Answers a request with exactly these bytes (e.g. "0|1|2|\n"); times as above. Takes
    // precedence over result and fault.
    void SetRawAnswer(const std::string& request, std::string bytes, int times = -1);
    // Every request from now on answers only after delayMs on the platform clock.
    void SetAnswerDelayMs(std::uint32_t delayMs) { delayMs_ = delayMs; }
    std::uint32_t AnswerDelayMs() const { return delayMs_; }

    // The answer line for a call's fields, or nullopt when no answer is to be written.
    // Unknown requests get result 1.
    std::optional<std::string> Answer(const std::vector<std::string>& fields);
    // Whether the navigator leaves this call of the request alone (kIgnored); counts down the
    // fault's times like the other faults. An ignored call is neither recorded nor answered.
    bool Ignores(const std::string& request);

    // What was asked, in order; empty after KeepCalls(false), which long drives use so that the
    // log does not grow with every call. Counts are kept either way.
    const std::vector<std::vector<std::string>>& Calls() const { return calls_; }
    void KeepCalls(bool keep) { keepCalls_ = keep; }
    int CallCount(const std::string& request) const;
    const std::vector<ScriptedPoiRequest>& AddedPois() const { return added_; }
    const std::vector<ScriptedPoiRequest>& DeletedPois() const { return deleted_; }
    int ForegroundRequests() const { return CallCount(kNavBringToForeground); }

    // Adds the navigator's main window (class "MunichWinClass", title "TomTom Navigator") to
    // a fake desktop; returns its handle.
    WindowHandle ShowWindows(FakeWindowSystem& windows, ScreenRect client = {0, 0, 480, 640});

    // A channel that talks to this navigator without files. The navigator must outlive it.
    std::unique_ptr<CallChannel> MakeChannel();

  private:
    struct Rule {
        std::int32_t result = 0;
        ScriptedFault fault = ScriptedFault::kNone;
        int resultTimes = 0;
        int faultTimes = 0;
        std::string raw;
        int rawTimes = 0;
    };
    // What follows the result field of a request's successful answer: fill adds those fields
    // (or records what was asked); none when the result is all there is.
    using Filler = void (ScriptedNavigator::*)(const std::vector<std::string>& call,
                                               std::vector<std::string>& answer);
    struct Handler {
        std::string_view request;
        Filler fill;
    };
    // The handler of a request the navigator knows; nullptr for any other.
    static const Handler* HandlerFor(std::string_view request);
    void AnswerPosition(const std::vector<std::string>& call, std::vector<std::string>& answer);
    void AnswerDataSet(const std::vector<std::string>& call, std::vector<std::string>& answer);
    void AnswerVersion(const std::vector<std::string>& call, std::vector<std::string>& answer);
    void RecordAddedPoi(const std::vector<std::string>& call, std::vector<std::string>& answer);
    void RecordDeletedPoi(const std::vector<std::string>& call, std::vector<std::string>& answer);

    void Record(const std::vector<std::string>& fields);
    std::optional<std::string> TakeRawAnswer(const std::string& request);
    std::int32_t TakeResult(const std::string& request);
    ScriptedFault TakeFault(const std::string& request);

    ScriptedNavigatorModel model_;
    std::function<void(ScriptedNavigatorModel&, std::uint32_t)> positionHook_;
    std::map<std::string, Rule> rules_;
    std::uint32_t delayMs_ = 0;
    std::vector<std::vector<std::string>> calls_;
    bool keepCalls_ = true;
    std::map<std::string, int> callCounts_;
    std::vector<ScriptedPoiRequest> added_;
    std::vector<ScriptedPoiRequest> deleted_;
};

// The in-process channel of ScriptedNavigator::MakeChannel.
class ScriptedCallChannel final : public ComposingCallChannel {
  public:
    explicit ScriptedCallChannel(ScriptedNavigator& navigator);
    ~ScriptedCallChannel() override;

    std::unique_ptr<CallTicket> Send() override;
    int IsReplyReady(const CallTicket& ticket) override;
    ReplyStatus ReceiveReply(std::unique_ptr<CallTicket> ticket) override;

    // Makes the next `count` Sends fail (no ticket), consuming their numbers.
    void FailNextSends(int count) { failSends_ = count; }

  private:
    struct Pending {
        bool taken = false;
        std::optional<std::string> answer;
        std::uint32_t sentAt = 0;
        std::uint32_t delayMs = 0;
    };
    ScriptedNavigator& navigator_;
    std::map<std::uint32_t, Pending> pending_;
    int failSends_ = 0;
};

// Serves calls addressed to "TomTomNavigationServer" in FileCallsFolder() of the current file
// system, as the navigator does: reads and removes a call once its marker exists, then writes
// the answer text and the answer marker.
class FileExchangeAnswerer {
  public:
    explicit FileExchangeAnswerer(ScriptedNavigator& navigator);
    ~FileExchangeAnswerer();
    FileExchangeAnswerer(const FileExchangeAnswerer&) = delete;
    FileExchangeAnswerer& operator=(const FileExchangeAnswerer&) = delete;

    // Answers every complete call whose delay has passed; returns how many were answered.
    int ServePending();
    // Serves on every sleep of clock (replacing its sleep hook) until destroyed.
    void AttachTo(FakeClock& clock);

  private:
    // Whether the call of this marker has waited out the navigator's answer delay.
    bool IsDue(const std::string& marker, std::uint32_t now);

    ScriptedNavigator& navigator_;
    std::map<std::string, std::uint32_t> firstSeen_;  // call marker name -> tick
    std::set<std::string> ignored_;                   // call markers left alone for good
    FakeClock* clock_ = nullptr;
};

}  // namespace ks
