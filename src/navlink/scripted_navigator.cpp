/*
 * Plays the navigator's side of the exchange from a model and from rules set per request name.
 * ScriptedNavigator::Answer makes the answer text, and two carriers bring calls to it.
 * ScriptedCallChannel answers in memory at the moment of Send and holds the answer back until the
 * delay has passed; FileExchangeAnswerer looks through the exchange folder and writes answer files
 * whenever ServePending runs. Both ask Ignores before Answer, so that a call meant to be left
 * lying is neither recorded nor taken.
 */
#include "navlink/scripted_navigator.h"

#include <algorithm>
#include <cstring>

#include "navlink/exchange_folder.h"
#include "navlink/fixed_text.h"
#include "navlink/nav_presence.h"
#include "platform/clock.h"
#include "platform/device_fs.h"
#include "platform/fake_window_system.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace ks {
namespace {

// Loads an answer into arguments the way the file channel reads an answer file.
void LoadAnswer(Arguments& arguments, const std::string& answer) {
    const std::size_t room = MakeAnswerRoom(arguments, static_cast<std::int64_t>(answer.size()));
    const std::size_t n = std::min(answer.size(), room);
    std::memcpy(arguments.Data(), answer.data(), n);
    TakeAnswer(arguments, n);
}

ScriptedPoiRequest PoiRequest(const std::vector<std::string>& call) {
    // A missing field reads as empty text and so as 0: a call of just "AddPoiV01|Radar|" gives the
    // name Radar at 0, 0.
    auto field = [&](std::size_t i) { return i < call.size() ? call[i] : std::string(); };
    return {field(1), ParseDecimal(field(2).c_str()), ParseDecimal(field(3).c_str())};
}

}  // namespace

ScriptedNavigator::ScriptedNavigator() = default;
ScriptedNavigator::~ScriptedNavigator() = default;

// A positive times is counted down with use, 0 switches the result off and a negative one keeps it
// for good. Creating the rule also makes a request without a handler known to Answer, which then
// no longer falls back to 1.
void ScriptedNavigator::SetResult(const std::string& request, std::int32_t result, int times) {
    Rule& rule = rules_[request];
    rule.result = result;
    rule.resultTimes = times;
}

void ScriptedNavigator::SetFault(const std::string& request, ScriptedFault fault, int times) {
    Rule& rule = rules_[request];
    rule.fault = fault;
    rule.faultTimes = times;
}

void ScriptedNavigator::SetRawAnswer(const std::string& request, std::string bytes, int times) {
    Rule& rule = rules_[request];
    rule.raw = std::move(bytes);
    rule.rawTimes = times;
}

std::int32_t ScriptedNavigator::TakeResult(const std::string& request) {
    auto it = rules_.find(request);
    if (it == rules_.end() || it->second.resultTimes == 0) {
        return 0;
    }
    std::int32_t result = it->second.result;
    // With times 2, two calls get the result and the third gets 0; a negative count is not
    // touched.
    if (it->second.resultTimes > 0) {
        --it->second.resultTimes;
    }
    return result;
}

ScriptedFault ScriptedNavigator::TakeFault(const std::string& request) {
    auto it = rules_.find(request);
    if (it == rules_.end() || it->second.faultTimes == 0) {
        return ScriptedFault::kNone;
    }
    ScriptedFault fault = it->second.fault;
    if (it->second.faultTimes > 0) {
        --it->second.faultTimes;
    }
    return fault;
}

int ScriptedNavigator::CallCount(const std::string& request) const {
    auto it = callCounts_.find(request);
    return it == callCounts_.end() ? 0 : it->second;
}

const ScriptedNavigator::Handler* ScriptedNavigator::HandlerFor(std::string_view request) {
    // Static, because callers keep a pointer into the table. A null fill marks a known request
    // with nothing to add or record, while an unlisted name gives no handler.
    static constexpr Handler kHandlers[] = {
        {kNavGetCurrentPosition, &ScriptedNavigator::AnswerPosition},
        {kNavGetDataSetInfo, &ScriptedNavigator::AnswerDataSet},
        {kNavGetApplicationVersion, &ScriptedNavigator::AnswerVersion},
        {kNavAddPoi, &ScriptedNavigator::RecordAddedPoi},
        {kNavDeleteClosestPoi, &ScriptedNavigator::RecordDeletedPoi},
        {kNavBringToForeground, nullptr},
    };
    for (const Handler& handler : kHandlers) {
        if (handler.request == request) {
            return &handler;
        }
    }
    return nullptr;
}

