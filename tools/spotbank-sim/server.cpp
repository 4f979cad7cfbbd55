/*
 * Puts a Service behind an HTTP or HTTPS listener on loopback. Bind creates the listener,
 * registers the handlers and takes the port; Run then blocks until Stop. A GET request goes
 * through Serve, which logs it, lets the Service answer and has Send turn the answer into a
 * response, if need be delayed, stalled or endless. The control handlers change the same store,
 * fault list and log that these requests use. Handlers run on the library's worker threads, so the
 * log has a mutex and the stop flag is atomic.
 */
#include "server.h"

#include <httplib.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "seed.h"

namespace spotbank {
namespace {

constexpr std::size_t kLogLimit = 100000;
constexpr std::size_t kEndlessBlock = 64 * 1024;
constexpr std::size_t kKeepAliveRequests = 1000;
constexpr time_t kKeepAliveSeconds = 2;

// "//Files///49/7.ov2" becomes "/Files/49/7.ov2", so the exact path comparisons in Service also
// match requests with doubled slashes. An empty path becomes "/".
std::string CollapseSlashes(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c != '/' || out.empty() || out.back() != '/') {
            out.push_back(c);
        }
    }
    return out.empty() ? "/" : out;
}

std::string SessionCookie(const httplib::Request& req) {
    // The equals sign is part of the prefix, so a cookie whose name only begins with the same
    // letters does not match.
    const std::string prefix = std::string(kSessionCookie) + "=";
    for (std::size_t i = 0, n = req.get_header_value_count("Cookie"); i < n; ++i) {
        const std::string cookies = req.get_header_value("Cookie", i);
        std::size_t pos = 0;
        while (pos < cookies.size()) {
            // After the first round pos stands on the semicolon that ended the previous cookie;
            // skipping it here is what moves the loop on.
            while (pos < cookies.size() && (cookies[pos] == ' ' || cookies[pos] == ';')) {
                ++pos;
            }
            std::size_t end = cookies.find(';', pos);
            if (end == std::string::npos) {
                end = cookies.size();
            }
            // Compared only at the start of a cookie, so the same text inside another cookie's
            // value is not found. The first match wins, across several Cookie headers too.
            if (cookies.compare(pos, prefix.size(), prefix) == 0) {
                return cookies.substr(pos + prefix.size(), end - pos - prefix.size());
            }
            pos = end;
        }
    }
    return {};
}

