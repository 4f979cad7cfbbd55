#pragma once
// Debian's tinyproxy as a real proxy of the tests: on a free loopback port, with Basic
// authentication, stopped when the object goes. It adds a "Via" header to what it forwards, so
// the service can tell a request that came through it.

#include <sys/types.h>

#include <string>

namespace ks::test {

class TinyproxyPeer {
  public:
    TinyproxyPeer() = default;
    ~TinyproxyPeer();
    TinyproxyPeer(const TinyproxyPeer&) = delete;
    TinyproxyPeer& operator=(const TinyproxyPeer&) = delete;

    // false with the reason when tinyproxy is missing or does not come up.
    bool Start(std::string& reason, const std::string& user, const std::string& password);
    void Stop();
    int Port() const { return port_; }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string folder_;
};

}  // namespace ks::test
