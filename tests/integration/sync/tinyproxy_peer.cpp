/*
 * Runs tinyproxy as a child process on a loopback port. Start writes a configuration into a new
 * temporary folder, spawns the program and polls the port until it accepts a connection. Stop ends
 * and reaps the child, and the destructor calls it before deleting the folder that holds the
 * configuration and logs.
 */
#include "tinyproxy_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program; it hands the test's environment on to the child.
extern char** environ;

namespace ks::test {
namespace {

constexpr const char* kProgram = "/usr/bin/tinyproxy";
constexpr int kStartTimeoutMs = 10000;

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Binding to port 0 makes the kernel pick an unused port, which getsockname then reads back. The
// result is 0 if either call fails.
int FreePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(s);
    return port;
}

bool Accepts(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(port);
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

}  // namespace

TinyproxyPeer::~TinyproxyPeer() {
    Stop();
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
}

bool TinyproxyPeer::Start(std::string& reason, const std::string& user,
                          const std::string& password) {
    if (::access(kProgram, X_OK) != 0) {
        reason = "tinyproxy is not installed (scripts/install-deps.sh installs it)";
        return false;
    }
    // mkdtemp replaces the X characters in place, so the string must be writable. folder_ is set
    // only after success, which keeps the destructor from removing anything Start did not create.
    std::string pattern = (std::filesystem::temp_directory_path() / "tinyproxy-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        reason = "cannot make a temporary folder";
        return false;
    }
    folder_ = pattern;
    port_ = FreePort();
    const std::string config = folder_ + "/tinyproxy.conf";
    {
        // The inner block closes the stream, so the configuration is complete on disk before
        // tinyproxy reads it.
        std::ofstream out(config);
        out << "Port " << port_ << "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\n"
            << "MaxClients 20\nLogLevel Warning\n"
            << "LogFile \"" << folder_ << "/tinyproxy.log\"\n"
            << "BasicAuth " << user << " " << password << "\n";
    }
    // The -d option keeps tinyproxy in the foreground, so pid_ remains the process that Stop has
    // to end.
    std::vector<std::string> args{kProgram, "-d", "-c", config};
    // These pointers refer into args, which must stay unchanged until the spawn; the list ends
    // with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = folder_ + "/stdout.log";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Descriptor 2 copies 1, so this must follow the action that opens the log on 1.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int spawned = posix_spawn(&pid_, kProgram, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        pid_ = -1;
        reason = "cannot start tinyproxy";
        return false;
    }
    // Sleeps of 20 ms within 10000 ms allow 500 attempts.
    for (int waited = 0; waited < kStartTimeoutMs; waited += 20) {
        if (Accepts(port_))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    reason = "tinyproxy did not come up on port " + std::to_string(port_);
    Stop();
    return false;
}

void TinyproxyPeer::Stop() {
    // kill with -1 would signal every process the user may signal, and 0 the whole process group,
    // so only a real child gets past this.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Makes a second Stop, such as the destructor's, do nothing.
    pid_ = -1;
}

}  // namespace ks::test
