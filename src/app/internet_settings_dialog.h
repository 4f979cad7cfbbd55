#pragma once
// Internet settings: how the program reaches the web service, and the proxy it goes through.

#include "platform/ui/device_dialog.h"

class QLineEdit;
class QRadioButton;

namespace ks {

inline constexpr int kInternetSettingsTemplate = 197;
inline constexpr int kLikeBrowserRadio = 1072;
inline constexpr int kDirectRadio = 1073;
inline constexpr int kProxyRadio = 1074;
inline constexpr int kProxyServerEdit = 1075;
inline constexpr int kProxyPortEdit = 1076;
inline constexpr int kProxyUsernameEdit = 1077;
inline constexpr int kProxyPasswordEdit = 1078;
inline constexpr int kProxyDomainEdit = 1079;
inline constexpr int kFirstProxyLabel = 1080;  // 1080 to 1084, beside the five fields

class InternetSettingsDialog final : public DeviceDialog {
    Q_OBJECT
  public:
    explicit InternetSettingsDialog(QWidget* parent);

  protected:
    void OnCommand(int id, int code) override;

  private:
    void EnableProxyFields(bool enable);

    QRadioButton* radios_[3];
    QLineEdit* fields_[5];
};

}  // namespace ks
