/*
 * Takes an exclusive, non-blocking flock on a file and keeps the descriptor in fd_ while the lock
 * is held; closing it gives the lock up.
 */
#include "app/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace ks {

InstanceLock::~InstanceLock() {
    Release();
}

InstanceLockResult InstanceLock::Take(const std::string& hostFile) {
    Release();
    const int fd = ::open(hostFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return InstanceLockResult::kUnavailable;
    }
    int locked;
    // A signal can interrupt the call before it has an answer, so EINTR means asking again.
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        // Read errno before close(), which may overwrite it.
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? InstanceLockResult::kHeldByOther : InstanceLockResult::kUnavailable;
    }
    fd_ = fd;
    return InstanceLockResult::kTaken;
}

void InstanceLock::Release() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::string InstanceLockFile(const std::string& deviceRoot) {
    std::string file = deviceRoot;
    if (!file.empty() && file.back() != '/') {
        file += '/';
    }
    return file + "kerbsentry.lock";
}

}  // namespace ks
