#pragma once
// Processes: the program's own identity (process id, its file on the device, the platform it
// runs on) and starting another program found on the device.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ks {

[[nodiscard]] std::uint32_t CurrentProcessId();

// Device path of the running program's own file. Defaults to kProgramFolder + "\Kerbsentry.exe";
// a tool or test may place it elsewhere (e.g. "\Storage Card\Apps\Kerbsentry.exe").
std::u16string ProgramFilePath();
void SetProgramFilePath(std::u16string_view devicePath);

// Starts programs. The real launcher spawns a host process; tests install a recording one.
class ProcessLauncher {
  public:
    virtual ~ProcessLauncher() = default;
    // Starts the program at the device path devicePath with the given arguments (not counting
    // the program itself). True when the process was created.
    [[nodiscard]] virtual bool Start(std::u16string_view devicePath,
                                     const std::vector<std::string>& args) = 0;
};

// posix_spawn of the host file that the device path stands for (Fs().HostPath). The child
// inherits the environment, with KERBSENTRY_DEVICE_ROOT set to the current device root so that
// it sees the same device. It inherits no descriptors beyond standard input, output and error.
// Children that have ended are reaped on later starts.
class SpawnLauncher final : public ProcessLauncher {
  public:
    [[nodiscard]] bool Start(std::u16string_view devicePath,
                             const std::vector<std::string>& args) override;
    // The host process id of the last program started, 0 before any.
    int LastPid() const { return lastPid_; }

  private:
    int lastPid_ = 0;
};

ProcessLauncher& CurrentProcessLauncher();
// Installs launcher (not owned); nullptr restores the spawning one.
void SetCurrentProcessLauncher(ProcessLauncher* launcher);

[[nodiscard]] inline bool StartProgram(std::u16string_view devicePath,
                                       const std::vector<std::string>& args = {}) {
    return CurrentProcessLauncher().Start(devicePath, args);
}

// The platform as the operating system reports it: its identifier (3 for the handheld
// platform this system stands in for) and the platform type text, when the query succeeds.
struct PlatformInfo {
    std::uint32_t platformId = 3;
    bool typeQueryOk = true;
    std::string typeText = "PocketPC";
};
inline constexpr std::uint32_t kPlatformWinCe = 3;
// "PocketPC" on platform 3 unless a test or setting says otherwise; never a smartphone here.
PlatformInfo CurrentPlatform();
void SetCurrentPlatform(const PlatformInfo& info);
void ResetCurrentPlatform();

}  // namespace ks
