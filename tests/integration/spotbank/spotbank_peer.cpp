/*
 * Runs the spotbank-sim program as a child process and talks to it over HTTP or HTTPS on
 * 127.0.0.1. Start makes a folder for the run, adds certificates for HTTPS, spawns the program and
 * learns its port from a file the program writes; Url, Post and Get then build on that port. The
 * control methods wrap requests to paths under /sim. The process id is the central shared state:
 * Running reaps a finished child and clears the id, and both Start and Stop rely on that. Requests
 * to the service need a successful Start first.
 */
#include "spotbank_peer.h"

#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

// POSIX leaves this declaration to the program; Start passes it on so that the child inherits the
// test's environment.
extern char** environ;

namespace ks::test {
namespace {

// Each of the two waits in Start (port file, first answer) gets this limit for itself, so a
// failing start can take twice as long.
constexpr int kStartTimeoutMs = 10000;

// The sizes are compared first because std::equal gets no end for b and would read past a shorter
// one. The casts matter since tolower is undefined for negative char values.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A file that cannot be opened gives "", the same as an empty one; callers that must tell them
// apart check for themselves.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Inside single quotes the shell takes every character literally except the quote itself, which is
// written by closing, escaping and reopening: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// The condition is tested before the clock, so it runs at least once even with a timeout of 0. The
// steady clock keeps the limit right when the system time is changed.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

// Names are compared exactly, and the first of repeated fields wins. A field sent empty also gives
// "", so use HasParam to tell it from a missing one.
std::string SpotbankRequest::Param(const std::string& name) const {
    for (const auto& [k, v] : params) {
        if (k == name) {
            return v;
        }
    }
    return {};
}

bool SpotbankRequest::HasParam(const std::string& name) const {
    return std::any_of(params.begin(), params.end(),
                       [&](const auto& p) { return p.first == name; });
}

bool SpotbankRequest::HasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return SameName(h.first, name); });
}

std::string SpotbankRequest::Header(const std::string& name) const {
    for (const auto& [k, v] : headers) {
        if (SameName(k, name)) {
            return v;
        }
    }
    return {};
}

std::string SpotbankPeer::ProgramPath() {
    return SPOTBANK_SIM_PATH;
}

std::string SpotbankPeer::ExampleSeed() {
    return std::string(SPOTBANK_SIM_SOURCE_DIR) + "/example.seed";
}

std::string SpotbankPeer::DemoSeed() {
    return std::string(SPOTBANK_SIM_SOURCE_DIR) + "/demo.seed";
}

// The process must end before its folder goes, since its log and port file live there. The
// error_code overload keeps a failed removal from throwing out of the destructor.
SpotbankPeer::~SpotbankPeer() {
    Stop();
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
}

