/*
 * Builds and runs modal message boxes whose flags choose the buttons and the icon. AnswersOf turns
 * the flags into an ordered list of answers; the dialog's constructor makes one button per entry,
 * and Show checks the dialog's result against the same list. A click ends the dialog with its
 * answer as the result code, which exec hands back to Show. MakeMessageBox builds the same dialog
 * but leaves running it to the caller. Button words come from one shared hook, read while a box is
 * being built.
 */
#include "platform/ui/qt_message_boxes.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/ui/dialog_font.h"
#include "platform/ui/screen_scale.h"
#include "platform/ui/title_strip.h"

namespace ks {
namespace {

// Pixels on the 240 x 320 screen.
constexpr int kBoxButtonWidth = 50;
constexpr int kBoxButtonHeight = 22;
constexpr int kScreenMargin = 6;  // between the box and the screen's edges
constexpr int kInnerMargin = 6;
constexpr int kIconSize = 24;
constexpr int kBorder = 1;
const QColor kBorderColour(28, 58, 110);

// Null until a hook is installed. A change reaches only boxes built afterwards, since existing
// buttons keep their text.
MessageBoxButtonText g_buttonTexts = nullptr;

QString EnglishButtonText(int answer) {
    switch (answer) {
        case kIdCancel:
            return QStringLiteral("Cancel");
        case kIdYes:
            return QStringLiteral("Yes");
        case kIdNo:
            return QStringLiteral("No");
        default:
            return QStringLiteral("OK");
    }
}

// An empty string from the hook means it has no word for this answer, so the English one is used.
QString ButtonText(int answer) {
    if (g_buttonTexts != nullptr) {
        const std::u16string text = g_buttonTexts(answer);
        if (!text.empty()) {
            return QString::fromStdU16String(text);
        }
    }
    return EnglishButtonText(answer);
}

// The order is that of the buttons from left to right, and the first entry becomes the default
// button. Button flags not listed here give a lone OK, so the list is never empty and front() is
// valid.
std::vector<int> AnswersOf(unsigned flags) {
    switch (flags & kMbButtonMask) {
        case kMbOkCancel:
            return {kIdOk, kIdCancel};
        case kMbYesNo:
            return {kIdYes, kIdNo};
        default:
            return {kIdOk};
    }
}

// When none comes back true the returned pixmap is only a filler, so the caller must test none
// before using it.
QStyle::StandardPixmap IconOf(unsigned flags, bool& none) {
    none = false;
    switch (flags & kMbIconMask) {
        case kMbIconError:
            return QStyle::SP_MessageBoxCritical;
        case kMbIconQuestion:
            return QStyle::SP_MessageBoxQuestion;
        case kMbIconWarning:
            return QStyle::SP_MessageBoxWarning;
        case kMbIconInformation:
            return QStyle::SP_MessageBoxInformation;
        default:
            none = true;
            return QStyle::SP_MessageBoxInformation;
    }
}

class MessageBoxDialog final : public QDialog {
  public:
    MessageBoxDialog(QWidget* parent, const QString& text, const QString& caption, unsigned flags)
        : QDialog(parent) {
        setObjectName(QStringLiteral("message box"));
        setWindowTitle(caption);
        setFont(DialogFont());
        setWindowFlag(Qt::FramelessWindowHint, true);
        // Child labels inherit these colours, which keeps the text black on white under any system
        // theme; the title strip then sets its own.
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Qt::white);
        colours.setColor(QPalette::WindowText, Qt::black);
        setPalette(colours);
        setAutoFillBackground(true);

        const QScreen* screen = QGuiApplication::primaryScreen();
        QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, 240, 320);
        // The width of the screen the layouts are drawn for, at most the real one.
        const int width = std::min(area.width(), Px(kBaseScreenWidth)) - 2 * Px(kScreenMargin);

        // The margins are as wide as the border, so no child widget covers the lines that
        // paintEvent draws along the edges.
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(Px(kBorder), Px(kBorder), Px(kBorder), Px(kBorder));
        outer->setSpacing(0);
        outer->addWidget(MakeTitleStrip(this, caption));

