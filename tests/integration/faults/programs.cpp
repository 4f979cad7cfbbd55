/*
 * Starts programs as child processes and prepares the disks and registry contents they meet. Run
 * gathers both outputs through pipes until both close or the time is up, then reaps the child;
 * Started leaves its child running and kills and reaps it on destruction. SmallDisk puts a tmpfs
 * over a folder, which tests can fill, free or make read-only. PrivateMounts has to succeed before
 * such a mount if the host is not to see it. UseGermanMap builds on WriteHostFile and Run.
 */
#include "programs.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace ks::faults {
namespace {

// The pointers lead into program and args, so both must outlive the result. The closing null is
// how the spawned program finds the end.
std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

int ExitCode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

Outcome Run(const std::string& program, const std::vector<std::string>& args, int timeoutMs) {
    Outcome outcome;
    int outPipe[2];
    int errPipe[2];
    // O_CLOEXEC keeps the pipe ends themselves out of the child; the copies that adddup2 makes as
    // 1 and 2 lose the flag and stay open.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    pid_t pid = -1;
    auto argv = Argv(program, args);
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent's write ends must go too: while it held one, read would never report the end of
    // the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (spawned != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return outcome;
    }
    // One deadline for the whole run: with 60000 ms and output after 59 s, the next poll waits 1 s
    // at most.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            outcome.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        // Time run out or an interrupted poll: the check above decides whether to go on.
        if (::poll(fds, 2, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            // A closed pipe may report POLLHUP without POLLIN, so any event leads to a read. The
            // -1 set below makes poll pass over a finished entry.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[65536];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    for (pollfd& f : fds) {
        if (f.fd >= 0) {
            ::close(f.fd);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.exitCode = outcome.timedOut ? -1 : ExitCode(status);
    return outcome;
}

bool Started::Start(const std::string& program, const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto argv = Argv(program, args);
    const int spawned =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn leaves the pid unspecified; -1 turns Kill and Wait into no-ops.
    if (spawned != 0) {
        pid_ = -1;
    }
    return pid_ > 0;
}

Started::~Started() {
    // Wait blocks until the child has ended, so the kill comes first.
    Kill();
    Wait();
}

void Started::Kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
    }
}

int Started::Wait() {
    if (pid_ <= 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Forgotten once reaped, as the system may give the number to another process.
    pid_ = -1;
    return ExitCode(status);
}

// The new namespace starts with copies of the mounts that may still propagate to the host; making
// them private, recursively from the root, stops that.
bool PrivateMounts() {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool SmallDisk::Mount(std::size_t kib) {
    char pattern[] = "/tmp/ks-faults-disk-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        return false;
    }
    return MountAt(pattern, kib);
}

bool SmallDisk::MountAt(const std::string& folder, std::size_t kib) {
    // Set before mounting, so the destructor removes the folder even when the mount fails.
    path_ = folder;
    const std::string options = "size=" + std::to_string(kib) + "k,mode=0755";
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    return mounted_;
}

SmallDisk::~SmallDisk() {
    // Unmounted first, so that remove_all reaches the folder underneath. MNT_DETACH works even
    // while files on the disk are open.
    if (mounted_) {
        ::umount2(path_.c_str(), MNT_DETACH);
    }
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

bool SmallDisk::RemountReadOnly() {
    return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

void SmallDisk::Fill() {
    int fd = ::open((path_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    // Whole blocks fill most of the disk quickly, then single bytes use up what is left of the
    // last one.
    static const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
}

void SmallDisk::Free() {
    ::unlink((path_ + "/filler").c_str());
}

std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Backslashes are escaped for C++ and again for the registry format, so the path is stored as
// \Maps\Germany\. A blank line precedes moreRegistry, which can open its own key.
int UseGermanMap(const std::string& regProgram, const std::string& root, const std::string& scratch,
                 const std::string& moreRegistry) {
    std::filesystem::create_directories(root + "/Maps/Germany");
    const std::string seed = scratch + "/map.reg";
    WriteHostFile(seed,
                  "Windows Registry Editor Version 5.00\r\n\r\n"
                  "[HKEY_CURRENT_USER\\Software\\Kerbsentry Software\\Kerbsentry\\LastUsedMap]\r\n"
                  "\"Name\"=\"Germany\"\r\n\"Path\"=\"\\\\Maps\\\\Germany\\\\\"\r\n\r\n" +
                      moreRegistry);
    return Run(regProgram, {"--device-root", root, "import", seed}).exitCode;
}

}  // namespace ks::faults
