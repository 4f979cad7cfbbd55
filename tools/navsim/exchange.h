#pragma once
// The navigator's side of the SDK file-call exchange: calls arrive as a call text and its
// completion marker in the exchange folder; the navigator reads and removes both, and answers
// with an answer text and then its own marker, named after the call it answers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ks::navsim {

inline constexpr std::u16string_view kFileCallsFolder = u"\\TomTom\\SdkFileCalls\\";
inline constexpr std::string_view kServerPartyName = "TomTomNavigationServer";

struct IncomingCall {
    std::string caller;  // the caller's party name
    std::string pid;     // the calling process and the call's number, as the name spells them
    std::string seq;
    std::vector<std::string> fields;  // 8-bit texts, request name first
};

// The parts of a completion marker's name "writer.reader.pid.seq.finished" addressed to
// reader; none for any other file.
std::optional<IncomingCall> ParseCallMarkerName(std::string_view name, std::string_view reader);

// The fields of a call or answer text: each ended by "|"; reading stops at a NUL or, for
// answers, after the first line feed; what follows the last separator is not a field.
std::vector<std::string> SplitFields(std::string_view text);

// Fields each followed by "|", then a line feed.
std::string FormatAnswerText(const std::vector<std::string>& fields);

inline constexpr std::string_view kMarkerBytes{"finish\n\0", 8};

class ExchangeServer {
  public:
    explicit ExchangeServer(std::string ownName = std::string(kServerPartyName));

    // Creates the exchange folder when missing; its host path, none when it cannot be made.
    std::optional<std::string> Prepare();
    // Takes every complete call addressed to us, oldest number first, removing its files.
    std::vector<IncomingCall> TakeCalls();
    // Writes the answer text, then the marker.
    bool Answer(const IncomingCall& call, std::string_view answerText);

  private:
    std::string own_;
};

}  // namespace ks::navsim
