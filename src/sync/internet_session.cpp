/*
 * Keeps the process-wide choice of internet backend, with libcurl as the fallback, and sorts
 * request header lines by whether the server or the proxy is to get them.
 */
#include "sync/internet_session.h"

namespace ks {
namespace {

// Not owned: whoever installs a backend must keep it alive until another one, or nullptr, is
// installed.
InternetBackend* g_backend = nullptr;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

}  // namespace

InternetBackend& CurrentInternetBackend() {
    return g_backend != nullptr ? *g_backend : CurlInternetBackend();
}
void SetInternetBackend(InternetBackend* backend) {
    g_backend = backend;
}

void SplitHeaders(std::string_view headers, std::string& forServer, std::string& forProxy) {
    forServer.clear();
    forProxy.clear();
    while (!headers.empty()) {
        // A last line without a line end is still taken and gets one: "A: 1\r\nProxy-B: 2" gives
        // "A: 1\r\n" and "Proxy-B: 2\r\n".
        std::size_t end = headers.find("\r\n");
        std::string_view line = headers.substr(0, end);
        if (!line.empty()) {
            std::string& to = StartsWithNoCase(line, "Proxy-") ? forProxy : forServer;
            to.append(line);
            to.append("\r\n");
        }
        if (end == std::string_view::npos)
            break;
        headers.remove_prefix(end + 2);
    }
}

}  // namespace ks
