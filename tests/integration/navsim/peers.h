#pragma once
// Peer processes for the navsim tests: navsim itself and an Xvfb display, each started by the
// test and stopped when the object goes.

#include <sys/types.h>

#include <string>
#include <vector>

namespace ks::test {

class ChildProcess {
  public:
    ChildProcess() = default;
    // Starts program with args; extraEnv entries ("NAME=value") are added to the environment,
    // unsetEnv names removed from it.
    bool Start(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& extraEnv = {},
               const std::vector<std::string>& unsetEnv = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running();
    // Waits up to timeoutMs for the process to end; its exit code, or -1 when it did not end.
    int WaitExit(int timeoutMs);
    // SIGTERM, then SIGKILL when it does not end within a second.
    void Stop();

  private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

// An Xvfb server on a free display number, up when Start returns true.
class XvfbDisplay {
  public:
    // False when Xvfb is missing or does not come up; reason says which.
    bool Start(std::string& reason, const std::string& screen = "800x600x24");
    const std::string& Name() const { return name_; }  // ":N"

  private:
    ChildProcess server_;
    std::string name_;
};

// The navsim program built beside the tests.
std::string NavsimPath();

bool WaitForImpl(bool (*poll)(void*), void* context, int timeoutMs);
// Polls until done() or timeoutMs passes; the last done().
template <typename F>
bool WaitFor(F done, int timeoutMs) {
    return WaitForImpl([](void* c) { return (*static_cast<F*>(c))(); }, &done, timeoutMs);
}

}  // namespace ks::test
