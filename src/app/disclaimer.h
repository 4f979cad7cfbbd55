#pragma once
// The disclaimer that the driver must accept before the program runs for the first time.

#include "platform/ui/device_dialog.h"

class QCheckBox;

namespace ks {

inline constexpr int kDisclaimerTemplate = 136;
inline constexpr int kDisclaimerBitmap = 135;
inline constexpr int kAcceptCheckBox = 1029;

class Disclaimer final : public DeviceDialog {
    Q_OBJECT
  public:
    Disclaimer();

  protected:
    void OnCommand(int id, int code) override;

  private:
    QCheckBox* accept_ = nullptr;
};

// Runs the disclaimer modally without owner; its end code.
int RunDisclaimer();

}  // namespace ks
