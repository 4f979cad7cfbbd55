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

// The fields of a call text as the navigator sees them: the pieces before each separator, up
// to the terminating NUL.
std::vector<std::string> SplitCall(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t sep = text.find('|'); sep != std::string_view::npos;
         sep = text.find('|', start)) {
        fields.emplace_back(text.substr(start, sep - start));
        start = sep + 1;
    }
    return fields;
}

std::string JoinAnswer(const std::vector<std::string>& fields) {
    std::string text;
    for (const std::string& f : fields) {
        text += f;
        text += '|';
    }
    text += '\n';
    return text;
}

// Loads an answer's first line into arguments the way the file channel does.
void LoadAnswer(Arguments& arguments, const std::string& answer) {
    arguments.Clear();
    std::string line = answer.substr(
        0, answer.find('\n') == std::string::npos ? answer.size() : answer.find('\n') + 1);
    line = line.substr(0, line.find('\0'));
    if (line.size() + 1 >= DelimitedArguments::kInlineText) {
        arguments.Reserve(line.size() + 1);
    }
    std::size_t n = std::min(line.size(), arguments.DataCapacity() - 1);
    std::memcpy(arguments.Data(), line.data(), n);
    arguments.Data()[n] = '\0';
    arguments.Split();
    if (arguments.NrReceiveFields() < 1) {
        ShowMessageBox(0, u"iArguments->NrReceiveFields ()>0", u"SDK ERROR!", kMbIconError | kMbOk);
    }
}

}  // namespace

ScriptedNavigator::ScriptedNavigator() = default;
ScriptedNavigator::~ScriptedNavigator() = default;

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

std::optional<std::string> ScriptedNavigator::Answer(const std::vector<std::string>& fields) {
    if (keepCalls_) {
        calls_.push_back(fields);
    }
    const std::string request = fields.empty() ? std::string() : fields[0];
    if (!fields.empty()) {
        ++callCounts_[request];
    }
    if (auto it = rules_.find(request); it != rules_.end() && it->second.rawTimes != 0) {
        if (it->second.rawTimes > 0) {
            --it->second.rawTimes;
        }
        return it->second.raw;
    }
    const ScriptedFault fault = TakeFault(request);
    std::int32_t result = TakeResult(request);
    if (fault == ScriptedFault::kNoAnswer) {
        return std::nullopt;
    }
    if (fault == ScriptedFault::kNoSeparator) {
        return std::string("no fields\n");
    }
    static const char* const kKnown[] = {
        "GetCurrentPositionV01",    "GetDataSetInfoV01",
        "GetApplicationVersionV01", "AddPoiV01",
        "DeleteClosestPoiV01",      "BringNavigatorToForegroundV01"};
    const bool known = std::any_of(std::begin(kKnown), std::end(kKnown),
                                   [&](const char* name) { return request == name; });
    if (!known && rules_.count(request) == 0) {
        result = 1;
    }

    std::vector<std::string> out{std::to_string(result)};
    if (result == 0 && fault != ScriptedFault::kBareResult) {
        auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string(); };
        if (request == "GetCurrentPositionV01") {
            if (positionHook_) {
                positionHook_(model_, GetTickCount());
            }
            for (std::int32_t v : {model_.positionStatus, model_.longitude, model_.latitude,
                                   model_.speed, model_.heading}) {
                out.push_back(std::to_string(v));
            }
        } else if (request == "GetDataSetInfoV01") {
            out.push_back(model_.dataSetName);
            out.push_back(model_.dataSetPath);
            out.push_back(std::to_string(model_.dataSetFirst));
            out.push_back(std::to_string(model_.dataSetSecond));
        } else if (request == "GetApplicationVersionV01") {
            out.push_back(model_.versionText);
            out.push_back(std::to_string(model_.build));
        } else if (request == "AddPoiV01") {
            added_.push_back(
                {field(1), ParseDecimal(field(2).c_str()), ParseDecimal(field(3).c_str())});
        } else if (request == "DeleteClosestPoiV01") {
            deleted_.push_back(
                {field(1), ParseDecimal(field(2).c_str()), ParseDecimal(field(3).c_str())});
        }
    }
    if (fault == ScriptedFault::kWrongCount) {
        out.emplace_back("0");
    }
    return JoinAnswer(out);
}

WindowHandle ScriptedNavigator::ShowWindows(FakeWindowSystem& windows, ScreenRect client) {
    return windows.AddWindow(std::u16string(kNavigatorWindowClass),
                             std::u16string(kNavigatorWindowTitle), client);
}

std::unique_ptr<CallChannel> ScriptedNavigator::MakeChannel() {
    return std::make_unique<ScriptedCallChannel>(*this);
}

// --- ScriptedCallChannel ---

