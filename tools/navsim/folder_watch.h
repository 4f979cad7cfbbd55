#pragma once
// Wakes navsim when something arrives in the exchange folder (inotify). Without a watch the
// folder is simply looked at more often.

#include <optional>
#include <string>

namespace ks::navsim {

class FolderWatch {
  public:
    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Watches folder (none: stops watching); false when it cannot be watched.
    bool Watch(const std::optional<std::string>& folder);
    bool Active() const { return watch_ >= 0; }
    // The descriptor to wait on while Active().
    int Fd() const { return fd_; }
    // Reads every pending event; true when the watched folder itself went away.
    bool DrainFolderGone();

  private:
    int fd_ = -1;
    int watch_ = -1;
};

}  // namespace ks::navsim
