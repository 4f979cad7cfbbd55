#include <curl/curl.h>

#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sync/internet_session.h"

namespace ks {
namespace {

// Shared by all sessions. The timeouts are copied into a handle when it is opened, but the reply
// size is checked during a transfer, so a change reaches open sessions in part.
InternetLimits g_limits;

// Makes one list node per header line and skips blank ones, so the empty line that ends a header
// block adds no node. The append copies the text, which lets the temporary string go. The caller
// frees the list; no lines give null.
curl_slist* ToList(std::string_view lines) {
    curl_slist* list = nullptr;
    while (!lines.empty()) {
        std::size_t end = lines.find("\r\n");
        std::string_view line = lines.substr(0, end);
        if (!line.empty())
            list = curl_slist_append(list, std::string(line).c_str());
        if (end == std::string_view::npos)
            break;
        lines.remove_prefix(end + 2);
    }
    return list;
}

struct Body {
    std::string bytes;
    bool overflow = false;
};

constexpr long kStatusUnauthorized = 401;

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    size_t n = size * count;
    if (body->bytes.size() + n > g_limits.maxReplyBytes) {
        body->overflow = true;
        // Returning less than was offered makes libcurl abort the transfer with an error, so an
        // oversized reply makes Perform fail rather than come back cut short.
        return 0;
    }
    body->bytes.append(data, n);
    return n;
}

// What the certificate check said, in the words a user knows; libcurl's own text follows.
std::string CertificateRefusal(CURL* curl, const char* detail) {
    long verify = X509_V_OK;
    curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verify);
    std::string reason;
    switch (verify) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
            reason = "the website's certificate has expired";
            break;
        case X509_V_ERR_CERT_NOT_YET_VALID:
            reason = "the website's certificate is not valid yet";
            break;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            reason = "the website's certificate comes from an unknown authority";
            break;
        case X509_V_OK:
        case X509_V_ERR_UNSPECIFIED:
        case X509_V_ERR_HOSTNAME_MISMATCH:
            // The chain held (libcurl marks a failure of its own name check as unspecified);
            // what it refused then is the name.
            reason = "the website's certificate is for another host";
            break;
        default:
            reason = "the website's certificate was refused";
            break;
    }
    if (detail != nullptr && *detail != 0)
        reason = reason + " (" + detail + ")";
    return reason;
}

std::string FailureText(CURL* curl, CURLcode code, const char* detail) {
    if (code == CURLE_PEER_FAILED_VERIFICATION)
        return CertificateRefusal(curl, detail);
    if (detail != nullptr && *detail != 0)
        return detail;
    return curl_easy_strerror(code);
}

class CurlRequest final : public InternetRequest {
  public:
    CurlRequest(CURL* curl, std::string url, long timeLimitMs, std::string& failure)
        : curl_(curl), url_(std::move(url)), timeLimitMs_(timeLimitMs), failure_(failure) {}

