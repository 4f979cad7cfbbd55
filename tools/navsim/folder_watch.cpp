/*
 * Wraps one inotify descriptor and at most one folder watch, which Watch replaces and
 * DrainFolderGone empties. Without a descriptor or folder the watch stays -1 and Active() is
 * false.
 */
#include "folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace ks::navsim {

FolderWatch::FolderWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool FolderWatch::Watch(const std::optional<std::string>& folder) {
    if (watch_ >= 0) {
        inotify_rm_watch(fd_, watch_);
    }
    watch_ = fd_ >= 0 && folder ? inotify_add_watch(fd_, folder->c_str(),
                                                    IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO |
                                                        IN_DELETE_SELF | IN_MOVE_SELF)
                                : -1;
    return watch_ >= 0;
}

bool FolderWatch::DrainFolderGone() {
    alignas(inotify_event) char buffer[4096];
    ssize_t got;
    bool gone = false;
    // The descriptor does not block, so read fails once the queue is empty and ends the loop.
    while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) {
        for (char* p = buffer; p < buffer + got;) {
            auto* ev = reinterpret_cast<inotify_event*>(p);
            if ((ev->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
                gone = true;
            }
            // Events vary in length: the name follows the header and len counts its padding.
            p += sizeof(inotify_event) + ev->len;
        }
    }
    return gone;
}

}  // namespace ks::navsim
