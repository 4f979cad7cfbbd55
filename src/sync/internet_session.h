#pragma once
// The internet functions the transport needs, behind an interface: a libcurl backend for the
// program and a scripted fake for tests. One session is one connection context with its own
// cookies; a request is one GET whose reply is read in chunks.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace ks {

// Access types of a session (the InternetConnection setting).
inline constexpr int kAccessPreconfigured = 0;  // the environment's http_proxy/https_proxy/no_proxy
inline constexpr int kAccessDirect = 1;
inline constexpr int kAccessProxy = 3;

inline constexpr int kStatusProxyAuthRequired = 407;

// Bounds that keep a dead, stalling or endless service from holding the program.
struct InternetLimits {
    long connectTimeoutMs = 15000;
    long stallSeconds = 30;        // a reply slower than 1 byte/s for this long is abandoned
    long totalTimeoutMs = 600000;  // one request, however fast it streams
    std::size_t maxReplyBytes = std::size_t{256} << 20;
};

class InternetRequest {
  public:
    virtual ~InternetRequest() = default;
    // The HTTP status; 407 also when a proxy refused to open a tunnel for HTTPS.
    virtual int StatusCode() = 0;
    // Up to max bytes of the body: the count, 0 at its end, -1 on failure.
    virtual int Read(void* buffer, int max) = 0;
    // Sends the same request again with these extra headers; false when it failed.
    virtual bool Resend(std::string_view headers) = 0;
};

class InternetSession {
  public:
    virtual ~InternetSession() = default;
    // headers: "Name: value\r\n" lines; lines whose name starts with "Proxy-" go to the proxy
    // only. No request when the address cannot be reached or the transfer fails.
    virtual std::unique_ptr<InternetRequest> OpenUrl(std::string_view url,
                                                     std::string_view headers) = 0;
    // The requests opened from now on, resends included, give up after ms at the latest (the
    // rest of the whole job's time); 0 lifts it.
    virtual void LimitRequestTime(long ms) { static_cast<void>(ms); }
    // Why the last OpenUrl or Resend failed; empty when it did not, or nothing is known.
    virtual std::string FailureReason() const { return {}; }
};

class InternetBackend {
  public:
    virtual ~InternetBackend() = default;
    // proxy: "server:port" for kAccessProxy, else empty.
    virtual std::unique_ptr<InternetSession> Open(std::string_view agent, int accessType,
                                                  std::string_view proxy) = 0;
};

// The libcurl backend. CA certificates: the system's, or the file $KERBSENTRY_CA_FILE names.
InternetBackend& CurlInternetBackend();
void SetInternetLimits(const InternetLimits& limits);
const InternetLimits& CurrentInternetLimits();

InternetBackend& CurrentInternetBackend();
// Installs backend (not owned); nullptr restores libcurl.
void SetInternetBackend(InternetBackend* backend);

// Splits "Name: value\r\n" lines into those for the proxy ("Proxy-...") and the others;
// empty lines are dropped.
void SplitHeaders(std::string_view headers, std::string& forServer, std::string& forProxy);

}  // namespace ks