ScriptedCallChannel::ScriptedCallChannel(ScriptedNavigator& navigator)
    : navigator_(navigator), arguments_(std::make_unique<DelimitedArguments>('|')) {}

ScriptedCallChannel::~ScriptedCallChannel() = default;

void ScriptedCallChannel::BeginCall() {
    replying_ = false;
    arguments_->Clear();
}

void ScriptedCallChannel::BeginReply(const CallTicket& incoming) {
    replying_ = true;
    arguments_->Clear();
    sequence_ = incoming.Sequence() - 1;
}

bool ScriptedCallChannel::AddField(const char* text) {
    return arguments_->Append(text);
}

std::unique_ptr<CallTicket> ScriptedCallChannel::Send() {
    const std::uint32_t sequence = ++sequence_;
    if (failSends_ > 0) {
        --failSends_;
        return nullptr;
    }
    if (replying_) {
        return nullptr;
    }
    // Calls abandoned long ago will never be asked for again.
    std::erase_if(pending_, [&](const auto& p) { return p.first + 64 < sequence; });
    Pending pending;
    pending.answer = navigator_.Answer(SplitCall(arguments_->Data()));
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
    return GetTickCount() - it->second.sentAt >= it->second.delayMs ? 1 : 0;
}

ReplyStatus ScriptedCallChannel::ReceiveReply(std::unique_ptr<CallTicket> ticket) {
    if (!ticket) {
        arguments_->Clear();
        return ReplyStatus::kNoTicket;
    }
    const std::uint32_t start = GetTickCount();
    while (IsReplyReady(*ticket) == 0) {
        if (GetTickCount() - start >= replyLimitMs_) {
            pending_.erase(ticket->Sequence());
            arguments_->Clear();
            return ReplyStatus::kTimedOut;
        }
        SleepMs(FileCallChannel::kReplyPollMs);
    }
    auto it = pending_.find(ticket->Sequence());
    std::string answer = std::move(*it->second.answer);
    pending_.erase(it);
    LoadAnswer(*arguments_, answer);
    return ReplyStatus::kRead;
}

// --- FileExchangeAnswerer ---

FileExchangeAnswerer::FileExchangeAnswerer(ScriptedNavigator& navigator) : navigator_(navigator) {}

FileExchangeAnswerer::~FileExchangeAnswerer() {
    if (clock_ != nullptr) {
        clock_->SetSleepHook(nullptr);
    }
}

void FileExchangeAnswerer::AttachTo(FakeClock& clock) {
    clock_ = &clock;
    clock.SetSleepHook([this](std::uint32_t) { ServePending(); });
}

int FileExchangeAnswerer::ServePending() {
    static constexpr std::string_view kMarkerSuffix = ".finished";
    const std::string reader = std::string(".") + kNavigatorPartyName + ".";
    const std::u16string folder = FileCallsFolder();
    const std::uint32_t now = GetTickCount();
    int answered = 0;
    for (const FindData& entry : Fs().Find(folder + u"*.finished")) {
        const std::string marker = Utf16ToCp1252(entry.name);
        // writer.TomTomNavigationServer.pid.seq.finished
        std::string stem = marker.substr(0, marker.size() - kMarkerSuffix.size());
        std::size_t seqDot = stem.rfind('.');
        std::size_t pidDot = seqDot == std::string::npos ? seqDot : stem.rfind('.', seqDot - 1);
        if (pidDot == std::string::npos) {
            continue;
        }
        std::string parties = stem.substr(0, pidDot + 1);
        if (parties.size() <= reader.size() ||
            parties.compare(parties.size() - reader.size(), reader.size(), reader) != 0) {
            continue;
        }
        std::string writer = parties.substr(0, parties.size() - reader.size());
        std::string numbers = stem.substr(pidDot);  // ".pid.seq"

        auto seen = firstSeen_.try_emplace(marker, now).first;
        if (now - seen->second < navigator_.AnswerDelayMs()) {
            continue;
        }
        firstSeen_.erase(seen);

        const std::u16string callText = folder + Cp1252ToUtf16(stem + ".message");
        std::string text;
        if (!ReadWholeFile(callText, text)) {
            continue;
        }
        Fs().Delete(callText);
        Fs().Delete(folder + entry.name);

        std::optional<std::string> answer = navigator_.Answer(SplitCall(text));
        if (!answer) {
            continue;
        }
        const std::string answerStem = std::string(kNavigatorPartyName) + "." + writer + numbers;
        // An answer that cannot be written is one not given: the caller times out on it.
        (void)WriteWholeFileAtomically(folder + Cp1252ToUtf16(answerStem + ".message"), *answer);
        (void)WriteWholeFileAtomically(folder + Cp1252ToUtf16(answerStem + ".finished"),
                                       kCompletionMarker);
        ++answered;
    }
    return answered;
}

}  // namespace ks