// Sleeps up to ms in short steps; false when the server stops meanwhile.
bool Pause(int ms, const std::atomic<bool>& stopping) {
    // A steady clock keeps the wait right when the system time is changed. A delay of zero or less
    // returns true at once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (stopping) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Bytes from the wire or a seed need not be UTF-8: such sequences are replaced in the dump.
std::string Dump(const nlohmann::json& j) {
    // The -1 keeps each dump on one line without indentation. The library's default handler would
    // throw on bytes that are not UTF-8.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

SimServer::SimServer(Store& store, Service& service, ServerOptions options)
    : store_(store), service_(service), options_(std::move(options)) {}

SimServer::~SimServer() = default;

std::string SimServer::Url() const {
    // Names the port that Bind obtained, so it is of use only after Bind has succeeded.
    return std::string(options_.certFile.empty() ? "http" : "https") +
           "://127.0.0.1:" + std::to_string(port_);
}

// The order matters: the server object must exist before it is configured, and its options and
// routes are set before the port is taken, since connections can arrive from then on.
bool SimServer::Bind(std::string& reason) {
    if (!options_.certFile.empty()) {
        auto ssl = std::make_unique<httplib::SSLServer>(options_.certFile.c_str(),
                                                        options_.keyFile.c_str());
        // A certificate or key that cannot be loaded shows only here, as the constructor itself
        // reports nothing.
        if (!ssl->is_valid()) {
            reason = "cannot use the certificate " + options_.certFile + " with the key " +
                     options_.keyFile;
            return false;
        }
        server_ = std::move(ssl);
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    // Address reuse for a quick restart, but no shared port: a second service on a port in use
    // must fail rather than take half of the other's connections.
    server_->set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Small replies go out at once; without this a reused connection waits on delayed ACKs.
    server_->set_tcp_nodelay(true);
    server_->set_keep_alive_max_count(kKeepAliveRequests);
    // An idle connection holds up a stop for as long as this.
    server_->set_keep_alive_timeout(kKeepAliveSeconds);
    Route();
    if (options_.port == 0) {
        // The system picks the port and the call returns it, or a negative value on failure. The
        // other branch maps its failure to -1, so a single check below serves both.
        port_ = server_->bind_to_any_port("127.0.0.1");
    } else {
        port_ = server_->bind_to_port("127.0.0.1", options_.port) ? options_.port : -1;
    }
    if (port_ <= 0) {
        reason = "cannot listen on 127.0.0.1" +
                 (options_.port ? ":" + std::to_string(options_.port) : std::string());
        return false;
    }
    return true;
}

bool SimServer::Run() {
    // Listening may also end with false because of Stop; the flag turns that into success. Bind
    // must have succeeded before, as server_ is null until then.
    return server_->listen_after_bind() || stopping_;
}

void SimServer::Stop() {
    // Set before the listener is stopped, so that waiting replies give up and Run sees the flag
    // once listening ends. It is not cleared again.
    stopping_ = true;
    if (server_) {
        server_->stop();
    }
}

void SimServer::LogRequest(std::string entry) {
    std::lock_guard lock(logMutex_);
    // Once the limit is reached new entries are dropped and the oldest stay, until the log is
    // cleared.
    if (log_.size() < kLogLimit) {
        log_.push_back(std::move(entry));
    }
}

void SimServer::Route() {
    // Handlers are tried in the order they were registered, so the control paths must come before
    // the pattern that matches everything. Without control, a GET below /sim/ goes to Serve like
    // any other path.
    if (options_.control) {
        RouteControl();
    }
    server_->Get(".*",
                 [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
}

void SimServer::RouteControl() {
    using httplib::Request;
    using httplib::Response;
    server_->Get("/sim/ping", [](const Request&, Response& res) {
        res.set_content("spotbank-sim\n", "text/plain");
    });
    server_->Post("/sim/fault", [this](const Request& req, Response& res) {
        Fault f;
        std::string reason;
        // Puts the parameters back into the one-line fault form for ParseFaultText: kind=slow and
        // ms=500 become "slow,ms=500". Absent keys are left out, and the order is that of the list
        // below, not of the request.
        std::string faultText = req.get_param_value("kind");
        auto add = [&](const char* key) {
            if (req.has_param(key)) {
                faultText += std::string(",") + key + "=" + req.get_param_value(key);
            }
        };
        for (const char* key : {"ms", "status", "skip", "times"}) {
            add(key);
        }
        if (!ParseFaultText(faultText, f, reason)) {
            res.status = 400;
            res.set_content(reason + "\n", "text/plain");
            return;
        }
        // Path and text may hold commas: taken as they are.
        f.path = req.get_param_value("path");
        f.text = req.get_param_value("text");
        service_.Faults().Add(f);
        res.set_content("ok\n", "text/plain");
    });
    server_->Post("/sim/faults/clear", [this](const Request&, Response& res) {
        service_.Faults().Clear();
        res.set_content("ok\n", "text/plain");
    });
    server_->Post("/sim/seed", [this](const Request& req, Response& res) {
        std::string error;
        // The request body is the seed text itself. File names in it are relative to base, or to
        // the working directory of this process when base is absent.
        const std::string base = req.has_param("base") ? req.get_param_value("base") : ".";
        if (!LoadSeed(req.body, base, store_, error)) {
            res.status = 400;
            res.set_content(error + "\n", "text/plain");
            return;
        }
        res.set_content("ok\n", "text/plain");
    });
    server_->Post("/sim/reset", [this](const Request&, Response& res) {
        // Puts back everything a test can have changed: the store, the pending faults and the
        // request log.
        store_.Reset();
        service_.Faults().Clear();
        std::lock_guard lock(logMutex_);
        log_.clear();
        res.set_content("ok\n", "text/plain");
    });
    server_->Get("/sim/uploads", [this](const Request&, Response& res) {
        nlohmann::json all = nlohmann::json::array();
        for (const UploadedPoi& p : store_.Uploads()) {
            all.push_back({{"batch", p.batch},
                           {"email", p.email},
                           {"country", p.countryId},
                           {"index", p.index},
                           {"action", p.action},
                           {"type", p.typeId},
                           {"lon", p.longitude},
                           {"lat", p.latitude}});
        }
        res.set_content(Dump(all), "application/json");
    });
    server_->Get("/sim/requests", [this](const Request&, Response& res) {
        std::lock_guard lock(logMutex_);
        std::string out = "[";
        for (std::size_t i = 0; i < log_.size(); ++i) {
            // The entries are finished JSON objects, so joining them with commas makes a valid
            // array; an empty log gives "[]".
            out += (i ? "," : "") + log_[i];
        }
        res.set_content(out + "]", "application/json");
    });
    server_->Post("/sim/requests/clear", [this](const Request&, Response& res) {
        std::lock_guard lock(logMutex_);
        log_.clear();
        res.set_content("ok\n", "text/plain");
    });
}

void SimServer::Serve(const httplib::Request& req, httplib::Response& res) {
    ServiceRequest sr;
    sr.path = CollapseSlashes(req.path);
    sr.session = SessionCookie(req);
    // Parameters and headers are kept as arrays of name and value pairs, not as objects, so names
    // that occur twice stay visible. path is the cleaned form, target the one the client sent.
    nlohmann::json entry = {{"method", req.method},
                            {"path", sr.path},
                            {"target", req.target},
                            {"params", nlohmann::json::array()},
                            {"headers", nlohmann::json::array()}};
    for (const auto& [k, v] : req.params) {
        sr.params.emplace(k, v);
        entry["params"].push_back({k, v});
    }
    for (const auto& [k, v] : req.headers) {
        entry["headers"].push_back({k, v});
    }
    // Logged before the service answers, so requests that meet a fault are in the log as well.
    LogRequest(Dump(entry));

    Send(service_.Handle(sr), res);
}

void SimServer::Send(ServiceReply reply, httplib::Response& res) {
    const bool https = !options_.certFile.empty();
    res.status = reply.status;
    for (const auto& [k, v] : reply.headers) {
        res.set_header(k, v);
    }
    if (!reply.newSession.empty()) {
        // Secure is added only under HTTPS, since clients do not send such a cookie back over
        // plain HTTP.
        res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + reply.newSession +
                                         "; Path=/; HttpOnly" + (https ? "; Secure" : ""));
    }
    switch (reply.timing) {
        case ReplyTiming::kWhole:
            res.set_content(reply.body, reply.contentType);
            break;
        case ReplyTiming::kSlow:
            // Nothing is sent until the handler returns, so the client waits for the status line
            // too. When the server stops, the wait is cut short and the reply still goes out.
            Pause(reply.delayMs, stopping_);
            res.set_content(reply.body, reply.contentType);
            break;
        case ReplyTiming::kStall: {
            // The provider is called after Send has returned, so it shares ownership of the body
            // instead of referring to the local reply.
            auto body = std::make_shared<std::string>(std::move(reply.body));
            const int delay = reply.delayMs;
            res.set_content_provider(
                body->size(), reply.contentType,
                [this, body, delay](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // The full length is announced at the start, then the body comes in two parts.
                    // With 9 bytes the first call sends 4 and the next, at offset 4, waits and
                    // sends the other 5. A body of one byte has an empty first half, so the wait
                    // comes before it.
                    const std::size_t half = body->size() / 2;
                    if (offset < half) {
                        return sink.write(body->data(), half);
                    }
                    if (!Pause(delay, stopping_)) {
                        // False breaks off the transfer, so the client gets fewer bytes than
                        // announced.
                        return false;
                    }
                    return sink.write(body->data() + offset, body->size() - offset);
                });
            break;
        }
        case ReplyTiming::kEndless: {
            auto head = std::make_shared<std::string>(std::move(reply.body));
            const auto end =
                std::chrono::steady_clock::now() + std::chrono::seconds(options_.endlessSeconds);
            res.set_chunked_content_provider(
                reply.contentType, [this, head, end](std::size_t offset, httplib::DataSink& sink) {
                    // Sending the head moves the offset on, and later calls send filler. This
                    // needs a head that is not empty, which Service ensures by starting with
                    // "SUCCESS" and a carriage return.
                    if (offset == 0) {
                        return sink.write(head->data(), head->size());
                    }
                    if (stopping_ || std::chrono::steady_clock::now() >= end) {
                        // Ends the chunked body properly, so the client sees a complete reply and
                        // not a broken connection.
                        sink.done();
                        return true;
                    }
                    // Built once and shared by all endless replies; it is only read.
                    static const std::string block(kEndlessBlock, 'x');
                    return sink.write(block.data(), block.size());
                });
            break;
        }
    }
}

}  // namespace spotbank
