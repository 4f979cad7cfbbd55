#pragma once
// The service's replies, apart from HTTP: a request's path, query and session cookie in, the
// reply out. Replies are 8-bit text; each field ends with a carriage return.

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "faults.h"
#include "store.h"

namespace spotbank {

inline constexpr const char* kSessionCookie = "SpotbankSession";

struct ServiceRequest {
    std::string path;                                // with its leading '/', no query
    std::multimap<std::string, std::string> params;  // the decoded query
    std::string session;  // the session cookie's value, empty without one
};

enum class ReplyTiming { kWhole, kSlow, kStall, kEndless };

struct ServiceReply {
    int status = 200;
    std::string contentType = "text/plain";
    std::string body;
    std::string newSession;  // set at log-on: the cookie to hand out
    std::multimap<std::string, std::string> headers;
    ReplyTiming timing = ReplyTiming::kWhole;
    int delayMs = 0;
};

// The body of a service reply: each field followed by a carriage return.
std::string Fields(std::initializer_list<std::string> fields);

class Service {
  public:
    explicit Service(Store& store) : store_(store) {}
    ServiceReply Handle(const ServiceRequest& request);
    FaultSwitches& Faults() { return faults_; }

    // Where the reply to an overlay request sends the program for the file.
    static std::string OverlayFilePath(long countryId, long typeId);

  private:
    ServiceReply Usual(const ServiceRequest& request);
    ServiceReply LogOn(const ServiceRequest& request);
    ServiceReply LogOff(const ServiceRequest& request);
    ServiceReply Countries();
    ServiceReply Categories();
    ServiceReply Types();
    ServiceReply OverlayRequest(const ServiceRequest& request);
    ServiceReply Upload(const ServiceRequest& request, const std::string& email);
    ServiceReply OverlayFile(const std::string& path);
    ServiceReply Image(const std::string& name);
    // The e-mail address of the session, or empty when it is none of ours.
    std::string SessionEmail(const std::string& session);

    Store& store_;
    FaultSwitches faults_;
    std::mutex sessionsMutex_;
    std::map<std::string, std::string> sessions_;  // cookie value -> e-mail address
};

}  // namespace spotbank