void ScriptedNavigator::AnswerPosition(const std::vector<std::string>&,
                                       std::vector<std::string>& answer) {
    if (positionHook_) {
        positionHook_(model_, GetTickCount());
    }
    // The order is the one NavGetCurrentPosition reads as fields 1 to 5. It multiplies longitude
    // and latitude by ten, so the model holds them in 1/100000 degree.
    for (std::int32_t v :
         {model_.positionStatus, model_.longitude, model_.latitude, model_.speed, model_.heading}) {
        answer.push_back(std::to_string(v));
    }
}

void ScriptedNavigator::AnswerDataSet(const std::vector<std::string>&,
                                      std::vector<std::string>& answer) {
    answer.push_back(model_.dataSetName);
    answer.push_back(model_.dataSetPath);
    answer.push_back(std::to_string(model_.dataSetFirst));
    answer.push_back(std::to_string(model_.dataSetSecond));
}

void ScriptedNavigator::AnswerVersion(const std::vector<std::string>&,
                                      std::vector<std::string>& answer) {
    answer.push_back(model_.versionText);
    answer.push_back(std::to_string(model_.build));
}

void ScriptedNavigator::RecordAddedPoi(const std::vector<std::string>& call,
                                       std::vector<std::string>&) {
    // Answer comes here when the result is 0 and no fault cuts the answer short, so a refused
    // request is counted as a call but not listed here.
    added_.push_back(PoiRequest(call));
}

void ScriptedNavigator::RecordDeletedPoi(const std::vector<std::string>& call,
                                         std::vector<std::string>&) {
    deleted_.push_back(PoiRequest(call));
}

void ScriptedNavigator::Record(const std::vector<std::string>& fields) {
    // Switches the full call list alone; the counts by name go on without it.
    if (keepCalls_) {
        calls_.push_back(fields);
    }
    if (!fields.empty()) {
        ++callCounts_[fields[0]];
    }
}

std::optional<std::string> ScriptedNavigator::TakeRawAnswer(const std::string& request) {
    auto it = rules_.find(request);
    if (it == rules_.end() || it->second.rawTimes == 0) {
        return std::nullopt;
    }
    if (it->second.rawTimes > 0) {
        --it->second.rawTimes;
    }
    return it->second.raw;
}

bool ScriptedNavigator::Ignores(const std::string& request) {
    auto it = rules_.find(request);
    // Looks at the fault before taking it: another kind, such as kNoAnswer, must keep its count
    // for the TakeFault in Answer.
    if (it == rules_.end() || it->second.fault != ScriptedFault::kIgnored) {
        return false;
    }
    return TakeFault(request) == ScriptedFault::kIgnored;
}

std::optional<std::string> ScriptedNavigator::Answer(const std::vector<std::string>& fields) {
    Record(fields);
    const std::string request = fields.empty() ? std::string() : fields[0];
    // Comes first, so a raw answer uses up neither a fault nor a result.
    if (std::optional<std::string> raw = TakeRawAnswer(request)) {
        return raw;
    }
    const ScriptedFault fault = TakeFault(request);
    // Taken along with the fault even when no answer follows, so a silent call also uses up one of
    // the limited results.
    std::int32_t result = TakeResult(request);
    if (fault == ScriptedFault::kNoAnswer || fault == ScriptedFault::kIgnored) {
        return std::nullopt;
    }
    if (fault == ScriptedFault::kNoSeparator) {
        // Without a "|" this splits into no fields, a count that Request turns into
        // NavErrBadAnswer.
        return std::string("no fields\n");
    }
    const Handler* handler = HandlerFor(request);
    if (handler == nullptr && rules_.count(request) == 0) {
        // A name with neither handler nor rule is refused with "1|".
        result = 1;
    }
    std::vector<std::string> out{std::to_string(result)};
    if (result == 0 && fault != ScriptedFault::kBareResult && handler != nullptr &&
        handler->fill != nullptr) {
        (this->*handler->fill)(fields, out);
    }
    if (fault == ScriptedFault::kWrongCount) {
        // One field too many: a position answer grows from 6 to 7 and a bare failure from 1 to 2,
        // neither of which the request accepts.
        out.emplace_back("0");
    }
    return FormatExchangeFields(out);
}

WindowHandle ScriptedNavigator::ShowWindows(FakeWindowSystem& windows, ScreenRect client) {
    // A single window with both the class and the title satisfies the two searches of
    // IsNavigatorPresent.
    return windows.AddWindow(std::u16string(kNavigatorWindowClass),
                             std::u16string(kNavigatorWindowTitle), client);
}

