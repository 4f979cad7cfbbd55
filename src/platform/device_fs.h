#pragma once
// The device file system. Device paths are UTF-16 with backslashes, rooted at "\", and map onto
// a host folder, the device root. Each path element is looked up exactly first, then without
// regard to case, as on the device. A small mount table maps device folders elsewhere.
// Paths that would leave the device root are refused, and so are symbolic links whose target lies
// outside it (or outside the mount they were found in). Links that stay inside keep working, as a
// folder linked to another on the same card would on the device; files are never written
// through a link.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ks {

enum class OpenMode {
    kRead,            // must exist
    kReadOrCreate,    // read; an empty file is created when missing
    kWriteOrCreate,   // read and write, created when missing, not truncated
    kCreateTruncate,  // read and write, created or truncated
    kCreateNew,       // read and write, created; fails when the name is taken
};

enum class SeekFrom { kBegin, kCurrent, kEnd };

class File {
  public:
    virtual ~File() = default;
    // Bytes transferred, or -1 on failure.
    [[nodiscard]] virtual std::int64_t Read(void* buffer, std::size_t n) = 0;
    [[nodiscard]] virtual std::int64_t Write(const void* buffer, std::size_t n) = 0;
    // The new position, or -1 on failure.
    [[nodiscard]] virtual std::int64_t Seek(std::int64_t offset, SeekFrom from) = 0;
    [[nodiscard]] virtual std::int64_t Size() = 0;
    // Cuts the file to size bytes (used to take back a write that failed halfway).
    [[nodiscard]] virtual bool Truncate(std::int64_t size) = 0;
};

// An advisory lock, held until the object goes.
class FileLock {
  public:
    virtual ~FileLock() = default;
};

inline constexpr int kLockWaitMs = 10000;

struct FindData {
    std::u16string name;  // the element's own name as the host spells it
    bool isDirectory = false;
    bool isLink = false;  // a symbolic link: whole-tree walks do not follow it
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // seconds since 1970
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;
    // Regular files only: a named pipe, a device file or a folder where a file is expected
    // fails at once rather than blocking the program or feeding it what is not a file.
    virtual std::unique_ptr<File> Open(std::u16string_view path, OpenMode mode) = 0;
    virtual bool Delete(std::u16string_view path) = 0;
    // Replaces an existing target in one step.
    [[nodiscard]] virtual bool Rename(std::u16string_view from, std::u16string_view to) = 0;
    // Puts a finished temporary file in place of target for good: its bytes reach the disk
    // before the rename, the rename itself after it, so that a power cut leaves the old file
    // or the new one, never an empty one. Backends without a disk of their own just rename.
    [[nodiscard]] virtual bool ReplaceFile(std::u16string_view temporary,
                                           std::u16string_view target) {
        return Rename(temporary, target);
    }
    [[nodiscard]] virtual bool Copy(std::u16string_view from, std::u16string_view to,
                                    bool failIfExists) = 0;
    // The exclusive lock of the lock file path (created empty when missing, never removed),
    // waited for up to kLockWaitMs while another holder, a process or another lock object of
    // this one, keeps it. nullptr when it cannot be had; busy then tells a holder that kept it
    // from a lock file that cannot be made. Backends that no other writer shares give a lock
    // that holds nothing.
    [[nodiscard]] virtual std::unique_ptr<FileLock> Lock(std::u16string_view path, bool& busy) {
        static_cast<void>(path);
        busy = false;
        return std::make_unique<FileLock>();
    }
    virtual bool CreateDirectory(std::u16string_view path) = 0;
    virtual bool RemoveDirectory(std::u16string_view path) = 0;
    virtual std::optional<FindData> Attributes(std::u16string_view path) = 0;
    // The entries of a folder whose names match the last element of pathPattern ("*.ov2",
    // "*.*", or a plain name), without regard to case, sorted by name. "." and ".." never.
    virtual std::vector<FindData> Find(std::u16string_view pathPattern) = 0;
    // The host path a device path stands for, when it is valid.
    virtual std::optional<std::string> HostPath(std::u16string_view path) = 0;
};

// The real backend over a host folder.
class HostFileSystem final : public FileSystem {
  public:
    explicit HostFileSystem(std::string deviceRoot);
    ~HostFileSystem() override;

    // Maps the device folder deviceFolder (e.g. "\Program Files\Kerbsentry") onto hostFolder.
    void AddMount(std::u16string_view deviceFolder, std::string hostFolder, bool readOnly);
    const std::string& DeviceRoot() const;

    std::unique_ptr<File> Open(std::u16string_view path, OpenMode mode) override;
    bool Delete(std::u16string_view path) override;
    [[nodiscard]] bool Rename(std::u16string_view from, std::u16string_view to) override;
    [[nodiscard]] bool ReplaceFile(std::u16string_view temporary,
                                   std::u16string_view target) override;
    [[nodiscard]] bool Copy(std::u16string_view from, std::u16string_view to,
                            bool failIfExists) override;
    [[nodiscard]] std::unique_ptr<FileLock> Lock(std::u16string_view path, bool& busy) override;
    bool CreateDirectory(std::u16string_view path) override;
    bool RemoveDirectory(std::u16string_view path) override;
    std::optional<FindData> Attributes(std::u16string_view path) override;
    std::vector<FindData> Find(std::u16string_view pathPattern) override;
    std::optional<std::string> HostPath(std::u16string_view path) override;

  private:
    struct Resolved {
        std::string host;
        bool readOnly = false;
    };
    std::optional<Resolved> Resolve(std::u16string_view path);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The file system the system uses. Until one is installed it is a HostFileSystem on
// DefaultDeviceRoot().
FileSystem& Fs();
// Installs fs (not owned); nullptr restores the default.
void SetFileSystem(FileSystem* fs);

// $KERBSENTRY_DEVICE_ROOT, else $XDG_DATA_HOME/kerbsentry/device, else
// ~/.local/share/kerbsentry/device.
std::string DefaultDeviceRoot();
// Takes "--device-root DIR" (or "--device-root=DIR") out of argv when present; returns DIR or
// DefaultDeviceRoot().
std::string TakeDeviceRootArgument(int& argc, char** argv);
// Creates the host folder when missing and makes a HostFileSystem on it the default; the
// installed data folder ($KERBSENTRY_DATA_DIR, else dataDir) is mounted read-only as
// "\Program Files\Kerbsentry".
HostFileSystem& ConfigureDeviceRoot(const std::string& hostRoot, const std::string& dataDir = {});

inline constexpr std::u16string_view kDocumentsFolder = u"\\My Documents";
inline constexpr std::u16string_view kProgramFolder = u"\\Program Files\\Kerbsentry";

// Convenience over Fs().
[[nodiscard]] bool FileExists(std::u16string_view path);
[[nodiscard]] bool ReadWholeFile(std::u16string_view path, std::string& out);
[[nodiscard]] bool WriteWholeFileAtomically(std::u16string_view path, std::string_view bytes);

// Creates a fresh temporary file beside target, named target, a dot, a name no other writer
// (process or thread) uses at the same time, and suffix ("x.ov2.4711-3.new"), and gives its path
// in temporary. nullptr when none can be made. Put it in place with ReplaceFile.
[[nodiscard]] std::unique_ptr<File> CreateTemporaryFile(std::u16string_view target,
                                                        std::u16string_view suffix,
                                                        std::u16string& temporary);

}  // namespace ks
