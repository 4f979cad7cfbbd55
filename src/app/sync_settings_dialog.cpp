/*
 * Builds the account dialog and checks the typed account against the web service before keeping
 * it. The fields start from the settings record; a click on the button passes as a command through
 * OnCommand to Validate. Validate opens a session, logs on and off, and only then writes the
 * account to the store, then to the record. Failing earlier leaves both as they were and the
 * dialog open.
 */
#include "app/sync_settings_dialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "data/language_module.h"
#include "data/store_failures.h"
#include "data/string_table.h"
#include "data/text_ids.h"
#include "data/ui/overlay_settings_controls.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/window_system.h"
#include "ui/app_state.h"

namespace ks {
namespace {

constexpr int kWidthDlu = 180;
constexpr int kHeightDlu = 120;
constexpr unsigned kShellFlags =
    kShidifDoneButton | kShidifSizeDialogFullScreen;  // input panel may stay up
constexpr int kServiceInformation = 1;

// The service reads at most this much of an address typed into the field.
constexpr int kEMailAddressRead = 255;

void Box(QWidget* owner, int text, unsigned flags) {
    const std::u16string body(LoadText(text));
    ShowMessageBox(static_cast<WindowHandle>(owner->winId()), body,
                   LoadShortText(kTextSynchronization), flags);
}

}  // namespace

// The one instance is made on the first call, with its functions empty until someone assigns them,
// which is why Validate tests each before calling it.
AccountService& CurrentAccountService() {
    static AccountService service;
    return service;
}

SyncSettingsDialog::SyncSettingsDialog(QWidget* parent)
    : DeviceDialog(parent, kSyncSettingsTemplate,
                   TemplateCaption(kSyncSettingsTemplate, u"Synchronization settings"), kWidthDlu,
                   kHeightDlu) {
    ShInitDialog(kShellFlags);
    QWidget* client = Client();
    MakeLabel(client, dialog_item::kEMailLabel, 4, 8, 172, 12);
    eMail_ = MakeEdit(client, kEMailAddressEdit, 4, 22, 172, kEMailAddressMaxEntered);
    MakeLabel(client, dialog_item::kSecurityCodeLabel, 4, 42, 172, 12);
    code_ = MakeEdit(client, kSecurityCodeEdit, 4, 56, 100, kSecurityCodeMaxEntered);
    code_->setEchoMode(QLineEdit::Password);  // a secret, like the proxy password
    QPushButton* validate = MakeButton(client, kValidateButton, 4, 78, 70, 16);
    connect(validate, &QPushButton::clicked, this, [this] { SendCommand(kValidateButton); });

    const Settings& settings = AppSettings();
    eMail_->setText(QString::fromStdU16String(std::u16string(FieldView(settings.EMailAddress))));
    code_->setText(QString::fromStdU16String(std::u16string(FieldView(settings.SecurityCode))));
}

void SyncSettingsDialog::OnCommand(int id, int code) {
    if (id == kIdOkCommand) {
        EndDialog(kIdOkCommand);  // what was typed is kept only by Validate
    } else if (id == kValidateButton && code == 0) {
        Validate();
    }
}

void SyncSettingsDialog::Validate() {
    AccountService& service = CurrentAccountService();
    Settings& settings = AppSettings();
    // An unset openSession counts as a failure to connect. No session is open yet, so this return
    // needs no close.
    if (!service.openSession || service.openSession(settings) == 0) {
        Box(this, kTextCannotConnect, kMbOk | kMbIconError);
        return;
    }
    // From here on every way out must call close, or the session stays open.
    auto close = [&service] {
        if (service.closeSession) {
            service.closeSession();
        }
    };
    // The same cut strings go to logOn, SaveCredentials and the settings record, so the account
    // kept is the one that was checked.
    const std::u16string eMail = eMail_->text().left(kEMailAddressRead).toStdU16String();
    const std::u16string securityCode =
        code_->text().left(kSecurityCodeMaxEntered).toStdU16String();
    if (eMail.empty() || securityCode.empty()) {
        Box(this, kTextEnterCredentials, kMbOk | kMbIconWarning);
        close();
        return;
    }
    WindowSystem& windows = CurrentWindowSystem();
    const CursorShape before = windows.SetCursor(CursorShape::kWait);
    // Without a logOn the result is -3, which is neither 0 nor 1, so the failure branch below is
    // taken and nothing is stored.
    const int result = service.logOn ? service.logOn(this, eMail, securityCode, SharedVersionText(),
                                                     settings.Language)
                                     : -3;
    if (result != 0 && result != kServiceInformation) {
        windows.SetCursor(before);
        if (service.showMessage) {
            service.showMessage(this, result, LoadShortText(kTextSynchronization));
        }
        close();
        return;
    }
    if (service.logOff) {
        service.logOff();
    }
    windows.SetCursor(before);
    // Result 1 is still a success: its text is shown and the account goes on to be stored, just as
    // with 0.
    if (result == kServiceInformation && service.showMessage) {
        service.showMessage(this, result, LoadShortText(kTextSynchronization));
    }
    // Accepted but not kept (a full device) is not validated: the stored account stays.
    if (SaveCredentials(eMail.c_str(), securityCode.c_str()) != kRegOk) {
        Box(this, kTextNotStored, kMbOk | kMbIconError);
        close();
        return;
    }
    // The record changes only after the store has, so a failed save leaves the running program
    // with the old account.
    CopyCut(settings.EMailAddress, eMail);
    CopyCut(settings.SecurityCode, securityCode);
    Box(this, kTextValidated, kMbOk);
    SendCommand(kIdOkCommand);
    // Uses only the service, nothing of the dialog, so it may follow the OK command.
    close();
}

}  // namespace ks
