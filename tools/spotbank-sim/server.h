#pragma once
// The service over HTTP or HTTPS on loopback, and, when asked for, the control requests under
// /sim/ with which tests switch faults, load seeds and read what the service received.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "service.h"
#include "store.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace spotbank {

struct ServerOptions {
    int port = 0;          // 0: any free port
    std::string certFile;  // both set: HTTPS
    std::string keyFile;
    bool control = false;
    int endlessSeconds = 120;  // an endless reply ends after this long all the same
};

class SimServer {
  public:
    SimServer(Store& store, Service& service, ServerOptions options);
    ~SimServer();

    // Binds 127.0.0.1; false with reason. Port() is valid afterwards.
    bool Bind(std::string& reason);
    int Port() const { return port_; }
    std::string Url() const;
    // Serves until Stop; false when serving failed before it.
    bool Run();
    void Stop();

  private:
    void Route();
    void RouteControl();
    void Serve(const httplib::Request& req, httplib::Response& res);
    void Send(ServiceReply reply, httplib::Response& res);
    void LogRequest(std::string entry);

    Store& store_;
    Service& service_;
    ServerOptions options_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex logMutex_;
    std::vector<std::string> log_;  // one JSON object per request received
};

}  // namespace spotbank
