/*
 * Starts, watches and ends the processes that the tests run against. ChildProcess spawns a program
 * with an edited copy of the environment, and its waiting and stopping all go through Running,
 * which collects the exit status without blocking. XvfbDisplay builds on it: it tries display
 * numbers until a server accepts an X connection. Every wait uses the same polling loop, so it
 * ends soon after its condition holds and gives up at its time limit.
 */
#include "peers.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace ks::test {

bool WaitForImpl(bool (*poll)(void*), void* context, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        if (poll(context)) {
            return true;
        }
        // The deadline is tested after the poll, so even a timeout of 0 polls once.
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnv,
                         const std::vector<std::string>& unsetEnv) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        bool drop = false;
        for (const std::string& name : unsetEnv) {
            // The "=" is part of the comparison, so removing DISPLAY leaves a variable such as
            // DISPLAY_NAME alone.
            drop = drop || entry.rfind(name + "=", 0) == 0;
        }
        for (const std::string& extra : extraEnv) {
            // An inherited variable gives way to its new value: for "DISPLAY=:5" the prefix
            // "DISPLAY=" is dropped here, so the name does not appear twice.
            drop = drop || entry.rfind(extra.substr(0, extra.find('=') + 1), 0) == 0;
        }
        if (!drop) {
            env.push_back(entry);
        }
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // These pointers refer into env, which must not change from here until the spawn.
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
        return false;
    }
    pid_ = pid;
    reaped_ = false;
    return true;
}

ChildProcess::~ChildProcess() {
    Stop();
}

bool ChildProcess::Running() {
    if (pid_ <= 0 || reaped_) {
        return false;
    }
    // A status can be collected only once, and afterwards the system may reuse the pid. reaped_
    // records this, so Stop does not signal a stranger.
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
        reaped_ = true;
        return false;
    }
    return true;
}

int ChildProcess::WaitExit(int timeoutMs) {
    WaitFor([this] { return !Running(); }, timeoutMs);
    if (!reaped_) {
        return -1;
    }
    // Death by a signal is reported the way shells do it: SIGTERM, 15, gives 143.
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
}

void ChildProcess::Stop() {
    if (!Running()) {
        return;
    }
    ::kill(pid_, SIGTERM);
    if (WaitExit(1000) < 0) {
        ::kill(pid_, SIGKILL);
        WaitExit(5000);
    }
}

bool XvfbDisplay::Start(std::string& reason, const std::string& screen) {
    const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
    std::string xvfb;
    for (const char* c : candidates) {
        if (::access(c, X_OK) == 0) {
            xvfb = c;
        }
    }
    if (xvfb.empty()) {
        reason = "Xvfb is not installed";
        return false;
    }
    // A display number of our own: from the process id, skipping numbers in use.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The numbers run from 200 to 899. Process 1000 tries 200 first, then 213, so test
        // processes running side by side tend to start at different numbers.
        const int number = 200 + (static_cast<int>(::getpid()) * 7 + attempt * 13) % 700;
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        struct stat st {};
        if (::stat(lock.c_str(), &st) == 0 || ::stat(socket.c_str(), &st) == 0) {
            continue;
        }
        name_ = ":" + std::to_string(number);
        if (!server_.Start(xvfb, {name_, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"})) {
            continue;
        }
        const bool up = WaitFor(
            [this] {
                // A server that has died ends the wait at once. The wait is then true as well, so
                // Running is asked again below.
                if (!server_.Running()) {
                    return true;
                }
                xcb_connection_t* c = xcb_connect(name_.c_str(), nullptr);
                const bool ok = xcb_connection_has_error(c) == 0;
                // xcb_connect returns an object even when it fails, so it is released in both
                // cases.
                xcb_disconnect(c);
                return ok;
            },
            10000);
        if (up && server_.Running()) {
            return true;
        }
        server_.Stop();
    }
    reason = "Xvfb did not start";
    return false;
}

std::string NavsimPath() {
    return NAVSIM_PATH;
}

}  // namespace ks::test