        auto* body = new QHBoxLayout;
        body->setContentsMargins(Px(kInnerMargin), Px(kInnerMargin), Px(kInnerMargin),
                                 Px(kInnerMargin));
        body->setSpacing(Px(kInnerMargin));
        bool noIcon = false;
        const QStyle::StandardPixmap icon = IconOf(flags, noIcon);
        // What is left for the text inside border and margins. On a 240 pixel wide screen at scale
        // 1 the box is 228 wide and the text 228 - 2 - 12 = 214; an icon and its gap take 30 more,
        // leaving 184.
        int textWidth = width - 2 * Px(kBorder) - 2 * Px(kInnerMargin);
        if (!noIcon) {
            auto* picture = new QLabel(this);
            picture->setObjectName(QStringLiteral("icon"));
            picture->setPixmap(style()->standardIcon(icon).pixmap(Px(kIconSize), Px(kIconSize)));
            picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
            body->addWidget(picture, 0, Qt::AlignTop);
            textWidth -= Px(kIconSize) + Px(kInnerMargin);
        }
        auto* label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("text"));
        // Plain text shows characters such as < and & as they are; QLabel would otherwise guess
        // whether the text is markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFixedWidth(textWidth);
        body->addWidget(label, 1);
        outer->addLayout(body);

        auto* row = new QHBoxLayout;
        row->setContentsMargins(Px(kInnerMargin), 0, Px(kInnerMargin), Px(kInnerMargin));
        row->setSpacing(Px(kInnerMargin));
        row->addStretch(1);
        const std::vector<int> answers = AnswersOf(flags);
        for (int answer : answers) {
            auto* button = new QPushButton(ButtonText(answer), this);
            button->setObjectName(QString::number(answer));
            button->setMinimumSize(Px(kBoxButtonWidth), Px(kBoxButtonHeight));
            // Push buttons in a QDialog are auto-default, so the focused one would take over
            // Enter. With that off, Enter goes to the first answer's button.
            button->setAutoDefault(false);
            button->setDefault(answer == answers.front());
            // done is called directly because reject does nothing here. The answer is captured by
            // value, as the loop variable is gone by the time of a click.
            connect(button, &QPushButton::clicked, this, [this, answer] { done(answer); });
            row->addWidget(button);
        }
        outer->addLayout(row);

        setFixedWidth(width);
        adjustSize();
        // The height follows the wrapped text but stops at the real screen's height, so it must be
        // taken before area is cut down below.
        const QSize size(width, std::min(sizeHint().height(), area.height()));
        // On a larger screen the box is centred in the region the scaled base layout covers, at
        // the screen's top left. At 1920 x 1080 the factor is 3, the region 720 x 960 and the box
        // 684 wide, so it starts 18 pixels in.
        if (area.width() > Px(kBaseScreenWidth)) {
            area.setWidth(Px(kBaseScreenWidth));
        }
        if (area.height() > Px(kBaseScreenHeight)) {
            area.setHeight(Px(kBaseScreenHeight));
        }
        setGeometry(QRect(area.x() + (area.width() - size.width()) / 2,
                          area.y() + (area.height() - size.height()) / 2, size.width(),
                          size.height()));
    }

    // No Escape and no close box on the device: one of the buttons answers.
    void reject() override {}

  protected:
    // The border goes on after the base class has painted, as four filled bars lying wholly inside
    // the widget.
    void paintEvent(QPaintEvent* event) override {
        QDialog::paintEvent(event);
        QPainter painter(this);
        const int border = Px(kBorder);
        painter.fillRect(QRect(0, 0, this->width(), border), kBorderColour);
        painter.fillRect(QRect(0, height() - border, this->width(), border), kBorderColour);
        painter.fillRect(QRect(0, 0, border, height()), kBorderColour);
        painter.fillRect(QRect(this->width() - border, 0, border, height()), kBorderColour);
    }
};

}  // namespace

void SetMessageBoxButtonTexts(MessageBoxButtonText texts) {
    g_buttonTexts = texts;
}

// The caller owns the box. With a parent given, it must be destroyed before that parent, because
// Qt deletes a parent's children too.
std::unique_ptr<QDialog> MakeMessageBox(QWidget* parent, std::u16string_view text,
                                        std::u16string_view caption, unsigned flags) {
    return std::make_unique<MessageBoxDialog>(
        parent, QString::fromStdU16String(std::u16string(text)),
        QString::fromStdU16String(std::u16string(caption)), flags);
}

int QtMessageBoxes::Show(WindowHandle owner, std::u16string_view text, std::u16string_view caption,
                         unsigned flags) {
    // A handle that matches no widget of this process gives null, and the box then opens without a
    // parent.
    QWidget* parent = owner != 0 ? QWidget::find(static_cast<WId>(owner)) : nullptr;
    MessageBoxDialog box(parent, QString::fromStdU16String(std::u16string(text)),
                         QString::fromStdU16String(std::u16string(caption)), flags);
    const int answer = box.exec();
    // A box closed some other way answers as its first button would.
    for (int a : AnswersOf(flags)) {
        if (a == answer) {
            return answer;
        }
    }
    return FirstButton(flags);
}

}  // namespace ks
