#pragma once
// The web service's reply language: a status word and fields that each end at a carriage
// return, parsed in place in the reply buffer, and one negative result code for every failure.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/text_ids.h"
#include "platform/message_box.h"

namespace ks {

// Result codes of the service requests.
inline constexpr int kServiceOk = 0;
inline constexpr int kServiceOkWithInfo = 1;
inline constexpr int kServiceErrorWithInfo = -1;
inline constexpr int kServiceUnexpectedReply = -2;
inline constexpr int kServiceNoConnection = -3;
inline constexpr int kServiceEmptyReply = -4;
inline constexpr int kServiceNoPois = -21;  // "NoFile", "NoLocations"
inline constexpr int kServiceProxyAuthFailed = -22;

inline constexpr int kInfoTextChars = 1024;

struct ServiceErrorName {
    const char* name;
    int code;
    int text;  // the message's string number
};
// In the order they are compared.
extern const ServiceErrorName kServiceErrorNames[];
extern const std::size_t kServiceErrorNameCount;

// The string number of a code's message (181 for an unknown code).
[[nodiscard]] int ServiceMessageText(int code);

// Set by "SUCCESS_WITH_INFO" and "ERROR_WITH_INFO"; emptied when a session opens.
const char16_t* InfoText();
void ClearInfoText();

// Texts that must never be written to "Error info.htm" (the security code of the log-on in
// progress, in every form it was sent); forgotten with ClearInfoText.
void AddSecretToMask(std::string_view secret);

// 0 with the cursor after the status word; 1 / -1 with InfoText set; an error name's code;
// -2 (reply saved) for anything that is no service reply; -3, -4, -22 from the transport.
// The reply is left for the caller to read and release.
[[nodiscard]] int ServiceRequest(WindowHandle owner, std::u16string_view path);
// The next field, cut in place; empty past the last one.
[[nodiscard]] const char* NextReplyField();
// The next field as text, cut to destChars; returns destination.
char16_t* ReadTextField(char16_t* destination, std::size_t destChars);
template <std::size_t N>
char16_t* ReadTextField(char16_t (&destination)[N]) {
    return ReadTextField(destination, N);
}
[[nodiscard]] std::int32_t ReadNumberField();
[[nodiscard]] int ParseErrorName();
// Writes the reply as received to ErrorInfoPath; nothing when it cannot be created.
void SaveErrorInfo();
// The code's message box; its answer.
int ShowServiceMessage(int code, WindowHandle owner, std::u16string_view caption);

// A typed value as a query value: every byte but letters, digits and "-_.~" as %XX.
[[nodiscard]] std::u16string PercentEncode(std::u16string_view value);

}  // namespace ks
