#pragma once
// International settings: the language of the program's texts and the unit of speeds.

#include "platform/ui/device_dialog.h"

class QComboBox;

namespace ks {

inline constexpr int kInternationalSettingsTemplate = 145;
inline constexpr int kLanguageCombo = 1004;
inline constexpr int kSpeedUnitCombo = 1037;

class InternationalSettingsDialog final : public DeviceDialog {
    Q_OBJECT
  public:
    explicit InternationalSettingsDialog(QWidget* parent);

  protected:
    void OnCommand(int id, int code) override;

  private:
    QComboBox* language_;
    QComboBox* unit_;
};

}  // namespace ks
