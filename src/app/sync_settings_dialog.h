#pragma once
// Synchronization settings: the Spotbank account, stored only once the service has accepted
// it with Validate.

#include <functional>
#include <string_view>

#include "platform/ui/device_dialog.h"

class QLineEdit;

namespace ks {

struct Settings;

inline constexpr int kSyncSettingsTemplate = 176;
inline constexpr int kEMailAddressEdit = 1061;
inline constexpr int kSecurityCodeEdit = 1063;
inline constexpr int kValidateButton = 1064;

// What Validate asks of the web service. The program puts the real session and protocol in
// place; tests put a fake.
struct AccountService {
    // Non-zero when a session could be opened with the internet settings.
    std::function<int(const Settings&)> openSession;
    std::function<void()> closeSession;
    // 0 or 1 (with an information text) when the account was accepted, else a failure code.
    std::function<int(QWidget* owner, std::u16string_view eMailAddress,
                      std::u16string_view securityCode, std::u16string_view version, int language)>
        logOn;
    std::function<int()> logOff;
    // The message box for a result of the service.
    std::function<void(QWidget* owner, int result, std::u16string_view caption)> showMessage;
};

AccountService& CurrentAccountService();

class SyncSettingsDialog final : public DeviceDialog {
    Q_OBJECT
  public:
    explicit SyncSettingsDialog(QWidget* parent);

  protected:
    void OnCommand(int id, int code) override;

  private:
    void Validate();

    QLineEdit* eMail_;
    QLineEdit* code_;
};

}  // namespace ks
