/*
 * Starts host programs for device paths and holds the process-wide settings for launcher, program
 * path and platform, each with a default until it is set. A start first collects ended children,
 * then resolves the path, builds the environment and arguments, and spawns. The new pid joins the
 * list that the next start goes through.
 */
#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "platform/device_fs.h"

extern char** environ;

namespace ks {
namespace {

ProcessLauncher* g_launcher = nullptr;
std::optional<std::u16string> g_programFile;
std::optional<PlatformInfo> g_platform;
std::vector<pid_t> g_children;

void ReapEndedChildren() {
    // WNOHANG keeps this from blocking. waitpid gives 0 only while the child still runs; its pid
    // (just reaped) or -1 (nothing to wait for) both drop the entry.
    std::erase_if(g_children, [](pid_t pid) {
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG) != 0;
    });
}

}  // namespace

std::uint32_t CurrentProcessId() {
    return static_cast<std::uint32_t>(::getpid());
}

std::u16string ProgramFilePath() {
    if (g_programFile) {
        return *g_programFile;
    }
    return std::u16string(kProgramFolder) + u"\\Kerbsentry.exe";
}

void SetProgramFilePath(std::u16string_view devicePath) {
    g_programFile = std::u16string(devicePath);
}

bool SpawnLauncher::Start(std::u16string_view devicePath, const std::vector<std::string>& args) {
    ReapEndedChildren();
    std::optional<std::string> host = Fs().HostPath(devicePath);
    if (!host || ::access(host->c_str(), X_OK) != 0) {
        return false;
    }

    std::vector<std::string> env;
    std::optional<std::string> root = Fs().HostPath(u"\\");
    const char kRootVar[] = "KERBSENTRY_DEVICE_ROOT=";
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        // An inherited setting is left out so that the one added below is the only one. The length
        // omits the terminating zero, so this matches the prefix up to and including "=".
        if (root && std::strncmp(*e, kRootVar, sizeof kRootVar - 1) == 0) {
            continue;
        }
        env.emplace_back(*e);
    }
    if (root) {
        env.push_back(kRootVar + *root);
    }

    std::vector<char*> argv;
    std::string program = *host;
    argv.push_back(program.data());
    std::vector<std::string> argsCopy = args;
    for (std::string& a : argsCopy) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // Pointers are taken only now that env is complete, since a later push_back could move the
    // strings. Both arrays must end in a null pointer.
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    // The program inherits no handles of ours: descriptors without close-on-exec (sockets of
    // libraries, pipes) would otherwise stay open in it for its whole life.
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        return false;
    }
    pid_t pid = 0;
    // Closes descriptors from 3 upwards in the child, keeping 0, 1 and 2.
    int spawned = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (spawned == 0) {
        spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    }
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    g_children.push_back(pid);
    lastPid_ = pid;
    return true;
}

ProcessLauncher& CurrentProcessLauncher() {
    static SpawnLauncher spawner;
    return g_launcher != nullptr ? *g_launcher : spawner;
}

void SetCurrentProcessLauncher(ProcessLauncher* launcher) {
    g_launcher = launcher;
}

PlatformInfo CurrentPlatform() {
    return g_platform ? *g_platform : PlatformInfo{};
}
void SetCurrentPlatform(const PlatformInfo& info) {
    g_platform = info;
}
void ResetCurrentPlatform() {
    g_platform.reset();
}

}  // namespace ks
