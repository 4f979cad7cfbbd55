#pragma once
// One running copy per device. The window lookup alone leaves a gap: the main window is made
// only after the start menu, so two copies started at one moment both find none. A lock on a
// file beside the registry closes it; the copy that holds it runs. An advisory lock, which the
// system drops with the process, so a copy that was killed leaves nothing to clean up.

#include <string>

namespace ks {

enum class InstanceLockResult {
    kTaken,
    kHeldByOther,
    kUnavailable,  // no lock file could be opened (a full or read-only root): not an answer
};

class InstanceLock {
  public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // hostFile is a host path; the file is made owner-only when missing. A lock already held
    // by this object is given up first.
    InstanceLockResult Take(const std::string& hostFile);
    void Release();
    bool Held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// The lock file of a device root (a host path).
std::string InstanceLockFile(const std::string& deviceRoot);

}  // namespace ks
