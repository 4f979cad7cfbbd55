#pragma once
// The dialog that asks for the proxy's user name and password when the proxy demands them:
// nearly the screen's width, its fields and buttons at the screen's scale.

#include <QDialog>
#include <string>

class QLineEdit;

namespace ks {

// Control ids of the dialog's fields.
inline constexpr int kProxyUserField = 1;
inline constexpr int kProxyPasswordField = 2;

class ProxyAuthDialog final : public QDialog {
    Q_OBJECT
  public:
    ProxyAuthDialog(QWidget* parent, const std::u16string& user);
    std::u16string User() const;
    std::u16string Password() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLineEdit* user_;
    QLineEdit* password_;
};

// Makes the transport ask through ProxyAuthDialog, over the active modal dialog.
void InstallProxyAuthDialog();

}  // namespace ks
