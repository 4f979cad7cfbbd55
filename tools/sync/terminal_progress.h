#pragma once
// The progress dialog's status line and bar on a terminal: each status on its own line of
// standard error, and, when standard error is a terminal, a bar redrawn in place below it.

#include <cstdio>
#include <string>

#include "sync/sync_work.h"

namespace ks {

class TerminalProgress final : public SyncProgress {
  public:
    explicit TerminalProgress(std::FILE* out, bool drawBar);
    ~TerminalProgress() override;

    void SetRange(int low, int high) override;
    void SetPosition(int position) override;
    int Position() const override { return position_; }
    void SetStatusText(std::u16string_view text) override;
    // Ends the bar's line, so that what follows starts on a line of its own.
    void EndBar();

  private:
    void ClearBar();
    void DrawBar();

    std::FILE* out_;
    bool drawBar_;
    bool barShown_ = false;
    int low_ = 0, high_ = 100, position_ = 0;
    std::u16string status_;
};

}  // namespace ks
