#pragma once
// Driver aids: four settings that go beyond the device's warning rules (holding a warning
// through a short gap, ignoring impossible fixes, warning by a camera's direction, warning
// while a recording dialog is open). Each at 0, as stored by default, keeps the rules exactly.

#include "platform/ui/device_dialog.h"

class QCheckBox;
class QComboBox;

namespace ks {

inline constexpr int kDriverAidsTemplate = 230;
inline constexpr int kWarningHoldCombo = 1099;
inline constexpr int kFixFilterCheckBox = 1100;
inline constexpr int kDirectionalWarningsCheckBox = 1101;
inline constexpr int kWarnDuringDialogsCheckBox = 1102;

class DriverAidsSettingsDialog final : public DeviceDialog {
    Q_OBJECT
  public:
    explicit DriverAidsSettingsDialog(QWidget* parent);

  protected:
    void OnCommand(int id, int code) override;

  private:
    QComboBox* hold_;
    QCheckBox* fixFilter_;
    QCheckBox* directional_;
    QCheckBox* duringDialogs_;
};

}  // namespace ks
