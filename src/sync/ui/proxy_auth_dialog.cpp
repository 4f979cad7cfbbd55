/*
 * Asks for the proxy's user name and password in a small modal form and hands them to the HTTP
 * client. InstallProxyAuthDialog registers a callback with the client; each call builds a fresh
 * dialog, prefilled with the user name passed in, and reads the two fields back after OK.
 */
#include "sync/ui/proxy_auth_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

#include "platform/ui/dialog_runner.h"
#include "sync/http_client.h"

namespace ks {

ProxyAuthDialog::ProxyAuthDialog(QWidget* parent, const std::u16string& user) : QDialog(parent) {
    setObjectName(QStringLiteral("ProxyAuthentication"));
    setWindowTitle(tr("Proxy authentication"));
    auto* form = new QFormLayout(this);
    user_ = new QLineEdit(QString::fromStdU16String(user), this);
    user_->setObjectName(QString::number(kProxyUserField));
    password_ = new QLineEdit(this);
    password_->setObjectName(QString::number(kProxyPasswordField));
    password_->setEchoMode(QLineEdit::Password);
    form->addRow(tr("User name"), user_);
    form->addRow(tr("Password"), password_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

std::u16string ProxyAuthDialog::User() const {
    return user_->text().toStdU16String();
}
std::u16string ProxyAuthDialog::Password() const {
    return password_->text().toStdU16String();
}

void InstallProxyAuthDialog() {
    SetProxyAuthPrompt([](WindowHandle, std::u16string& user, std::u16string& password) {
        // With no modal dialog active, activeModalWidget() gives null and the prompt opens without
        // a parent.
        ProxyAuthDialog dialog(QApplication::activeModalWidget(), user);
        // On Cancel both strings keep what the caller passed in, and false says that there are no
        // new credentials.
        if (RunModalDialog(dialog) != QDialog::Accepted)
            return false;
        user = dialog.User();
        password = dialog.Password();
        return true;
    });
}

}  // namespace ks