std::unique_ptr<CallChannel> ScriptedNavigator::MakeChannel() {
    return std::make_unique<ScriptedCallChannel>(*this);
}

// --- ScriptedCallChannel ---

ScriptedCallChannel::ScriptedCallChannel(ScriptedNavigator& navigator)
    : ComposingCallChannel(std::make_unique<DelimitedArguments>('|')), navigator_(navigator) {}

ScriptedCallChannel::~ScriptedCallChannel() = default;

std::unique_ptr<CallTicket> ScriptedCallChannel::Send() {
    // The number is used up even when the send then fails. It also drives the sweep below: at
    // sequence 100, entries numbered 35 or lower are dropped.
    const std::uint32_t sequence = NextSequence();
    if (failSends_ > 0) {
        --failSends_;
        return nullptr;
    }
    if (Replying()) {
        return nullptr;
    }
    // Calls abandoned long ago will never be asked for again.
    std::erase_if(pending_, [&](const auto& p) { return p.first + 64 < sequence; });
    Pending pending;
    const std::vector<std::string> fields = SplitExchangeFields(Fields().Data());
    // An ignored call still gets a ticket; its entry holds no answer and is marked as not taken,
    // which ends as kTimedOut.
    pending.taken = !navigator_.Ignores(fields.empty() ? std::string() : fields[0]);
    if (pending.taken) {
        // Made now, not when the delay ends, so a position answer shows the model as it was at the
        // send.
        pending.answer = navigator_.Answer(fields);
    }
    pending.sentAt = GetTickCount();
    pending.delayMs = navigator_.AnswerDelayMs();
    pending_[sequence] = std::move(pending);
    return std::make_unique<CallTicket>(sequence);
}

int ScriptedCallChannel::IsReplyReady(const CallTicket& ticket) {
    auto it = pending_.find(ticket.Sequence());
    if (it == pending_.end() || !it->second.answer) {
        return 0;
    }
    // Sent at tick 1000 with a delay of 200, the answer is ready from 1200 on; the unsigned
    // difference also holds over a wrap.
    return GetTickCount() - it->second.sentAt >= it->second.delayMs ? 1 : 0;
}

ReplyStatus ScriptedCallChannel::ReceiveReply(std::unique_ptr<CallTicket> ticket) {
    if (!ticket) {
        Fields().Clear();
        return ReplyStatus::kNoTicket;
    }
    if (!AwaitReply(*ticket)) {
        auto it = pending_.find(ticket->Sequence());
        // Tells a call that was taken but got no answer from one left lying: NavDeleteClosestPoi
        // repeats its request after the second but not after the first.
        const bool taken = it != pending_.end() && it->second.taken;
        pending_.erase(ticket->Sequence());
        return taken ? ReplyStatus::kUnanswered : ReplyStatus::kTimedOut;
    }
    auto it = pending_.find(ticket->Sequence());
    // Needs the entry to be there with an answer in it, the same condition IsReplyReady checks
    // before it gives 1.
    std::string answer = std::move(*it->second.answer);
    pending_.erase(it);
    LoadAnswer(Fields(), answer);
    return ReplyStatus::kRead;
}

// --- FileExchangeAnswerer ---

FileExchangeAnswerer::FileExchangeAnswerer(ScriptedNavigator& navigator) : navigator_(navigator) {}

FileExchangeAnswerer::~FileExchangeAnswerer() {
    if (clock_ != nullptr) {
        // The hook holds this object's address, so a later sleep must not call it. The clock
        // therefore has to outlive the answerer.
        clock_->SetSleepHook(nullptr);
    }
}

void FileExchangeAnswerer::AttachTo(FakeClock& clock) {
    clock_ = &clock;
    // Code such as WaitForAnswer sleeps between its checks, so its calls are served while it
    // waits.
    clock.SetSleepHook([this](std::uint32_t) { ServePending(); });
}

