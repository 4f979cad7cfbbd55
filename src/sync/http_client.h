#pragma once
// The transport to the web service: one process-wide internet session, one blocking GET at a
// time below the service's base address, the proxy's demand for authentication answered, and the
// whole reply body read into the one process-wide reply buffer.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "data/text_ids.h"
#include "platform/message_box.h"
#include "sync/internet_session.h"

namespace ks {

struct Settings;

inline constexpr int kExtraHeadersChars = 512;
inline constexpr int kErrorInfoPathChars = 256;
inline constexpr int kServiceAddressChars = 1024;
inline constexpr int kReplyChunkBytes = 1024;
inline constexpr int kReplySpareBytes = 4;  // zeros after the data, so it always ends in one
inline constexpr int kMaxProxyResends = 3;
inline constexpr char16_t kErrorInfoFileName[] = u"Error info.htm";
// Under the settings key: replaces the built-in base address when not empty.
inline constexpr char16_t kServiceAddressValue[] = u"ServiceAddress";
// Under the settings key: the seconds one validation, refresh or synchronisation may take with
// all its requests together; missing or 0 gives the default. Each request has its own bounds
// besides (InternetLimits).
inline constexpr char16_t kSyncTimeLimitValue[] = u"SyncTimeLimit";
inline constexpr std::uint32_t kDefaultSyncTimeLimitSeconds = 15 * 60;

// Results of FetchServicePath (the same numbers as the service requests').
inline constexpr int kFetchNoConnection = -3;
inline constexpr int kFetchProxyAuthFailed = -22;

struct ReplyBufferState {
    std::uint8_t* data = nullptr;
    std::int32_t length = 0;  // received, then not yet consumed while parsing
    std::uint8_t* cursor = nullptr;
    int status = 0;  // the reply's HTTP status
};
extern ReplyBufferState ReplyBuffer;

// Asked when the proxy demands authentication. user and password come filled with what the
// session sends now; true means "send again with these".
using ProxyAuthPrompt =
    std::function<bool(WindowHandle owner, std::u16string& user, std::u16string& password)>;
// The user interface installs its dialog; without one a demand is refused.
void SetProxyAuthPrompt(ProxyAuthPrompt prompt);

// 1 when a session was obtained, else 0.
[[nodiscard]] int OpenInternetSession(const Settings& settings);
void CloseInternetSession();
bool InternetSessionIsOpen();
// 0 when a reply was read (whatever its status), -3 no session or the address failed to open,
// -22 the proxy's demand for authentication was not met.
[[nodiscard]] int FetchServicePath(WindowHandle owner, std::u16string_view path);
// Why the last FetchServicePath gave -3 ("the certificate has expired", the job's time ran
// out); empty when nothing more is known, or it did not.
[[nodiscard]] std::u16string_view TransportFailureReason();
// True once a request of the session was cut or refused because the time for the whole job
// ran out; every later one is refused too.
[[nodiscard]] bool SessionTimeRanOut();

// Reads the whole body in 1024-byte chunks into ReplyBuffer; its data, or nullptr.
std::uint8_t* ReadReply(InternetRequest& request);
void ReleaseReply();

const char16_t* ExtraHeaders();
const char16_t* ErrorInfoPath();

// The address every request starts with, without a trailing "/": the run's override, else the
// ServiceAddress setting, else the built-in one.
[[nodiscard]] std::u16string ServiceBaseAddressText();
// For one run (the sync tool's --service); empty removes it.
void SetServiceAddressOverride(std::u16string_view address);
// The agent name given to the session.
[[nodiscard]] std::u16string UserAgentText();

}  // namespace ks
