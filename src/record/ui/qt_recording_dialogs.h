#pragma once
// The recording's dialogs as the driver sees them, and the recording button's handler.

#include "data/settings.h"
#include "record/recording_dialogs.h"

namespace ks {

class QtRecordingDialogs final : public RecordingDialogs {
  public:
    explicit QtRecordingDialogs(const Settings& settings) : settings_(settings) {}
    void Beep() override;
    int ChoosePoiType() override;
    int ChooseSpeedLimit() override;
    int BrowseOverlays() override;
    int Confirm(const ConfirmParams& params) override;

  private:
    const Settings& settings_;
};

// One press of the recording button with the program's settings; traced.
void RecordPoiFromHotKey();

}  // namespace ks
