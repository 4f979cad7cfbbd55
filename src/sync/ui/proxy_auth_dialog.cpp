/*
 * Asks for a proxy's user name and password and hands them back to the HTTP client.
 * InstallProxyAuthDialog registers a callback; when it is called, it builds the dialog around the
 * user name it was given, runs it modally and copies both fields back if OK closed it. The field
 * labels and the title are borrowed from the Internet settings page through PageText. Sizes are
 * written for the base screen and pass through Px to reach the real one.
 */
#include "sync/ui/proxy_auth_dialog.h"

#include <QApplication>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "data/language_module.h"
#include "data/string_table.h"
#include "data/text_ids.h"
#include "platform/ui/dialog_font.h"
#include "platform/ui/dialog_runner.h"
#include "platform/ui/screen_scale.h"
#include "platform/ui/title_strip.h"
#include "sync/http_client.h"

namespace ks {
namespace {

// The Internet settings page names the same fields; its texts come in the driver's language.
constexpr int kInternetSettingsTemplate = 197;
constexpr int kProxyServerLabel = 1080;
constexpr int kUserNameLabel = 1082;
constexpr int kPasswordLabel = 1083;

// Pixels of the base screen.
constexpr int kScreenMargin = 6;
constexpr int kInnerMargin = 6;
constexpr int kFieldHeight = 20;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 22;
constexpr int kBorder = 1;
const QColor kBorderColour(28, 58, 110);

// Tries the language module first and falls back to the English template when the module lacks the
// dialog or this item. If neither has the text the result is an empty string, so callers need no
// null check.
QString PageText(int item) {
    DialogTexts dialog;
    if (FindLanguageDialog(kInternetSettingsTemplate, dialog)) {
        if (const char16_t* text = DialogText(dialog, item)) {
            return QString::fromUtf16(text);
        }
    }
    const char16_t* english = EnglishDialogText(kInternetSettingsTemplate, item);
    return english != nullptr ? QString::fromUtf16(english) : QString();
}

// Push buttons in a QDialog are auto-default unless told otherwise, and one with the focus would
// then take Enter for itself. With that off, Enter stays with the button made default, which is
// OK.
QPushButton* MakeButton(QWidget* parent, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setMinimumSize(Px(kButtonWidth), Px(kButtonHeight));
    button->setAutoDefault(false);
    return button;
}

}  // namespace

ProxyAuthDialog::ProxyAuthDialog(QWidget* parent, const std::u16string& user) : QDialog(parent) {
    setObjectName(QStringLiteral("ProxyAuthentication"));
    // Must come before the title strip is made, because the strip gets its text from
    // windowTitle().
    setWindowTitle(PageText(kProxyServerLabel));
    setFont(DialogFont());
    // No window manager frames it on the device screen: a strip, a border, and sizes for a
    // finger at the screen's scale.
    setWindowFlag(Qt::FramelessWindowHint, true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Px(kBorder), Px(kBorder), Px(kBorder), Px(kBorder));
    outer->setSpacing(0);
    outer->addWidget(MakeTitleStrip(this, windowTitle()));
    auto* form = new QFormLayout;
    form->setContentsMargins(Px(kInnerMargin), Px(kInnerMargin), Px(kInnerMargin),
                             Px(kInnerMargin));
    form->setSpacing(Px(kInnerMargin));
    user_ = new QLineEdit(QString::fromStdU16String(user), this);
    user_->setObjectName(QString::number(kProxyUserField));
    user_->setMinimumHeight(Px(kFieldHeight));
    password_ = new QLineEdit(this);
    password_->setObjectName(QString::number(kProxyPasswordField));
    password_->setEchoMode(QLineEdit::Password);
    password_->setMinimumHeight(Px(kFieldHeight));
    form->addRow(PageText(kUserNameLabel), user_);
    form->addRow(PageText(kPasswordLabel), password_);
    outer->addLayout(form);

    auto* row = new QHBoxLayout;
    // No top margin: the form above already ends with one, and a second would double the gap.
    row->setContentsMargins(Px(kInnerMargin), 0, Px(kInnerMargin), Px(kInnerMargin));
    row->setSpacing(Px(kInnerMargin));
    row->addStretch(1);
    QPushButton* ok = MakeButton(this, QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    QPushButton* cancel = MakeButton(this, QString::fromUtf16(LoadText(kTextCancel)));
    cancel->setObjectName(QStringLiteral("cancel"));
    // Without a stored text the button would be blank, so the English word stands in.
    if (cancel->text().isEmpty()) {
        cancel->setText(QStringLiteral("Cancel"));
    }
    row->addWidget(ok);
    row->addWidget(cancel);
    outer->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen to ask, the base size is assumed. At scale 1 that gives a width of 240 - 2 *
    // 6 = 228 and a left edge at (240 - 228) / 2 = 6.
    const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, 240, 320);
    const int width = area.width() - 2 * Px(kScreenMargin);
    // The width is fixed first so that adjustSize() finds the height for that width, and move()
    // needs this final height to centre the dialog.
    setFixedWidth(width);
    adjustSize();
    move(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height()) / 2);
}

void ProxyAuthDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(kBorderColour, Px(kBorder)));
    painter.setBrush(Qt::NoBrush);
    // Qt draws a one-pixel outline one pixel beyond the rectangle's width and height, so the
    // rectangle is shrunk by one; otherwise the right and bottom lines would fall outside the
    // widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

std::u16string ProxyAuthDialog::User() const {
    return user_->text().toStdU16String();
}
std::u16string ProxyAuthDialog::Password() const {
    return password_->text().toStdU16String();
}

void InstallProxyAuthDialog() {
    SetProxyAuthPrompt([](WindowHandle, std::u16string& user, std::u16string& password) {
        // The user name is input as well as output: the value passed in fills the first field.
        // With no modal dialog open the parent is null.
        ProxyAuthDialog dialog(QApplication::activeModalWidget(), user);
        // Cancelling leaves both of the caller's strings as they were.
        if (RunModalDialog(dialog) != QDialog::Accepted)
            return false;
        user = dialog.User();
        password = dialog.Password();
        return true;
    });
}

}  // namespace ks