    bool Perform(std::string_view headers) {
        std::string server, proxy;
        SplitHeaders(headers, server, proxy);
        curl_slist* serverList = ToList(server);
        curl_slist* proxyList = ToList(proxy);
        body_ = Body{};
        status_ = 0;
        curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, serverList);
        curl_easy_setopt(curl_, CURLOPT_PROXYHEADER, proxyList);
        curl_easy_setopt(curl_, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, CollectBody);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body_);
        long timeout = g_limits.totalTimeoutMs;
        if (timeLimitMs_ > 0)
            timeout = timeout > 0 ? std::min(timeout, timeLimitMs_) : timeLimitMs_;
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, timeout);
        char detail[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, detail);
        CURLcode code = curl_easy_perform(curl_);
        curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, nullptr);
        failure_.clear();
        long connectCode = 0;
        curl_easy_getinfo(curl_, CURLINFO_HTTP_CONNECTCODE, &connectCode);
        long responseCode = 0;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &responseCode);
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt(curl_, CURLOPT_PROXYHEADER, nullptr);
        curl_slist_free_all(serverList);
        curl_slist_free_all(proxyList);
        read_ = 0;
        // Some proxies (tinyproxy among them) refuse wrong credentials with 401 rather than
        // 407; with credentials for the proxy sent, either is the proxy asking again.
        const bool sentProxyCredentials = !proxy.empty();
        auto refusedByProxy = [&](long status) {
            return status == kStatusProxyAuthRequired ||
                   (status == kStatusUnauthorized && sentProxyCredentials);
        };
        if (code != CURLE_OK && refusedByProxy(connectCode)) {
            // The tunnel for HTTPS was refused: the same demand as a 407 on plain HTTP.
            status_ = kStatusProxyAuthRequired;
            body_.bytes.clear();
            return true;
        }
        if (code != CURLE_OK) {
            failure_ = FailureText(curl_, code, detail);
            return false;
        }
        status_ = refusedByProxy(responseCode) ? kStatusProxyAuthRequired
                                               : static_cast<int>(responseCode);
        return true;
    }

    int StatusCode() override { return status_; }

    int Read(void* buffer, int max) override {
        if (max <= 0)
            return 0;
        // Cannot wrap below zero, because read_ grows by at most what is left. At the end n is 0,
        // which tells the reader to stop.
        std::size_t left = body_.bytes.size() - read_;
        std::size_t n = left < static_cast<std::size_t>(max) ? left : static_cast<std::size_t>(max);
        std::memcpy(buffer, body_.bytes.data() + read_, n);
        read_ += n;
        return static_cast<int>(n);
    }

    bool Resend(std::string_view headers) override { return Perform(headers); }

  private:
    CURL* curl_;
    std::string url_;
    long timeLimitMs_;
    std::string& failure_;  // the session's
    Body body_;
    std::size_t read_ = 0;
    int status_ = 0;
};

class CurlSession final : public InternetSession {
  public:
    CurlSession(CURL* curl) : curl_(curl) {}
    ~CurlSession() override { curl_easy_cleanup(curl_); }

    std::unique_ptr<InternetRequest> OpenUrl(std::string_view url,
                                             std::string_view headers) override {
        auto request =
            std::make_unique<CurlRequest>(curl_, std::string(url), timeLimitMs_, failure_);
        if (!request->Perform(headers))
            return nullptr;
        return request;
    }
    void LimitRequestTime(long ms) override { timeLimitMs_ = ms; }
    std::string FailureReason() const override { return failure_; }

  private:
    CURL* curl_;
    long timeLimitMs_ = 0;
    std::string failure_;
};

class CurlBackend final : public InternetBackend {
  public:
    CurlBackend() { curl_global_init(CURL_GLOBAL_DEFAULT); }

    std::unique_ptr<InternetSession> Open(std::string_view agent, int accessType,
                                          std::string_view proxy) override {
        CURL* curl = curl_easy_init();
        if (curl == nullptr)
            return nullptr;
        curl_easy_setopt(curl, CURLOPT_USERAGENT, std::string(agent).c_str());
        curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // cookies in memory for this session
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, g_limits.connectTimeoutMs);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, g_limits.stallSeconds);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (const char* ca = std::getenv("KERBSENTRY_CA_FILE"); ca != nullptr && *ca != 0)
            curl_easy_setopt(curl, CURLOPT_CAINFO, ca);
        if (accessType == kAccessDirect) {
            curl_easy_setopt(curl, CURLOPT_PROXY, "");
        } else if (accessType == kAccessProxy) {
            curl_easy_setopt(curl, CURLOPT_PROXY, std::string(proxy).c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYTYPE, CURLPROXY_HTTP);
            curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
            curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 0L);
        }
        // Anything else leaves libcurl to take the proxy from the environment.
        return std::make_unique<CurlSession>(curl);
    }
};

}  // namespace

InternetBackend& CurlInternetBackend() {
    // Built on the first call, which is also when libcurl's global setup runs.
    static CurlBackend backend;
    return backend;
}

void SetInternetLimits(const InternetLimits& limits) {
    g_limits = limits;
}
const InternetLimits& CurrentInternetLimits() {
    return g_limits;
}

}  // namespace ks
