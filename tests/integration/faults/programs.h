#pragma once
// The programs under test as child processes, and the small disks they run on.

#include <sys/types.h>

#include <string>
#include <vector>

namespace ks::faults {

struct Outcome {
    int exitCode = -1;  // -1: killed by a signal or still running at the time limit
    bool timedOut = false;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs program with args to its end, or kills it after timeoutMs.
Outcome Run(const std::string& program, const std::vector<std::string>& args,
            int timeoutMs = 60000);

// A program started and left running; killed with SIGKILL when the object goes.
class Started {
  public:
    bool Start(const std::string& program, const std::vector<std::string>& args);
    ~Started();
    pid_t Pid() const { return pid_; }
    void Kill();
    // The exit code, or -1 when it ended by a signal.
    int Wait();

  private:
    pid_t pid_ = -1;
};

// Makes the mounts of this process its own: they vanish with it and never reach the host.
bool PrivateMounts();

// A tmpfs of a given size at a fresh folder, unmounted when the object goes.
class SmallDisk {
  public:
    bool Mount(std::size_t kib);
    // The same over an existing folder (its files hidden while mounted, removed at the end).
    bool MountAt(const std::string& folder, std::size_t kib);
    ~SmallDisk();
    const std::string& Path() const { return path_; }
    bool RemountReadOnly();
    // Fills the disk up with a file "filler" until nothing more fits; Free() removes it.
    void Fill();
    void Free();

  private:
    std::string path_;
    bool mounted_ = false;
};

std::string ReadHostFile(const std::string& path);
void WriteHostFile(const std::string& path, const std::string& bytes);

// Makes \Maps\Germany\ the map in use of the device root, with the further registry lines
// given, through kerbsentry-reg (regProgram) and a seed file in scratch. Its exit code.
int UseGermanMap(const std::string& regProgram, const std::string& root, const std::string& scratch,
                 const std::string& moreRegistry = "");

}  // namespace ks::faults
