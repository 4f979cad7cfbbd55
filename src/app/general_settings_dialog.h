#pragma once
// General settings: how often the position is checked, the button that records a POI, and
// whether the warning information is shown.

#include "platform/ui/device_dialog.h"

class QCheckBox;
class QComboBox;

namespace ks {

inline constexpr int kGeneralSettingsTemplate = 122;
inline constexpr int kRecordingButtonCombo = 1004;
inline constexpr int kDetectionIntervalCombo = 1005;
inline constexpr int kShowWarningInfoCheckBox = 1098;

class GeneralSettingsDialog final : public DeviceDialog {
    Q_OBJECT
  public:
    explicit GeneralSettingsDialog(QWidget* parent);

  protected:
    void OnCommand(int id, int code) override;

  private:
    QComboBox* interval_;
    QComboBox* button_;
    QCheckBox* showInfo_;
};

}  // namespace ks