std::string SpotbankPeer::Url() const {
    return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// Makes a short-lived authority and a server certificate signed by it. The address stands in
// subjectAltName because clients check an IP address there.
bool SpotbankPeer::MakeCertificate(std::string& reason) {
    caFile_ = folder_ + "/ca.pem";
    certFile_ = folder_ + "/server.pem";
    keyFile_ = folder_ + "/server.key";
    const std::string d = ShellQuote(folder_);
    // The steps are chained with &&, so the first failure ends the script with a non-zero status.
    // The parentheses send the output of them all to one log, and -nodes leaves the keys without a
    // passphrase, so nothing waits for input.
    const std::string script =
        "cd " + d +
        " && ( openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
        " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Spotbank test authority'"
        " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
        " -keyout server.key -out server.csr -subj '/CN=127.0.0.1'"
        " && printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\nbasicConstraints=CA:FALSE\\n"
        "extendedKeyUsage=serverAuth\\n' > server.ext"
        " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
        " -days 2 -sha256 -extfile server.ext -out server.pem"
        " ) > openssl.log 2>&1";
    if (std::system(script.c_str()) != 0) {
        reason = "openssl could not make the test certificate (see " + folder_ + "/openssl.log)";
        return false;
    }
    return true;
}

// May be called again on the same object: the old process is stopped first, while the folder is
// kept and reused.
bool SpotbankPeer::Start(std::string& reason, const SpotbankOptions& options) {
    Stop();
    https_ = options.https;
    if (folder_.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "spotbank-peer-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            reason = "cannot make a temporary folder";
            return false;
        }
        folder_ = pattern;
    }
    if (https_ && !MakeCertificate(reason)) {
        return false;
    }
    const std::string portFile = folder_ + "/port";
    // A port file left by an earlier start would end the wait below at once and give the old port.
    std::filesystem::remove(portFile);
    std::vector<std::string> args{ProgramPath(), "--control", "--port-file", portFile};
    for (const std::string& seed : options.seedFiles) {
        args.insert(args.end(), {"--seed", seed});
    }
    if (https_) {
        args.insert(args.end(), {"--cert", certFile_, "--key", keyFile_});
    }
    // These pointers lead into the strings of args, so args must not change from here until the
    // spawn.
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string logFile = folder_ + "/spotbank-sim.log";
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Standard error becomes a duplicate of standard output, so both share one file position and
    // do not overwrite each other in the log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        // After a failed spawn the contents of pid_ are unspecified; -1 keeps Running and Stop
        // from acting on them.
        pid_ = -1;
        reason = "cannot start " + ProgramPath();
        return false;
    }
    // Also ends when the child exits early, so a bad seed or option need not use up the whole
    // timeout.
    const bool bound =
        WaitUntil([&] { return !Running() || std::filesystem::exists(portFile); }, kStartTimeoutMs);
    if (!bound || !Running()) {
        reason = "spotbank-sim did not come up: " + ReadFile(logFile);
        Stop();
        return false;
    }
    port_ = std::atoi(ReadFile(portFile).c_str());
    std::string pong;
    // atoi gives 0 for text that is no number; the check for that comes first, so no ping goes to
    // such a port.
    if (port_ <= 0 || !WaitUntil([&] { return Get("/sim/ping", pong); }, kStartTimeoutMs)) {
        reason = "spotbank-sim does not answer: " + ReadFile(logFile);
        Stop();
        return false;
    }
    // Seed files went in on the command line, but this text is posted, which is possible only now
    // that the service answers.
    if (!options.seedText.empty() && !LoadSeed(options.seedText, &reason)) {
        Stop();
        return false;
    }
    return true;
}

bool SpotbankPeer::Running() {
    // Needed before waitpid and kill, for which -1 means any child or every process that may be
    // signalled.
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    // With WNOHANG the result is 0 while the child lives. Its own id means it has ended and is now
    // reaped; the id is forgotten because the system may give it to another process.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void SpotbankPeer::Stop() {
    if (!Running()) {
        return;
    }
    ::kill(pid_, SIGTERM);
    // Running does the reaping here. If the child outlasts the three seconds, SIGKILL cannot be
    // caught, so the blocking waitpid that follows collects it.
    if (!WaitUntil([this] { return !Running(); }, 3000)) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

// True only for status 200. The reply is filled on failure too, with the service's text or the
// transport error, which the seed loaders pass on as the reason.
bool SpotbankPeer::Post(const std::string& pathAndQuery, const std::string& body,
                        std::string* reply) {
    httplib::Client client(Url());
    client.set_connection_timeout(2);
    client.set_read_timeout(10);
    if (https_) {
        client.set_ca_cert_path(caFile_.c_str());
    }
    auto res = client.Post(pathAndQuery.c_str(), body, "text/plain");
    if (reply != nullptr) {
        *reply = res ? res->body : httplib::to_string(res.error());
    }
    return res && res->status == 200;
}

// Unlike Post, leaves reply untouched on failure, so Start can simply repeat it until it succeeds.
bool SpotbankPeer::Get(const std::string& path, std::string& reply) {
    httplib::Client client(Url());
    client.set_connection_timeout(2);
    client.set_read_timeout(10);
    if (https_) {
        client.set_ca_cert_path(caFile_.c_str());
    }
    auto res = client.Get(path.c_str());
    if (!res || res->status != 200) {
        return false;
    }
    reply = res->body;
    return true;
}

bool SpotbankPeer::LoadSeed(const std::string& text, std::string* error) {
    const std::string base = std::filesystem::current_path().string();
    std::string reply;
    // The base folder is encoded because a space or & in it would otherwise break the query.
    const bool ok =
        Post("/sim/seed?base=" + httplib::detail::encode_query_param(base), text, &reply);
    if (!ok && error != nullptr) {
        *error = "seed: " + reply;
    }
    return ok;
}

bool SpotbankPeer::LoadSeedFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    // Checked here because ReadFile would turn an unreadable file into an empty seed.
    if (!in) {
        if (error != nullptr) {
            *error = path + ": cannot read the file";
        }
        return false;
    }
    const std::string text = ReadFile(path);
    // Made absolute first: the parent of a bare name such as demo.seed is an empty path.
    const auto dir = std::filesystem::absolute(path).parent_path().string();
    std::string reply;
    const bool ok =
        Post("/sim/seed?base=" + httplib::detail::encode_query_param(dir), text, &reply);
    if (!ok && error != nullptr) {
        *error = path + ": " + reply;
    }
    return ok;
}

