#pragma once
// A scripted internet for tests: every request goes to a handler that answers it, and every
// opening and request is recorded.

#include <functional>
#include <string>
#include <vector>

#include "sync/internet_session.h"

namespace ks {

struct FakeOpening {
    std::string agent;
    int accessType = 0;
    std::string proxy;
};

struct FakeRequestSeen {
    std::string url;
    std::string headers;
    bool resend = false;
};

struct FakeReply {
    int status = 200;
    std::string body;
    bool unreachable = false;  // OpenUrl fails
};

class FakeInternet final : public InternetBackend {
  public:
    using Handler = std::function<FakeReply(const FakeRequestSeen&)>;

    FakeInternet();
    ~FakeInternet() override;  // restores the previous backend

    // Answers every request; the default answers 404 with an empty body.
    void SetHandler(Handler handler) { handler_ = std::move(handler); }
    bool failOpen = false;  // Open gives no session
    std::string failure;    // the reason a session gives for an unreachable reply

    std::vector<FakeOpening> openings;
    std::vector<FakeRequestSeen> requests;
    int openSessions = 0;
    std::vector<int> reads;  // the size of every body read, in order
    std::vector<long> timeLimits;  // LimitRequestTime before each request, in order

    std::unique_ptr<InternetSession> Open(std::string_view agent, int accessType,
                                          std::string_view proxy) override;
    FakeReply Answer(const FakeRequestSeen& seen);

  private:
    Handler handler_;
    InternetBackend* previous_ = nullptr;
};

}  // namespace ks
