#pragma once
// The navigator's side of the SDK file-call exchange: calls arrive as a call text and its
// completion marker in the exchange folder; the navigator reads and removes both, and answers
// with an answer text and then its own marker, named after the call it answers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "navlink/exchange_protocol.h"

namespace ks::navsim {

inline constexpr std::u16string_view kFileCallsFolder = kFixedFileCallsFolder;
inline constexpr std::string_view kServerPartyName = kNavigatorPartyName;

struct IncomingCall {
    std::string caller;  // the caller's party name
    std::string pid;     // the calling process and the call's number, as the name spells them
    std::string seq;
    std::vector<std::string> fields;  // 8-bit texts, request name first
};

// The parts of a completion marker's name "writer.reader.pid.seq.finished" addressed to
// reader; none for any other file.
std::optional<IncomingCall> ParseCallMarkerName(std::string_view name, std::string_view reader);

// The fields of a call or answer text, and an answer's text of fields: as the program's side
// writes and reads them.
inline std::vector<std::string> SplitFields(std::string_view text) {
    return SplitExchangeFields(text);
}
inline std::string FormatAnswerText(const std::vector<std::string>& fields) {
    return FormatExchangeFields(fields);
}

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
