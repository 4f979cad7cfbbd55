#pragma once
// Switches that make the service misbehave for tests: each replaces or bends the reply to the
// requests whose path starts with its own.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace spotbank {

enum class FaultKind {
    kError,        // "ERROR" and the error name in text
    kErrorInfo,    // "ERROR_WITH_INFO" and text
    kSuccessInfo,  // "SUCCESS_WITH_INFO" and text
    kRaw,          // text as the whole reply
    kHtml,         // a web page that is no service reply (a proxy's, say)
    kEmpty,        // no bytes at all
    kNotFound,     // status 404 with a "Not Found" page
    kProxyAuth,    // status 407 demanding proxy credentials
    kStatus,       // the HTTP status in status, text as the body
    kSlow,         // the usual reply after ms milliseconds
    kStall,        // the first half of the usual reply, ms milliseconds of silence, the rest
    kEndless,      // "SUCCESS" and then bytes without end
    kLowerCase,    // the usual reply with its status word (and error name) in lower case
};

struct Fault {
    FaultKind kind = FaultKind::kError;
    std::string path{};  // prefix of the request path ("/types"); empty for every request
    std::string text{};
    int ms = 0;
    int status = 0;
    int skip = 0;    // matching requests to let through first
    int times = -1;  // requests it applies to, -1 for all
};

// The fault kinds by the names used on the command line and by the harness ("error",
// "error-info", "success-info", "raw", "html", "empty", "not-found", "proxy-auth", "status",
// "slow", "stall", "endless", "lower-case").
std::optional<FaultKind> FaultKindByName(const std::string& name);
const char* FaultKindName(FaultKind kind);

// "KIND[,path=P][,text=T][,ms=N][,status=N][,skip=N][,times=N]"; false with reason.
bool ParseFaultText(const std::string& faultText, Fault& fault, std::string& reason);

class FaultSwitches {
  public:
    void Add(const Fault& f);
    void Clear();
    // The first fault that applies to path, counted as used.
    std::optional<Fault> Take(const std::string& path);

  private:
    std::mutex mutex_;
    std::vector<Fault> faults_;
};

}  // namespace spotbank
