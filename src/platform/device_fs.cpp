/*
 * Maps device paths, which are UTF-16, split by backslashes and matched without regard to case,
 * onto host folders through POSIX calls, and builds whole-file helpers on top. A path first goes
 * through Resolve, which picks a mount or the device root, finds the real host names and refuses a
 * path that leads outside; the system call then works on the host path it returns. The free
 * functions use whatever Fs() hands out: an installed file system first, else a default one made
 * on demand. New contents are written to a temporary file beside the target, flushed, then renamed
 * over it, so a failure before the rename leaves the old file as it was.
 */
#include "platform/device_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

#include "platform/text.h"

namespace ks {
namespace {

// Owns the descriptor until destruction. OpenRegularFile has already checked that it is a regular
// file and put it back into blocking mode, so the calls here need no handling for "try again".
class HostFile final : public File {
  public:
    explicit HostFile(int fd) : fd_(fd) {}
    ~HostFile() override { ::close(fd_); }
    // One read, repeated only when a signal interrupts it. It may return fewer than n bytes; 0
    // means the end and -1 an error, so a caller that wants the whole file must loop as
    // ReadWholeFile does.
    std::int64_t Read(void* buffer, std::size_t n) override {
        ssize_t got;
        do {
            got = ::read(fd_, buffer, n);
        } while (got < 0 && errno == EINTR);
        return got;
    }
    // Goes on after short writes until n bytes are out. If 6 of 10 bytes are written and the next
    // write fails, the result is 6; -1 comes back only when nothing was written. Callers must
    // therefore compare the result with n rather than test for a negative value.
    std::int64_t Write(const void* buffer, std::size_t n) override {
        std::size_t done = 0;
        const char* p = static_cast<const char*>(buffer);
        while (done < n) {
            ssize_t put = ::write(fd_, p + done, n - done);
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                return done > 0 ? static_cast<std::int64_t>(done) : -1;
            }
            done += static_cast<std::size_t>(put);
        }
        return static_cast<std::int64_t>(done);
    }
    std::int64_t Seek(std::int64_t offset, SeekFrom from) override {
        int whence = from == SeekFrom::kBegin     ? SEEK_SET
                     : from == SeekFrom::kCurrent ? SEEK_CUR
                                                  : SEEK_END;
        return ::lseek(fd_, offset, whence);
    }
    std::int64_t Size() override {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 ? st.st_size : -1;
    }
    // Can also grow the file, filling with zeros. The current position does not move, so a writer
    // that wants to start over has to seek as well.
    bool Truncate(std::int64_t size) override { return ::ftruncate(fd_, size) == 0; }

  private:
    int fd_;
};

struct Mount {
    std::vector<std::u16string> device;  // path elements of the device folder
    std::string host;
    bool readOnly;
};

// Empty elements and "." drop out, so leading, doubled and trailing backslashes make no
// difference, and ".." removes the element before it: "\Maps\.\Demo\..\Skins" gives Maps, Skins.
// An empty path is valid and yields no elements, which stands for the device root.
std::vector<std::u16string> SplitElements(std::u16string_view path, bool& valid) {
    std::vector<std::u16string> parts;
    valid = true;
    std::size_t start = 0;
    // The <= lets a last pass run when start equals the size; after the last element start becomes
    // size + 1 and the loop ends.
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) {
            end = path.size();
        }
        std::u16string_view element = path.substr(start, end - start);
        if (element == u"..") {
            if (parts.empty()) {
                valid = false;  // would leave the device root
                return {};
            }
            parts.pop_back();
        } else if (!element.empty() && element != u".") {
            // Both characters mean something to the host: a slash would turn one element into two
            // host levels, and a zero would cut the name short at c_str(), so the name checked
            // would not be the name opened.
            if (element.find(u'/') != std::u16string_view::npos ||
                element.find(u'\0') != std::u16string_view::npos) {
                valid = false;
                return {};
            }
            parts.emplace_back(element);
        }
        start = end + 1;
    }
    return parts;
}