bool SpotbankPeer::Reset() {
    return Post("/sim/reset", "", nullptr);
}

bool SpotbankPeer::SetFault(const SpotbankFault& f) {
    using httplib::detail::encode_query_param;
    const std::string query =
        "/sim/fault?kind=" + encode_query_param(f.kind) + "&path=" + encode_query_param(f.path) +
        "&text=" + encode_query_param(f.text) + "&ms=" + std::to_string(f.ms) +
        "&status=" + std::to_string(f.status) + "&skip=" + std::to_string(f.skip) +
        "&times=" + std::to_string(f.times);
    return Post(query, "", nullptr);
}

bool SpotbankPeer::ClearFaults() {
    return Post("/sim/faults/clear", "", nullptr);
}

bool SpotbankPeer::ClearRequests() {
    return Post("/sim/requests/clear", "", nullptr);
}

// An empty list can also mean that the request failed or the reply was no JSON array.
std::vector<SpotbankUpload> SpotbankPeer::Uploads() {
    std::vector<SpotbankUpload> out;
    std::string text;
    if (!Get("/sim/uploads", text)) {
        return out;
    }
    // The false turns off exceptions: bad JSON gives a discarded value, which the array check then
    // rejects.
    const auto all = nlohmann::json::parse(text, nullptr, false);
    if (!all.is_array()) {
        return out;
    }
    for (const auto& u : all) {
        // The values must stand in the order of SpotbankUpload's fields. A missing key takes its
        // default, but one of the wrong type throws.
        out.push_back({u.value("batch", 0L), u.value("email", std::string()),
                       u.value("country", 0L), u.value("index", 0L), u.value("action", 0L),
                       u.value("type", 0L), u.value("lon", 0L), u.value("lat", 0L)});
    }
    return out;
}

std::vector<SpotbankRequest> SpotbankPeer::Requests() {
    std::vector<SpotbankRequest> out;
    std::string text;
    if (!Get("/sim/requests", text)) {
        return out;
    }
    const auto all = nlohmann::json::parse(text, nullptr, false);
    if (!all.is_array()) {
        return out;
    }
    for (const auto& r : all) {
        SpotbankRequest q;
        q.method = r.value("method", std::string());
        q.path = r.value("path", std::string());
        q.target = r.value("target", std::string());
        // Fields come as [name, value] pairs, which keeps their order and any repeated names; a
        // pair that is too short makes at throw.
        for (const auto& p : r.value("params", nlohmann::json::array())) {
            q.params.emplace_back(p.at(0).get<std::string>(), p.at(1).get<std::string>());
        }
        for (const auto& h : r.value("headers", nlohmann::json::array())) {
            q.headers.emplace_back(h.at(0).get<std::string>(), h.at(1).get<std::string>());
        }
        out.push_back(std::move(q));
    }
    return out;
}

}  // namespace ks::test
