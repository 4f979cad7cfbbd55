#include "sync/http_client.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "data/language_module.h"
#include "data/overlay_files.h"
#include "data/registry_values.h"
#include "data/scoped_reg_key.h"
#include "data/settings.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "sync/base64_coder.h"
#include "sync/service_constants.h"
#include "sync/service_protocol.h"

namespace ks {

ReplyBufferState ReplyBuffer;

namespace {

std::unique_ptr<InternetSession> g_session;
char16_t g_extraHeaders[kExtraHeadersChars];
char16_t g_errorInfoPath[kErrorInfoPathChars];
std::u16string g_addressOverride;
std::u16string g_settingAddress;
ProxyAuthPrompt g_prompt;
std::u16string g_failureReason;

constexpr std::uint32_t kMsPerSecond = 1000;

// The whole job's time, from the session's opening.
struct JobTime {
    std::uint32_t openedAt = 0;
    std::uint32_t limitMs = 0;
    bool ranOut = false;
} g_jobTime;

// What the proxy header is built from; kept for the session so that the credentials a user
// gives for one request serve the later ones too.
struct ProxyCredentials {
    int accessType = 0;
    std::u16string user, password, domain;
} g_proxy;

void Wipe(std::u16string& text) {
    // Overwrites first, because clear() by itself just resets the length and leaves the characters
    // in the storage.
    std::fill(text.begin(), text.end(), u'\0');
    text.clear();
}

std::u16string ProxyAuthorizationHeader(const ProxyCredentials& c) {
    if (c.user.empty() && c.password.empty())
        return {};
    // Joins user and password with a colon, preceded by domain and backslash if there is a domain:
    // dom\ann:pw. The Base64 is taken over the Windows-1252 bytes of this text.
    std::u16string credentials =
        c.domain.empty()
            ? FormatText(u"%s:%s", {std::u16string_view(c.user), std::u16string_view(c.password)})
            : FormatText(u"%s\\%s:%s", {std::u16string_view(c.domain), std::u16string_view(c.user),
                                        std::u16string_view(c.password)});
    std::string bytes = Utf16ToCp1252(credentials);
    Base64Coder coder;
    coder.Encode(bytes.c_str());
    std::u16string header = u"Proxy-Authorization: Basic ";
    header += Cp1252ToUtf16(std::string_view(coder.TextBuffer(), coder.TextLength()));
    header += u"\r\n";
    std::fill(bytes.begin(), bytes.end(), '\0');
    Wipe(credentials);
    return header;
}

void BuildExtraHeaders() {
    std::u16string headers;
    // Credentials go in just for a proxy connection. AnswerProxyDemands therefore sets the access
    // type before it calls this.
    if (g_proxy.accessType == kConnectionProxy)
        headers = ProxyAuthorizationHeader(g_proxy);
    headers += u"Pragma: no-cache\r\n\r\n";
    CopyCut(g_extraHeaders, headers);
    Wipe(headers);
}

std::u16string ReadServiceAddressSetting() {
    ScopedRegKey key(kHkeyCurrentUser, kSettingsKeyPath);
    if (!key.IsOpen())
        return {};
    char16_t value[kServiceAddressChars / 4] = {};
    ReadStringValue(key.Key(), kServiceAddressValue, u"", value);
    return std::u16string(FieldView(value));
}

std::uint32_t ReadSyncTimeLimitMs() {
    ScopedRegKey key(kHkeyCurrentUser, kSettingsKeyPath);
    const auto seconds = static_cast<std::uint32_t>(ReadDwordValue(
        key.Key(), kSyncTimeLimitValue, static_cast<std::int32_t>(kDefaultSyncTimeLimitSeconds)));
    constexpr std::uint32_t kLongestSeconds = 24 * 60 * 60;
    if (seconds == 0 || seconds > kLongestSeconds)
        return kDefaultSyncTimeLimitSeconds * kMsPerSecond;
    return seconds * kMsPerSecond;
}

// The job's time left in ms; 0 (and the reason noted) once it ran out.
std::uint32_t JobTimeLeft() {
    // A request that the limit cut may end a tick before the clock shows it.
    constexpr std::uint32_t kSlackMs = 20;
    const std::uint32_t spent = GetTickCount() - g_jobTime.openedAt;
    if (!g_jobTime.ranOut && spent + kSlackMs < g_jobTime.limitMs)
        return g_jobTime.limitMs - spent;
    g_jobTime.ranOut = true;
    g_failureReason = FormatText(LoadText(kTextSyncTookTooLong),
                                 {static_cast<int>(g_jobTime.limitMs / kMsPerSecond)});
    return 0;
}

// FetchServicePath adds its own slash between address and path, so host// must become host.
std::u16string WithoutTrailingSlashes(std::u16string text) {
    while (!text.empty() && text.back() == u'/')
        text.pop_back();
    return text;
}

// Bytes that may not stand in a request address as they are.
bool NeedsEscape(unsigned char c) {
    // The percent sign is not in the set, so escapes already present in an address pass through
    // unchanged.
    return c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}#", c) != nullptr;
}

std::string AddressBytes(std::u16string_view address) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Escapes the Windows-1252 byte, not UTF-8: a space becomes %20 and é, byte E9, becomes %E9.
    for (unsigned char c : Utf16ToCp1252(address)) {
        if (!NeedsEscape(c)) {
            out += static_cast<char>(c);
            continue;
        }
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

std::string HeaderBytes() {
    return Utf16ToCp1252(FieldView(g_extraHeaders));
}

// Goes through ReplyBuffer, so whatever reply it held is lost and it ends up empty.
void Discard(InternetRequest& request) {
    ReadReply(request);
    ReleaseReply();
}

enum class ProxyOutcome { kMet, kRefused, kResendFailed };

// Answers the proxy's demands with the dialog, resending at most three times. A demand that the
// third resend has met counts as met: its reply is as good as any.
ProxyOutcome AnswerProxyDemands(WindowHandle owner, InternetRequest& request) {
    for (int resends = 0; request.StatusCode() == kStatusProxyAuthRequired; ++resends) {
        if (resends == kMaxProxyResends)
            return ProxyOutcome::kRefused;
        // The prompt edits copies, so a cancelled dialog leaves the stored credentials as they
        // were.
        std::u16string user = g_proxy.user, password = g_proxy.password;
        // With no prompt installed, a demand counts as refused.
        bool retry = g_prompt && g_prompt(owner, user, password);
        if (!retry) {
            Wipe(password);
            return ProxyOutcome::kRefused;
        }
        g_proxy.user = user;
        Wipe(g_proxy.password);
        g_proxy.password = password;
        Wipe(password);
        // A session opened without a proxy setting may still meet a proxy; from here on its
        // headers carry the credentials.
        g_proxy.accessType = kConnectionProxy;
        BuildExtraHeaders();
        Discard(request);
        std::string headers = HeaderBytes();
        bool sent = request.Resend(headers);
        std::fill(headers.begin(), headers.end(), '\0');
        if (!sent)
            return ProxyOutcome::kResendFailed;
    }
    return ProxyOutcome::kMet;
}

// -3, with the session's reason; a request cut by the job's time says that instead.
int NoteFailure() {
    if (JobTimeLeft() > 0)
        g_failureReason = Cp1252ToUtf16(g_session->FailureReason());
    return kFetchNoConnection;
}

}  // namespace

void SetProxyAuthPrompt(ProxyAuthPrompt prompt) {
    g_prompt = std::move(prompt);
}

int OpenInternetSession(const Settings& settings) {
    OwnFilesFolder(g_errorInfoPath, kErrorInfoPathChars);
    CopyCut(g_errorInfoPath, JoinPath(FieldView(g_errorInfoPath), kErrorInfoFileName));
    ClearInfoText();
    g_failureReason.clear();
    g_jobTime = JobTime{GetTickCount(), ReadSyncTimeLimitMs(), false};
    g_settingAddress = WithoutTrailingSlashes(ReadServiceAddressSetting());
    std::u16string agent = UserAgentText();

    g_proxy = ProxyCredentials{};
    g_proxy.accessType = settings.InternetConnection;
    std::u16string proxy;
    if (settings.InternetConnection == kConnectionProxy) {
        g_proxy.user = FieldView(settings.ProxyUsername);
        g_proxy.password = FieldView(settings.ProxyPassword);
        g_proxy.domain = FieldView(settings.ProxyDomain);
        proxy =
            FormatText(u"%s:%s", {FieldView(settings.ProxyServer), FieldView(settings.ProxyPort)});
    }
    BuildExtraHeaders();

    int access = settings.InternetConnection;
    if (access != kAccessDirect && access != kAccessProxy)
        access = kAccessPreconfigured;
    g_session = CurrentInternetBackend().Open(Utf16ToCp1252(agent), access, Utf16ToCp1252(proxy));
    return g_session != nullptr ? 1 : 0;
}

void CloseInternetSession() {
    g_session.reset();
    Wipe(g_proxy.password);
    g_proxy = ProxyCredentials{};
    // The header text holds the encoded credentials, so it is cleared along with the password.
    std::memset(g_extraHeaders, 0, sizeof g_extraHeaders);
}

bool InternetSessionIsOpen() {
    return g_session != nullptr;
}

int FetchServicePath(WindowHandle owner, std::u16string_view path) {
    if (g_session == nullptr)
        return kFetchNoConnection;
    std::u16string address = ServiceBaseAddressText();
    address += u'/';
    address += path;
    g_failureReason.clear();
    if (address.size() >= static_cast<std::size_t>(kServiceAddressChars))
        return kFetchNoConnection;
    const std::uint32_t timeLeft = JobTimeLeft();
    if (timeLeft == 0)
        return kFetchNoConnection;
    g_session->LimitRequestTime(static_cast<long>(timeLeft));

    std::string headers = HeaderBytes();
    std::unique_ptr<InternetRequest> request = g_session->OpenUrl(AddressBytes(address), headers);
    std::fill(headers.begin(), headers.end(), '\0');
    if (request == nullptr)
        return NoteFailure();
    const ProxyOutcome outcome = AnswerProxyDemands(owner, *request);
    if (outcome == ProxyOutcome::kResendFailed)
        return NoteFailure();
    ReadReply(*request);
    return outcome == ProxyOutcome::kRefused ? kFetchProxyAuthFailed : 0;
}

std::uint8_t* ReadReply(InternetRequest& request) {
    ReleaseReply();
    std::uint8_t chunk[kReplyChunkBytes];
    std::uint8_t* data = nullptr;
    std::int32_t total = 0;
    std::size_t capacity = 0;
    for (;;) {
        int n = request.Read(chunk, kReplyChunkBytes);
        if (n <= 0)
            break;
        const std::size_t needed = static_cast<std::size_t>(total) + n + kReplySpareBytes;
        if (needed > capacity) {
            // Doubling, so that a reply of many chunks is not copied once per chunk.
            const std::size_t grownCapacity = std::max(needed, 2 * capacity);
            auto grown = static_cast<std::uint8_t*>(std::realloc(data, grownCapacity));
            if (grown == nullptr) {
                std::free(data);
                return nullptr;
            }
            data = grown;
            capacity = grownCapacity;
        }
        std::memcpy(data + total, chunk, static_cast<std::size_t>(n));
        total += n;
        std::memset(data + total, 0, kReplySpareBytes);
    }
    ReplyBuffer.data = data;
    ReplyBuffer.cursor = data;
    ReplyBuffer.length = total;
    ReplyBuffer.status = request.StatusCode();
    return data;
}

void ReleaseReply() {
    std::free(ReplyBuffer.data);
    // Resetting the pointers makes a second call harmless.
    ReplyBuffer = ReplyBufferState{};
}

const char16_t* ExtraHeaders() {
    return g_extraHeaders;
}
const char16_t* ErrorInfoPath() {
    return g_errorInfoPath;
}

std::u16string_view TransportFailureReason() {
    return g_failureReason;
}

bool SessionTimeRanOut() {
    return g_jobTime.ranOut;
}

// The override wins over the user's setting, and that over the built-in address. The setting is
// empty until a session has been opened.
std::u16string ServiceBaseAddressText() {
    if (!g_addressOverride.empty())
        return g_addressOverride;
    if (!g_settingAddress.empty())
        return g_settingAddress;
    char16_t address[kServiceAddressChars];
    UnscrambleServiceText(ServiceText::kBaseAddress, address, kServiceAddressChars);
    return std::u16string(FieldView(address));
}

void SetServiceAddressOverride(std::u16string_view address) {
    // An empty address removes the override. It applies from the next fetch and survives closing
    // the session.
    g_addressOverride = WithoutTrailingSlashes(std::u16string(address));
}

std::u16string UserAgentText() {
    char16_t agent[16];
    UnscrambleServiceText(ServiceText::kUserAgent, agent, 16);
    return std::u16string(FieldView(agent));
}

}  // namespace ks
