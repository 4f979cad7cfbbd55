#pragma once
// The small progress dialog in which a refresh or a synchronisation runs: a status line and a
// progress bar. The work blocks the event loop between its progress calls; each call puts the
// change on the screen before the work goes on, with taps held back until the work is over.

#include <functional>

#include "data/text_ids.h"
#include "platform/ui/device_dialog.h"
#include "sync/sync_work.h"

class QLabel;
class QProgressBar;

namespace ks {

inline constexpr int kProgressTemplate = 190;
inline constexpr int kProgressStatusControl = 1019;
inline constexpr int kProgressBarControl = 1070;
inline constexpr std::uint32_t kStartWorkMessage = 2026;

class SyncProgressDialog final : public DeviceDialog, public SyncProgress {
    Q_OBJECT
  public:
    using Work = std::function<int(SyncProgressDialog&)>;
    // captionText: 188 "Refreshing" or 187 "Synchronizing".
    SyncProgressDialog(QWidget* parent, int captionText, Work work);

    void SetRange(int low, int high) override;
    void SetPosition(int position) override;
    int Position() const override;
    void SetStatusText(std::u16string_view text) override;

    QLabel* Status() const { return status_; }
    QProgressBar* Bar() const { return bar_; }

  protected:
    void OnMessage(const PrivateMessageEvent& message) override;

  private:
    void WaitUntilOnScreen();

    Work work_;
    QLabel* status_;
    QProgressBar* bar_;
    int position_ = 0;
};

}  // namespace ks
