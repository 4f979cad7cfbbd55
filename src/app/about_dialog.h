#pragma once
// The About box: the program's name and version and how many POIs it watches.

#include "platform/ui/device_dialog.h"

namespace ks {

inline constexpr int kAboutTemplate = 103;
inline constexpr int kAboutBitmap = 135;
inline constexpr int kAboutVersionText = 1039;
inline constexpr int kAboutPoiCountText = 1032;

class AboutDialog final : public DeviceDialog {
    Q_OBJECT
  public:
    explicit AboutDialog(QWidget* parent);

  protected:
    void OnCommand(int id, int code) override;
};

}  // namespace ks