namespace {

// A call marker "writer.TomTomNavigationServer.pid.seq.finished" taken apart.
struct CallMarker {
    // For "TTNKS.TomTomNavigationServer.12.7.finished" the three are
    // "TTNKS.TomTomNavigationServer.12.7", "TTNKS" and ".12.7".
    std::string stem;     // the name without ".finished"
    std::string writer;   // the caller's party
    std::string numbers;  // ".pid.seq"
};

std::optional<CallMarker> ParseCallMarker(const std::string& marker) {
    static constexpr std::string_view kMarkerSuffix = ".finished";
    const std::string reader = std::string(".") + kNavigatorPartyName + ".";
    CallMarker call;
    // Cuts by length without looking at the ending, so the name must end in ".finished", as those
    // found by ServePending do.
    call.stem = marker.substr(0, marker.size() - kMarkerSuffix.size());
    // The numbers are split off from the right, so a writer's name may itself hold dots.
    const std::size_t seqDot = call.stem.rfind('.');
    const std::size_t pidDot =
        seqDot == std::string::npos ? seqDot : call.stem.rfind('.', seqDot - 1);
    if (pidDot == std::string::npos) {
        return std::nullopt;
    }
    const std::string parties = call.stem.substr(0, pidDot + 1);
    if (parties.size() <= reader.size() ||
        parties.compare(parties.size() - reader.size(), reader.size(), reader) != 0) {
        return std::nullopt;
    }
    call.writer = parties.substr(0, parties.size() - reader.size());
    call.numbers = call.stem.substr(pidDot);
    return call;
}

std::u16string CallTextPath(const std::u16string& folder, const CallMarker& call) {
    return folder + Cp1252ToUtf16(call.stem + ".message");
}

// Reads the call's text; none when it cannot be read (the call is then left for a later look).
std::optional<std::string> ReadCallText(const std::u16string& folder, const CallMarker& call) {
    std::string text;
    if (!ReadWholeFile(CallTextPath(folder, call), text)) {
        return std::nullopt;
    }
    return text;
}

// Removes the call's text and marker, as the navigator does once it has read them.
void TakeCall(const std::u16string& folder, const CallMarker& call,
              const std::u16string& markerName) {
    Fs().Delete(CallTextPath(folder, call));
    Fs().Delete(folder + markerName);
}

void WriteAnswer(const std::u16string& folder, const CallMarker& call, const std::string& answer) {
    // The parties change places and the numbers stay: the call "TTNKS.TomTomNavigationServer.12.7"
    // is answered as "TomTomNavigationServer.TTNKS.12.7".
    const std::string stem = std::string(kNavigatorPartyName) + "." + call.writer + call.numbers;
    // An answer that cannot be written is one not given: the caller times out on it.
    static_cast<void>(WriteWholeFileAtomically(folder + Cp1252ToUtf16(stem + ".message"), answer));
    // Written after the text, so a caller that sees the marker does not come before the text.
    static_cast<void>(
        WriteWholeFileAtomically(folder + Cp1252ToUtf16(stem + ".finished"), kCompletionMarker));
}

}  // namespace

bool FileExchangeAnswerer::IsDue(const std::string& marker, std::uint32_t now) {
    // An existing entry keeps its time, so the delay runs from the first look at the marker, not
    // from when it was written.
    auto seen = firstSeen_.try_emplace(marker, now).first;
    if (now - seen->second < navigator_.AnswerDelayMs()) {
        return false;
    }
    // If the call's text then cannot be read, the next look starts the delay anew.
    firstSeen_.erase(seen);
    return true;
}

int FileExchangeAnswerer::ServePending() {
    const std::u16string folder = FileCallsFolder();
    const std::uint32_t now = GetTickCount();
    int answered = 0;
    for (const FindData& entry : Fs().Find(folder + u"*.finished")) {
        const std::string marker = Utf16ToCp1252(entry.name);
        const std::optional<CallMarker> call = ParseCallMarker(marker);
        // The ignored test stands before IsDue, which would otherwise start timing a marker that
        // is to stay unanswered.
        if (!call || ignored_.count(marker) != 0 || !IsDue(marker, now)) {
            continue;
        }
        const std::optional<std::string> text = ReadCallText(folder, *call);
        if (!text) {
            continue;
        }
        const std::vector<std::string> fields = SplitExchangeFields(*text);
        if (navigator_.Ignores(fields.empty() ? std::string() : fields[0])) {
            // The call's files stay in the folder and its fault may be used up, so without this
            // note the next look could answer it.
            ignored_.insert(marker);
            continue;
        }
        // Taken before the answer is made: with kNoAnswer the call is gone from the folder yet no
        // answer comes, the case NavErrTakenNoAnswer stands for.
        TakeCall(folder, *call, entry.name);
        const std::optional<std::string> answer = navigator_.Answer(fields);
        if (!answer) {
            continue;
        }
        WriteAnswer(folder, *call, *answer);
        ++answered;
    }
    return answered;
}

}  // namespace ks
