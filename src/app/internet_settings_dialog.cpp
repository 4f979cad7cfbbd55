/*
 * Shows the connection type as three radio buttons and the proxy data as five edit fields, all
 * loaded from the shared settings. A click on a radio button goes through SendCommand to
 * OnCommand, which enables or disables the proxy fields. OK copies the controls back into the
 * settings, saves them and closes the dialog. The field table, FieldOf, CharsOf and the label ids
 * all share one index order.
 */
#include "app/internet_settings_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "data/string_table.h"
#include "data/ui/overlay_settings_controls.h"
#include "platform/text.h"
#include "ui/app_state.h"

namespace ks {
namespace {

constexpr int kWidthDlu = 180;
constexpr int kHeightDlu = 190;
constexpr unsigned kShellFlags =
    kShidifDoneButton | kShidifSizeDialogFullScreen;  // input panel may stay up
constexpr int kFieldCount = 5;
// OnCommand reads radios_[1] as direct and radios_[2] as proxy, so this order matters. It also
// tests the ids as a range, which needs them to stay contiguous.
constexpr int kRadioIds[3] = {kLikeBrowserRadio, kDirectRadio, kProxyRadio};

struct ProxyField {
    int edit;
    int maxChars;
    bool masked;
};
// Each limit is one below the size of its array, which leaves room for the terminating null. A new
// or moved row needs the same change in FieldOf, CharsOf and the labels.
constexpr ProxyField kFields[kFieldCount] = {
    {kProxyServerEdit, kProxyFieldChars - 1, false},
    {kProxyPortEdit, kProxyPortChars - 1, false},
    {kProxyUsernameEdit, kProxyFieldChars - 1, false},
    {kProxyPasswordEdit, kProxyFieldChars - 1, true},
    {kProxyDomainEdit, kProxyFieldChars - 1, false},
};

// Indexes follow kFields; anything outside 0 to 3 yields the domain.
char16_t* FieldOf(Settings& s, int index) {
    switch (index) {
        case 0:
            return s.ProxyServer;
        case 1:
            return s.ProxyPort;
        case 2:
            return s.ProxyUsername;
        case 3:
            return s.ProxyPassword;
        default:
            return s.ProxyDomain;
    }
}

std::size_t CharsOf(int index) {
    return index == 1 ? kProxyPortChars : kProxyFieldChars;
}

void CopyInternetSettings(const Settings& from, Settings& to) {
    to.InternetConnection = from.InternetConnection;
    CopyCut(to.ProxyServer, FieldView(from.ProxyServer));
    CopyCut(to.ProxyPort, FieldView(from.ProxyPort));
    CopyCut(to.ProxyUsername, FieldView(from.ProxyUsername));
    CopyCut(to.ProxyPassword, FieldView(from.ProxyPassword));
    CopyCut(to.ProxyDomain, FieldView(from.ProxyDomain));
}

}  // namespace

InternetSettingsDialog::InternetSettingsDialog(QWidget* parent)
    : DeviceDialog(parent, kInternetSettingsTemplate,
                   TemplateCaption(kInternetSettingsTemplate, u"Internet settings"), kWidthDlu,
                   kHeightDlu) {
    ShInitDialog(kShellFlags);
    QWidget* client = Client();
    MakeLabel(client, dialog_item::kConnectionLabel, 4, 6, 172, 12);
    for (int i = 0; i < 3; ++i) {
        radios_[i] = MakeRadio(client, kRadioIds[i], 8, 20 + i * 14, 168, 12);
        // A copy per button for the lambda to capture, since i changes with the loop.
        const int id = kRadioIds[i];
        connect(radios_[i], &QRadioButton::clicked, this, [this, id] { SendCommand(id); });
    }
    Settings& settings = AppSettings();
    for (int i = 0; i < kFieldCount; ++i) {
        const int y = 66 + i * 16;
        MakeLabel(client, kFirstProxyLabel + i, 4, y, 74, 12);
        fields_[i] = MakeEdit(client, kFields[i].edit, 80, y,
                              kFields[i].edit == kProxyPortEdit ? 40 : 96, kFields[i].maxChars);
        if (kFields[i].masked) {
            fields_[i]->setEchoMode(QLineEdit::Password);
        }
        // FieldOf returns a bare pointer that no longer carries the array size, so the capacity is
        // passed separately.
        fields_[i]->setText(QString::fromStdU16String(
            std::u16string(FieldOf(settings, i), FieldLength(FieldOf(settings, i), CharsOf(i)))));
    }
    // A stored value that is neither direct nor proxy is shown as the browser choice.
    const int checked = settings.InternetConnection == kConnectionDirect  ? kDirectRadio
                        : settings.InternetConnection == kConnectionProxy ? kProxyRadio
                                                                          : kLikeBrowserRadio;
    findChild<QRadioButton*>(QString::number(checked))->setChecked(true);
    // setChecked() does not emit clicked, so the command is sent by hand to give the proxy fields
    // their first enabled state.
    SendCommand(checked);
}

void InternetSettingsDialog::EnableProxyFields(bool enable) {
    for (int i = 0; i < kFieldCount; ++i) {
        fields_[i]->setEnabled(enable);
        if (auto* label = Client()->findChild<QLabel*>(QString::number(kFirstProxyLabel + i))) {
            label->setEnabled(enable);
        }
    }
}

void InternetSettingsDialog::OnCommand(int id, int code) {
    if (id >= kLikeBrowserRadio && id <= kProxyRadio) {
        if (code == 0) {
            EnableProxyFields(id == kProxyRadio);
        }
        return;
    }
    if (id != kIdOkCommand) {
        return;
    }
    Settings& settings = AppSettings();
    settings.InternetConnection = kConnectionPreconfigured;
    if (radios_[1]->isChecked()) {
        settings.InternetConnection = kConnectionDirect;
    }
    if (radios_[2]->isChecked()) {
        settings.InternetConnection = kConnectionProxy;
    }
    // The texts are stored whichever radio button is checked, so proxy data survives a change to
    // another connection type.
    for (int i = 0; i < kFieldCount; ++i) {
        CopyCut(FieldOf(settings, i), CharsOf(i), fields_[i]->text().toStdU16String());
    }
    SaveShownSettings(&CopyInternetSettings);
    EndDialog(kIdOkCommand);
}

}  // namespace ks
