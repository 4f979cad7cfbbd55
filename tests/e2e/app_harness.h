#pragma once
// What the program's own end-to-end tests need: a private Xvfb, kerbsentry, navsim and a tray
// host as child processes on a temporary device root, the program's trace read back, and the
// display driven with xdotool as a user would.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"

extern char** environ;

namespace ks::e2e::app {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline bool HaveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A child process with its output in a log file; ended (TERM, then KILL) with the object.
class Process {
  public:
    Process(const std::vector<std::string>& argv, const std::string& log,
            const std::vector<std::string>& extraEnv = {}) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            env.emplace_back(*e);
        }
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> args, envp;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        for (const auto& e : env) {
            envp.push_back(const_cast<char*>(e.c_str()));
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() { Stop(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // The exit code once the process has ended within limit, else -1 (still running).
    int Wait(std::chrono::milliseconds limit) {
        if (pid_ <= 0) {
            return exitCode_;
        }
        WaitFor([&] { return Reap(); }, limit);
        return pid_ <= 0 ? exitCode_ : -1;
    }
    void Stop() {
        if (pid_ <= 0) {
            return;
        }
        ::kill(pid_, SIGTERM);
        if (Wait(3000ms) == -1 && pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    bool Reap() {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pid_ = -1;
            return true;
        }
        return false;
    }
    pid_t pid_ = -1;
    int exitCode_ = -1;
};

// A temporary folder for one test: device root, logs.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "kerbsentry-e2e-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// An Xvfb of device size on a display number of its own.
class Display {
  public:
    explicit Display(const std::string& logFolder) {
        for (int n = 200 + static_cast<int>(::getpid() % 500); n < 1000; n += 7) {
            if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
                fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
                continue;
            }
            name_ = ":" + std::to_string(n);
            // No reset when the last client leaves: a program connecting just then is dropped.
            server_ = std::make_unique<Process>(
                std::vector<std::string>{XvfbPath(), name_, "-screen", "0", "480x640x24",
                                         "-nolisten", "tcp", "-noreset"},
                logFolder + "/xvfb.log");
            const auto owned = [&] {
                return fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
                       OwnsDisplay(n, server_->Pid());
            };
            WaitFor([&] { return server_->Wait(0ms) != -1 || owned(); }, 5000ms);
            ready_ = server_->Started() && owned();
            if (ready_) {
                break;
            }
        }
    }
    bool Ready() const { return ready_; }
    const std::string& Name() const { return name_; }
    std::string Env() const { return "DISPLAY=" + name_; }
    // Runs an X command-line tool on this display; its output.
    std::string Run(const std::string& command) const {
        std::string out;
        if (FILE* p = ::popen(("DISPLAY=" + name_ + " " + command + " 2>/dev/null").c_str(), "r")) {
            char buffer[4096];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) {
                out.append(buffer, n);
            }
            ::pclose(p);
        }
        return out;
    }
    // A window of ours covering the screen (a full-screen menu or dialog) is mapped.
    bool FullScreenWindowOfClass(const std::string& className) const {
        std::istringstream ids(Run("xdotool search --onlyvisible --class " + className));
        std::string id;
        while (ids >> id) {
            const std::string g = Run("xdotool getwindowgeometry --shell " + id);
            if (g.find("WIDTH=480") != std::string::npos &&
                g.find("HEIGHT=640") != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    void Click(int x, int y) const {
        Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    }

  private:
    static std::string XvfbPath() {
        for (const char* p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"}) {
            if (fs::exists(p)) {
                return p;
            }
        }
        return "Xvfb";
    }
    std::string name_;
    std::unique_ptr<Process> server_;
    bool ready_ = false;
};

inline std::string Built(const std::string& relative) {
    return std::string(KERBSENTRY_BINARY_DIR) + "/" + relative;
}

// Bounds for the start and for one step on a loaded machine.
inline constexpr auto kStartLimit = 20000ms;
inline constexpr auto kStepLimit = 15000ms;

// A test of the program on a display of its own, with a device root and the logs in a
// temporary folder; kerbsentry is started there with its trace on.
class ProgramOnDisplay : public ::testing::Test {
  protected:
    // The device root and the display; from SetUp, once the tools are known to be there.
    void StartDisplay() {
        ASSERT_FALSE(temp_.Path().empty());
        root_ = temp_.Path() + "/device";
        fs::create_directories(root_);
        display_ = std::make_unique<Display>(temp_.Path());
        ASSERT_TRUE(display_->Ready()) << "Xvfb did not start";
    }
    std::unique_ptr<Process> Kerbsentry(const std::string& log,
                                        std::vector<std::string> extra = {}) {
        std::vector<std::string> argv{Built("tools/kerbsentry/kerbsentry"), "--device-root", root_,
                                      "--trace"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return std::make_unique<Process>(argv, temp_.Path() + "/" + log,
                                         std::vector<std::string>{display_->Env()});
    }
    std::string Log(const std::string& log) { return ReadAll(temp_.Path() + "/" + log); }
    bool LogHas(const std::string& log, const std::string& text, std::chrono::milliseconds limit) {
        return WaitFor([&] { return Log(log).find(text) != std::string::npos; }, limit);
    }

    TempFolder temp_;
    std::string root_;
    std::unique_ptr<Display> display_;
};

// Places of the main menu's buttons on the 480 x 640 screen (full-screen dialog, title strip),
// where the layouts are drawn twice their size.
struct Point {
    int x, y;
};
inline constexpr Point kNavigateButtonAt{122, 168};
inline constexpr Point kLastButtonAt{357, 363};  // Exit, or Back

}  // namespace ks::e2e::app