struct HostElement {
    std::string name;
    bool isLink = false;
};

// The host name of element inside hostFolder: exact, else the first case-insensitive match,
// else the element itself (a name about to be created).
HostElement ResolveElement(const std::string& hostFolder, const std::u16string& element) {
    std::string exact = Utf16ToUtf8(element);
    struct stat st {};
    // lstat looks at the name itself, so a link is reported as a link, even a dangling one, and
    // Resolve can check where it leads.
    if (::lstat((hostFolder + "/" + exact).c_str(), &st) == 0) {
        return {exact, S_ISLNK(st.st_mode)};
    }
    DIR* dir = ::opendir(hostFolder.c_str());
    // A folder that cannot be read, such as a missing parent, is no error here; the name is passed
    // on and the later system call settles the outcome.
    if (dir == nullptr) {
        return {exact, false};
    }
    HostElement found{exact, false};
    while (dirent* entry = ::readdir(dir)) {
        if (EqualsNoCase(Utf8ToUtf16(entry->d_name), element)) {
            found.name = entry->d_name;
            found.isLink =
                ::lstat((hostFolder + "/" + found.name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Resolves links along the whole path. It fails when some part does not exist, which is how a
// dangling link gets refused.
std::optional<std::string> RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) {
        return std::nullopt;
    }
    return std::string(buffer);
}

// Expects absolute paths without a trailing slash, as RealPath returns them. The character after
// the common part must be a slash: "/data/maps2" is not inside "/data/maps", because the character
// at index 10 is '2'.
bool IsInside(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            (folder == "/" || path[folder.size()] == '/'));
}

bool IsWildcard(std::u16string_view s) {
    return s.find_first_of(u"*?") != std::u16string_view::npos;
}

// For a link, type, size and time come from its target, with isLink still set; a dangling link
// keeps its own values. If the entry vanished since it was listed, only the name is filled in.
FindData MakeFindData(const std::string& hostPath, std::u16string name) {
    FindData data;
    data.name = std::move(name);
    struct stat st {};
    if (::lstat(hostPath.c_str(), &st) == 0) {
        data.isLink = S_ISLNK(st.st_mode);
        if (data.isLink) {
            struct stat target {};
            if (::stat(hostPath.c_str(), &target) == 0) {
                st = target;
            }
        }
        data.isDirectory = S_ISDIR(st.st_mode);
        data.size = static_cast<std::uint64_t>(st.st_size);
        data.modified = st.st_mtime;
    }
    return data;
}

// Creates the missing levels from the top down: "/a/b" makes "/a", then "/a/b". The i > 0 test
// skips the leading slash, which would otherwise give an empty name. A level that already exists
// is accepted.
bool MakeHostDirectories(const std::string& path) {
    std::string partial;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            partial = path.substr(0, i);
            if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    return true;
}

// A named pipe would block open(2) until a writer comes, so the type is settled without
// blocking first; the check after the open covers a file swapped in between. Writes never go
// through a link (O_NOFOLLOW), so for them the name itself must be the file.
int OpenRegularFile(const std::string& host, int flags) {
    struct stat st {};
    const int found =
        (flags & O_NOFOLLOW) != 0 ? ::lstat(host.c_str(), &st) : ::stat(host.c_str(), &st);
    // A missing file passes this check on purpose: open then creates it or fails, depending on
    // O_CREAT in flags.
    if (found == 0 && !S_ISREG(st.st_mode)) {
        return -1;
    }
    int fd = ::open(host.c_str(), flags | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) {
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    // O_NONBLOCK was wanted for the open alone; it is cleared so that later reads and writes
    // through HostFile block normally.
    int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SyncPath(const std::string& host, int flags) {
    int fd = ::open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string HostFolderOf(const std::string& host) {
    std::size_t slash = host.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : host.substr(0, slash);
}

// g_installed is borrowed and takes precedence; g_default is owned here and replaced by
// ConfigureDeviceRoot.
FileSystem* g_installed = nullptr;
std::unique_ptr<HostFileSystem> g_default;

}  // namespace

struct HostFileSystem::Impl {
    std::string root;
    std::vector<Mount> mounts;
};

HostFileSystem::HostFileSystem(std::string deviceRoot) : impl_(std::make_unique<Impl>()) {
    // Resolve adds "/" before each element, so trailing slashes go; a root of "/" alone is kept.
    while (deviceRoot.size() > 1 && deviceRoot.back() == '/') {
        deviceRoot.pop_back();
    }
    impl_->root = std::move(deviceRoot);
}

HostFileSystem::~HostFileSystem() = default;

const std::string& HostFileSystem::DeviceRoot() const {
    return impl_->root;
}

void HostFileSystem::AddMount(std::u16string_view deviceFolder, std::string hostFolder,
                              bool readOnly) {
    bool valid = false;
    auto elements = SplitElements(deviceFolder, valid);
    // A folder that climbs out of the root, or is the root itself, is silently ignored, so
    // mount.device is never empty.
    if (!valid || elements.empty()) {
        return;
    }
    while (hostFolder.size() > 1 && hostFolder.back() == '/') {
        hostFolder.pop_back();
    }
    // Resolve takes the first mount that matches, so the order matters. The sort below is stable:
    // of two mounts for the same device folder, the one added first wins.
    impl_->mounts.push_back(Mount{std::move(elements), std::move(hostFolder), readOnly});
    // Longest device folder first, so nested mounts win.
    std::stable_sort(
        impl_->mounts.begin(), impl_->mounts.end(),
        [](const Mount& a, const Mount& b) { return a.device.size() > b.device.size(); });
}

// With "\Nav" mounted on "/opt/nav", "\NAV\Skins\a.bmp" matches that mount, first becomes 1, and
// Skins and a.bmp are then looked up one level at a time below "/opt/nav". Without a match the
// walk starts at the device root. A last element that does not exist is no failure, since the
// caller may be about to create it.
std::optional<HostFileSystem::Resolved> HostFileSystem::Resolve(std::u16string_view path) {
    bool valid = false;
    auto elements = SplitElements(path, valid);
    if (!valid) {
        return std::nullopt;
    }
    Resolved result{impl_->root, false};
    std::size_t first = 0;
    for (const Mount& mount : impl_->mounts) {
        if (mount.device.size() > elements.size()) {
            continue;
        }
        bool matches = true;
        for (std::size_t i = 0; i < mount.device.size() && matches; ++i) {
            matches = EqualsNoCase(mount.device[i], elements[i]);
        }
        if (matches) {
            result.host = mount.host;
            result.readOnly = mount.readOnly;
            first = mount.device.size();
            break;
        }
    }
    // A link is followed only when where it leads stays inside the folder the path began in; a
    // dangling one leads nowhere that could be checked.
    const std::string base = result.host;
    // Worked out once, and only when a link turns up, so a path without links costs no realpath
    // call.
    std::optional<std::string> realBase;
    for (std::size_t i = first; i < elements.size(); ++i) {
        HostElement element = ResolveElement(result.host, elements[i]);
        result.host += "/" + element.name;
        // A plain element cannot leave the base, as SplitElements has removed ".." and refused
        // slashes; only links need the check. The host path keeps the link's name rather than its
        // target.
        if (element.isLink) {
            if (!realBase) {
                realBase = RealPath(base);
            }
            auto target = RealPath(result.host);
            if (!realBase || !target || !IsInside(*target, *realBase)) {
                return std::nullopt;
            }
        }
    }
    return result;
}

std::optional<std::string> HostFileSystem::HostPath(std::u16string_view path) {
    auto resolved = Resolve(path);
    if (!resolved) {
        return std::nullopt;
    }
    return resolved->host;
}

std::unique_ptr<File> HostFileSystem::Open(std::u16string_view path, OpenMode mode) {
    auto resolved = Resolve(path);
    if (!resolved) {
        return nullptr;
    }
    int flags = O_CLOEXEC;
    switch (mode) {
        case OpenMode::kRead:
            flags |= O_RDONLY;
            break;
        case OpenMode::kReadOrCreate:
            // On a read-only mount this becomes a plain read: a missing file gives nullptr instead
            // of being created.
            flags |= resolved->readOnly ? O_RDONLY : (O_RDONLY | O_CREAT);
            break;
        case OpenMode::kWriteOrCreate:
            flags |= O_RDWR | O_CREAT | O_NOFOLLOW;
            break;
        case OpenMode::kCreateTruncate:
            flags |= O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW;
            break;
        case OpenMode::kCreateNew:
            // O_EXCL makes the open fail when the name is already taken, which CreateTemporaryFile
            // relies on to get a file of its own.
            flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
            break;
    }
    if (resolved->readOnly && (flags & (O_RDWR | O_WRONLY)) != 0) {
        return nullptr;
    }
    int fd = OpenRegularFile(resolved->host, flags);
    if (fd < 0) {
        return nullptr;
    }
    return std::make_unique<HostFile>(fd);
}

// Removes the name itself: for a link, the link goes and its target stays.
bool HostFileSystem::Delete(std::u16string_view path) {
    auto resolved = Resolve(path);
    return resolved && !resolved->readOnly && ::unlink(resolved->host.c_str()) == 0;
}

// Follows host rename rules: an existing target file is replaced, and a move between two host file
// systems, such as from the root to a mount elsewhere, fails.
bool HostFileSystem::Rename(std::u16string_view from, std::u16string_view to) {
    auto a = Resolve(from);
    auto b = Resolve(to);
    return a && b && !a->readOnly && !b->readOnly &&
           ::rename(a->host.c_str(), b->host.c_str()) == 0;
}

bool HostFileSystem::ReplaceFile(std::u16string_view temporary, std::u16string_view target) {
    auto from = Resolve(temporary);
    auto to = Resolve(target);
    if (!from || !to || from->readOnly || to->readOnly) {
        return false;
    }
    struct stat st {};
    // The temporary file is flushed before the rename; otherwise a power cut could leave the
    // target name pointing at contents that never reached the disk. On failure the temporary file
    // stays, and removing it is up to the caller.
    if (::lstat(from->host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !SyncPath(from->host, O_RDONLY | O_NOFOLLOW)) {
        return false;
    }
    if (::rename(from->host.c_str(), to->host.c_str()) != 0) {
        return false;
    }
    // The rename is done; a folder that cannot be flushed (some file systems refuse) does not
    // undo it.
    SyncPath(HostFolderOf(to->host), O_RDONLY | O_DIRECTORY);
    return true;
}

bool HostFileSystem::Copy(std::u16string_view from, std::u16string_view to, bool failIfExists) {
    if (failIfExists && Attributes(to)) {
        return false;
    }
    std::string bytes;
    if (!ReadWholeFile(from, bytes)) {
        return false;
    }
    // Only the bytes are carried over; the target is a newly created file with its own time and
    // mode.
    return WriteWholeFileAtomically(to, bytes);
}

namespace {

class HostFileLock final : public FileLock {
  public:
    explicit HostFileLock(int fd) : fd_(fd) {}
    ~HostFileLock() override { ::close(fd_); }  // lets go of the lock

  private:
    int fd_;
};

}  // namespace

// nullptr with busy set means that the lock was still held when the wait ran out; nullptr with
// busy clear means that the file could not be opened or locked at all. The lock file is created if
// missing and stays behind after release.
std::unique_ptr<FileLock> HostFileSystem::Lock(std::u16string_view path, bool& busy) {
    busy = false;
    auto resolved = Resolve(path);
    if (!resolved || resolved->readOnly) {
        return nullptr;
    }
    int fd = OpenRegularFile(resolved->host, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    // flock, not fcntl: its locks belong to the open file, so two lock objects of one process
    // shut each other out as two processes do. Polled, so that a holder that hangs costs a
    // bounded wait rather than a frozen program.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMs);
    auto pause = std::chrono::milliseconds(1);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // An interrupted attempt counts as held, so it is tried again until the deadline.
        const bool held = errno == EWOULDBLOCK || errno == EINTR;
        if (!held || std::chrono::steady_clock::now() >= deadline) {
            busy = held;
            ::close(fd);
            return nullptr;
        }
        std::this_thread::sleep_for(pause);
        // The pauses run 1, 2, 4, 8, 16 and then 20 ms: a short hold is noticed quickly, a long
        // one costs few wake-ups.
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    return std::make_unique<HostFileLock>(fd);
}

// Makes one level only; it fails when the parent is missing or the name already exists.
bool HostFileSystem::CreateDirectory(std::u16string_view path) {
    auto resolved = Resolve(path);
    return resolved && !resolved->readOnly && ::mkdir(resolved->host.c_str(), 0755) == 0;
}

bool HostFileSystem::RemoveDirectory(std::u16string_view path) {
    auto resolved = Resolve(path);
    return resolved && !resolved->readOnly && ::rmdir(resolved->host.c_str()) == 0;
}

std::optional<FindData> HostFileSystem::Attributes(std::u16string_view path) {
    auto resolved = Resolve(path);
    if (!resolved) {
        return std::nullopt;
    }
    struct stat st {};
    if (::lstat(resolved->host.c_str(), &st) != 0) {
        return std::nullopt;
    }
    std::size_t slash = resolved->host.rfind('/');
    // The name is in the host's spelling, not the caller's: asking for "\maps" may return "Maps".
    // Without a slash in the host path, npos + 1 wraps to 0 and the whole string is taken.
    return MakeFindData(resolved->host, Utf8ToUtf16(resolved->host.substr(slash + 1)));
}

// Wildcards count only in the last element: "\Maps\*.bmp" lists the folder "\Maps" with the
// pattern "*.bmp". A path ending in a backslash has an empty pattern and finds nothing.
std::vector<FindData> HostFileSystem::Find(std::u16string_view pathPattern) {
    std::size_t cut = pathPattern.rfind(u'\\');
    std::u16string_view folder =
        cut == std::u16string_view::npos ? u"" : pathPattern.substr(0, cut);
    std::u16string_view pattern =
        cut == std::u16string_view::npos ? pathPattern : pathPattern.substr(cut + 1);
    std::vector<FindData> found;
    if (pattern.empty()) {
        return found;
    }
    auto resolved = Resolve(folder);
    if (!resolved) {
        return found;
    }
    if (!IsWildcard(pattern)) {
        if (auto one = Attributes(pathPattern)) {
            found.push_back(*one);
        }
        return found;
    }
    DIR* dir = ::opendir(resolved->host.c_str());
    if (dir == nullptr) {
        return found;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        std::u16string name16 = Utf8ToUtf16(name);
        if (MatchesWildcard(name16, pattern)) {
            found.push_back(MakeFindData(resolved->host + "/" + name, std::move(name16)));
        }
    }
    ::closedir(dir);
    // readdir returns entries in no fixed order; sorting gives callers the same list each time.
    // The comparison is by UTF-16 unit, so "Z" comes before "a".
    std::sort(found.begin(), found.end(),
              [](const FindData& a, const FindData& b) { return a.name < b.name; });
    return found;
}

FileSystem& Fs() {
    if (g_installed != nullptr) {
        return *g_installed;
    }
    if (!g_default) {
        g_default = std::make_unique<HostFileSystem>(DefaultDeviceRoot());
    }
    return *g_default;
}

// The caller keeps ownership and must reset this before destroying fs; nullptr brings back the
// default file system.
void SetFileSystem(FileSystem* fs) {
    g_installed = fs;
}

// An empty variable counts as unset for the first two choices; without HOME the path starts at the
// current folder.
std::string DefaultDeviceRoot() {
    if (const char* env = std::getenv("KERBSENTRY_DEVICE_ROOT"); env != nullptr && *env != 0) {
        return env;
    }
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != 0) {
        return std::string(xdg) + "/kerbsentry/device";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : ".") + "/.local/share/kerbsentry/device";
}

// Takes the option out of argv so that later parsing does not see it: "app --device-root /tmp/d x"
// leaves "app x" and argc 2. If it is given twice, the last one wins; an empty value falls back to
// the default root.
std::string TakeDeviceRootArgument(int& argc, char** argv) {
    std::string root;
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // As the last argument, without a value, the option is not consumed and stays in argv.
        if (arg == "--device-root" && i + 1 < argc) {
            root = argv[++i];
        } else if (arg.starts_with("--device-root=")) {
            // 14 is the length of "--device-root=".
            root = std::string(arg.substr(14));
        } else {
            argv[out++] = argv[i];
        }
    }
    argc = out;
    argv[argc] = nullptr;
    return root.empty() ? DefaultDeviceRoot() : root;
}

HostFileSystem& ConfigureDeviceRoot(const std::string& hostRoot, const std::string& dataDir) {
    MakeHostDirectories(hostRoot);
    // Destroys the previous default file system, so references obtained earlier from Fs() or from
    // this function must no longer be used.
    g_default = std::make_unique<HostFileSystem>(hostRoot);
    std::string data = dataDir;
    if (const char* env = std::getenv("KERBSENTRY_DATA_DIR"); env != nullptr && *env != 0) {
        data = env;
    }
    if (!data.empty()) {
        // Mounted read-only, so Resolve marks paths below the program folder and the writing calls
        // refuse them.
        g_default->AddMount(kProgramFolder, data, true);
    }
    // An installed file system would otherwise still hide the new default from Fs().
    g_installed = nullptr;
    return *g_default;
}

// True for folders as well, since Attributes does not tell kinds apart.
bool FileExists(std::u16string_view path) {
    return Fs().Attributes(path).has_value();
}

bool ReadWholeFile(std::u16string_view path, std::string& out) {
    auto file = Fs().Open(path, OpenMode::kRead);
    if (!file) {
        return false;
    }
    // Cleared only once the file is open, so a failed open leaves out untouched; a read error
    // midway leaves the part read so far.
    out.clear();
    char chunk[16384];
    for (;;) {
        std::int64_t got = file->Read(chunk, sizeof chunk);
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        out.append(chunk, static_cast<std::size_t>(got));
    }
}

std::unique_ptr<File> CreateTemporaryFile(std::u16string_view target, std::u16string_view suffix,
                                          std::u16string& temporary) {
    // The process id keeps processes apart, the counter threads and earlier files of this
    // process; a name left by a process of the same id long ago is skipped.
    static std::atomic<unsigned> counter{0};
    const std::string pid = std::to_string(::getpid());
    // The name is built on the target's own path, for example "\a.txt.321-1.tmp", which keeps it
    // in the same folder for the later rename. Any failed open uses up an attempt, not just a name
    // already taken.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string unique = "." + pid + "-" + std::to_string(++counter);
        std::u16string candidate = std::u16string(target) + Utf8ToUtf16(unique);
        candidate += suffix;
        if (auto file = Fs().Open(candidate, OpenMode::kCreateNew)) {
            temporary = std::move(candidate);
            return file;
        }
    }
    temporary.clear();
    return nullptr;
}

bool WriteWholeFileAtomically(std::u16string_view path, std::string_view bytes) {
    std::u16string temp;
    {
        // The inner block closes the file before ReplaceFile flushes and renames it.
        auto file = CreateTemporaryFile(path, u".tmp", temp);
        if (!file) {
            return false;
        }
        // A short write counts as failure: the partial temporary file is closed and deleted, and
        // the target is not touched.
        if (file->Write(bytes.data(), bytes.size()) != static_cast<std::int64_t>(bytes.size())) {
            file.reset();
            Fs().Delete(temp);
            return false;
        }
    }
    if (!Fs().ReplaceFile(temp, path)) {
        Fs().Delete(temp);
        return false;
    }
    return true;
}

}  // namespace ks
