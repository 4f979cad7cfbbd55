#pragma once
// The number of the program's own dialogs now open. Every dialog (a DeviceDialog) adds 1 when it
// is made and subtracts 1 when it is destroyed, so that none can forget to; while it is above 0
// detection stands down and the hot key and the tray icon are ignored. The dialogs of recording
// a POI count themselves a second time, apart (DeviceDialog::CountAsRecordingDialog), so that
// detection can go on behind them when the driver wants it to.

namespace ks {

int& OpenDialogCount();
// Those of the open dialogs that belong to recording a POI.
int& OpenRecordingDialogCount();
// Dialogs are open and every one of them belongs to recording a POI.
[[nodiscard]] bool OnlyRecordingDialogsOpen();

// Adds 1 to Count() for its lifetime.
template <int& (*Count)()>
class CountScope {
  public:
    CountScope() { ++Count(); }
    ~CountScope() { --Count(); }
    CountScope(const CountScope&) = delete;
    CountScope& operator=(const CountScope&) = delete;
};

// Counts one open dialog for its lifetime: what a DeviceDialog holds, and what stands in for a
// dialog where none is made (tests).
using OpenDialogScope = CountScope<OpenDialogCount>;

// Counts one open dialog of recording a POI for its lifetime, where no dialog is made.
class RecordingDialogScope {
  private:
    OpenDialogScope counted_;
    CountScope<OpenRecordingDialogCount> recording_;
};

}  // namespace ks
