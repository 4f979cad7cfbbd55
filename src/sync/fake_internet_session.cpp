#include "sync/fake_internet_session.h"

#include <cstring>

namespace ks {
namespace {

class FakeRequest final : public InternetRequest {
  public:
    FakeRequest(FakeInternet& net, FakeRequestSeen seen, FakeReply reply)
        : net_(net), seen_(std::move(seen)), reply_(std::move(reply)) {}

    int StatusCode() override { return reply_.status; }
    int Read(void* buffer, int max) override {
        std::size_t left = reply_.body.size() - read_;
        std::size_t n = left < static_cast<std::size_t>(max) ? left : static_cast<std::size_t>(max);
        std::memcpy(buffer, reply_.body.data() + read_, n);
        read_ += n;
        // Logs the final read of 0 too, so a body read to its end leaves one more entry than its
        // pieces.
        net_.reads.push_back(static_cast<int>(n));
        return static_cast<int>(n);
    }
    bool Resend(std::string_view headers) override {
        // The stored request keeps its address and takes the new headers, so a handler can tell a
        // retry by resend and see what changed.
        seen_.headers = std::string(headers);
        seen_.resend = true;
        net_.requests.push_back(seen_);
        reply_ = net_.Answer(seen_);
        read_ = 0;
        return !reply_.unreachable;
    }

  private:
    FakeInternet& net_;
    FakeRequestSeen seen_;
    FakeReply reply_;
    std::size_t read_ = 0;
};

class FakeSession final : public InternetSession {
  public:
    // Counted up here and down in the destructor, so a test can check that sessions were closed.
    explicit FakeSession(FakeInternet& net) : net_(net) { ++net_.openSessions; }
    ~FakeSession() override { --net_.openSessions; }

    std::unique_ptr<InternetRequest> OpenUrl(std::string_view url,
                                             std::string_view headers) override {
        FakeRequestSeen seen{std::string(url), std::string(headers), false};
        net_.requests.push_back(seen);
        FakeReply reply = net_.Answer(seen);
        failure_ = reply.unreachable ? net_.failure : std::string();
        if (reply.unreachable)
            return nullptr;
        return std::make_unique<FakeRequest>(net_, std::move(seen), std::move(reply));
    }
    void LimitRequestTime(long ms) override { net_.timeLimits.push_back(ms); }
    std::string FailureReason() const override { return failure_; }

  private:
    FakeInternet& net_;
    std::string failure_;
};

}  // namespace

FakeInternet::FakeInternet() {
    // Remembers the backend it replaces; nested fakes must therefore be destroyed in reverse
    // order.
    previous_ = &CurrentInternetBackend();
    SetInternetBackend(this);
}

FakeInternet::~FakeInternet() {
    SetInternetBackend(previous_ == &CurlInternetBackend() ? nullptr : previous_);
}

std::unique_ptr<InternetSession> FakeInternet::Open(std::string_view agent, int accessType,
                                                    std::string_view proxy) {
    // A refused opening is recorded as well.
    openings.push_back({std::string(agent), accessType, std::string(proxy)});
    if (failOpen)
        return nullptr;
    return std::make_unique<FakeSession>(*this);
}

FakeReply FakeInternet::Answer(const FakeRequestSeen& seen) {
    if (!handler_)
        return FakeReply{404, {}, false};
    return handler_(seen);
}

}  // namespace ks
