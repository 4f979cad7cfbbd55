#pragma once
// "POI properties" of one recorded POI: its position, moved in steps of 1/100000 degree by two
// up-down controls, and its overlay, chosen in the overlay tree. Works on EditedEntry().

#include <QLineEdit>
#include <QPushButton>

#include "platform/ui/device_dialog.h"
#include "record/ui/up_down_control.h"

namespace ks {

struct Settings;

inline constexpr int kPoiPropertiesTemplate = 118;
inline constexpr int kOverlayField = 1009;
inline constexpr int kLongitudeField = 1015;
inline constexpr int kLatitudeField = 1017;
inline constexpr int kLongitudeUpDown = 1021;
inline constexpr int kLatitudeUpDown = 1022;
inline constexpr int kChooseOverlayButton = 1068;
// Each way from where the POI was: 0.1 degree.
inline constexpr int kMaxPositionSteps = 10000;

class PoiPropertiesDialog : public DeviceDialog {
    Q_OBJECT
  public:
    PoiPropertiesDialog(QWidget* parent, Settings& settings);

    QPushButton* OkButton() const { return ok_; }

  protected:
    void OnCommand(int id, int code) override;

  private:
    void ShowPosition();
    void ShowOverlay();

    Settings& settings_;
    QLineEdit* longitude_;
    QLineEdit* latitude_;
    QLineEdit* overlay_;
    UpDownControl* longitudeSteps_;
    UpDownControl* latitudeSteps_;
    QPushButton* ok_;
};

// Runs the dialog with the texts of the language module; 1 for Ok, 0 for Cancel.
int RunPoiPropertiesDialog(QWidget* parent, Settings& settings);

}  // namespace ks
