#pragma once
// What every end-to-end test needs, whichever harness it drives the program with: waiting for
// a condition and reading a log back.

#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace ks::e2e {

// Waits until cond holds or the time runs out; true when it held.
inline bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return cond();
}

inline std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether the X server of display n is the one with process id server: two tests that pick
// the same free number at once start two servers, and the loser's xdpyinfo reaches the winner's.
inline bool OwnsDisplay(int n, pid_t server) {
    const std::string lock = ReadAll("/tmp/.X" + std::to_string(n) + "-lock");
    return !lock.empty() && std::atol(lock.c_str()) == static_cast<long>(server);
}

}  // namespace ks::e2e
