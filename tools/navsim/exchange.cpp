/*
 * Plays the navigator's part in a message exchange made of files. TakeCalls looks for completion
 * markers, has ParseCallMarkerName decide which are addressed to this server, reads the matching
 * text and deletes both files. Answer later writes a text and a marker under the same pid and
 * number with the two party names swapped. The marker signals that a text is complete, so it is
 * written last.
 */
#include "exchange.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/device_fs.h"
#include "platform/text.h"

namespace ks::navsim {
namespace {

// A call text is a few hundred bytes; anything beyond this is not a call of ours.
constexpr std::size_t kMaxCallBytes = 64 * 1024;
constexpr std::string_view kMarkerSuffix = ".finished";
constexpr std::string_view kTextSuffix = ".message";

// Ten digits are enough for 32 bits, and from_chars refuses what goes beyond: 4294967295 passes,
// 4294967296 does not. Signs and blanks fail too; leading zeros are accepted.
bool IsDecimal(std::string_view s) {
    if (s.empty() || s.size() > 10) {
        return false;
    }
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size();
}

std::u16string PathOf(std::string_view name) {
    return std::u16string(kFileCallsFolder) + Cp1252ToUtf16(name);
}

// Pid and number are copied as the caller spelled them, so "007" stays "007" and the caller finds
// its answer. Call "app.nav.12.3" is answered as "nav.app.12.3".
std::string NameOf(std::string_view writer, std::string_view reader, const IncomingCall& call,
                   std::string_view suffix) {
    std::string name;
    name.append(writer).append(".").append(reader).append(".");
    name.append(call.pid).append(".").append(call.seq).append(suffix);
    return name;
}

bool WriteFile(std::u16string_view path, std::string_view bytes) {
    auto file = Fs().Open(path, OpenMode::kCreateTruncate);
    if (!file) {
        return false;
    }
    // A short write counts as failure. The file closes when this function returns, which Answer
    // needs before it writes the marker.
    return file->Write(bytes.data(), bytes.size()) == static_cast<std::int64_t>(bytes.size());
}

std::uint64_t Number(std::string_view s) {
    std::uint64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

}  // namespace

// Takes the name apart from the right, because a caller's name may itself contain dots. With
// reader "nav", "my.app.nav.12.3.finished" gives number 3, pid 12 and caller "my.app".
std::optional<IncomingCall> ParseCallMarkerName(std::string_view name, std::string_view reader) {
    if (!name.ends_with(kMarkerSuffix)) {
        return std::nullopt;
    }
    name.remove_suffix(kMarkerSuffix.size());
    IncomingCall call;
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    call.seq = std::string(name.substr(dot + 1));
    name = name.substr(0, dot);
    dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    call.pid = std::string(name.substr(dot + 1));
    name = name.substr(0, dot);
    if (!IsDecimal(call.pid) || !IsDecimal(call.seq)) {
        return std::nullopt;
    }
    // The 2 stands for the dot and at least one character of caller. The length test must come
    // first, as it keeps the index below in range.
    if (name.size() < reader.size() + 2 || !name.ends_with(reader) ||
        name[name.size() - reader.size() - 1] != '.') {
        return std::nullopt;
    }
    call.caller = std::string(name.substr(0, name.size() - reader.size() - 1));
    // A name with the server as both writer and reader is not a call to answer.
    if (call.caller == reader) {
        return std::nullopt;
    }
    return call;
}

ExchangeServer::ExchangeServer(std::string ownName) : own_(std::move(ownName)) {}

std::optional<std::string> ExchangeServer::Prepare() {
    std::u16string folder(kFileCallsFolder);
    // The folder constant ends in a backslash so that names can be appended; the directory calls
    // get the path without it.
    folder.pop_back();
    Fs().CreateDirectory(u"\\TomTom");
    Fs().CreateDirectory(folder);
    // The results of creating are ignored, since the folders may already exist. What counts is
    // that a directory is there now.
    auto attributes = Fs().Attributes(folder);
    if (!attributes || !attributes->isDirectory) {
        return std::nullopt;
    }
    return Fs().HostPath(folder);
}

std::vector<IncomingCall> ExchangeServer::TakeCalls() {
    std::vector<IncomingCall> calls;
    for (const FindData& entry : Fs().Find(std::u16string(kFileCallsFolder) + u"*.finished")) {
        if (entry.isDirectory) {
            continue;
        }
        const std::string markerName = Utf16ToCp1252(entry.name);
        auto call = ParseCallMarkerName(markerName, own_);
        if (!call) {
            continue;
        }
        const std::u16string textPath = PathOf(NameOf(call->caller, own_, *call, kTextSuffix));
        std::string text;
        bool haveText = false;
        if (auto file = Fs().Open(textPath, OpenMode::kRead)) {
            text.resize(kMaxCallBytes);
            std::int64_t got = file->Read(text.data(), text.size());
            // An empty text still counts as present and goes on to SplitFields; only a failed open
            // or read makes the call broken.
            haveText = got >= 0;
            text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        }
        // As the reader, the navigator removes what it has read; a marker without its text
        // is a broken call and is cleared away unanswered.
        Fs().Delete(textPath);
        Fs().Delete(std::u16string(kFileCallsFolder) + entry.name);
        if (!haveText) {
            std::fprintf(stderr, "navsim: call %s has no call text; ignored\n", markerName.c_str());
            continue;
        }
        call->fields = SplitFields(text);
        calls.push_back(std::move(*call));
    }
    std::sort(calls.begin(), calls.end(), [](const IncomingCall& a, const IncomingCall& b) {
        // Compared as numbers, because as texts "10" would sort before "9". The pid ranks first,
        // then the number within that process.
        return std::pair(Number(a.pid), Number(a.seq)) < std::pair(Number(b.pid), Number(b.seq));
    });
    return calls;
}

bool ExchangeServer::Answer(const IncomingCall& call, std::string_view answerText) {
    // The folders may have been deleted since Prepare, so they are created again before writing.
    Fs().CreateDirectory(u"\\TomTom");
    Fs().CreateDirectory(u"\\TomTom\\SdkFileCalls");
    // The text is complete and closed before the marker exists: callers look for the marker.
    if (!WriteFile(PathOf(NameOf(own_, call.caller, call, kTextSuffix)), answerText)) {
        return false;
    }
    return WriteFile(PathOf(NameOf(own_, call.caller, call, kMarkerSuffix)), kCompletionMarker);
}

}  // namespace ks::navsim
