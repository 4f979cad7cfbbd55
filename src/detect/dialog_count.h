#pragma once
// The number of the program's own dialogs now open. Every dialog adds 1 when it is initialised
// and subtracts 1 when it is destroyed; while it is above 0 detection stands down and the hot
// key and the tray icon are ignored.

namespace ks {

int& OpenDialogCount();

// Counts one open dialog for its lifetime.
class OpenDialogScope {
  public:
    OpenDialogScope() { ++OpenDialogCount(); }
    ~OpenDialogScope() { --OpenDialogCount(); }
    OpenDialogScope(const OpenDialogScope&) = delete;
    OpenDialogScope& operator=(const OpenDialogScope&) = delete;
};

}  // namespace ks
