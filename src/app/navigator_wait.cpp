#include "app/navigator_wait.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "data/language_module.h"
#include "data/settings.h"
#include "data/text_ids.h"
#include "navlink/nav_presence.h"
#include "platform/text.h"
#include "platform/ui/dialog_font.h"
#include "platform/ui/screen_scale.h"
#include "platform/ui/title_strip.h"
#include "ui/app_state.h"

namespace ks {
namespace {

constexpr int kCheckPeriodMs = 500;
constexpr int kMarginPixels = 8;
constexpr int kBorderPixels = 1;
const QColor kBorderColour(28, 58, 110);

}  // namespace

// Named by the window it waits for: another navigator than the device's has its own title.
QString NavigatorWaitText() {
    const std::u16string_view title = FieldView(AppSettings().NavigatorWindowTitle);
    const std::u16string_view name = title.empty() ? kNavigatorWindowTitle : title;
    const std::u16string format(LoadText(kTextWaitingForNavigator));
    return QString::fromStdU16String(FormatText(format, {name, name}));
}

NavigatorWait::NavigatorWait(std::function<bool()> present, std::function<void()> tapped)
    : present_(std::move(present)), tapped_(std::move(tapped)) {
    setObjectName(QStringLiteral("waiting for the navigator"));
    setWindowFlag(Qt::FramelessWindowHint, true);
    // Not the main window's title: a second start looks for that window by it.
    setWindowTitle(QStringLiteral("Kerbsentry: TomTom Navigator?"));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Px(kBorderPixels), Px(kBorderPixels), Px(kBorderPixels),
                               Px(kBorderPixels));
    layout->addWidget(MakeTitleStrip(this, QString::fromUtf16(LoadShortText(kTextProgramName))));
    auto* text = new QLabel(NavigatorWaitText(), this);
    text->setObjectName(QStringLiteral("text"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFont(DialogFont());
    text->setContentsMargins(Px(kMarginPixels), Px(kMarginPixels), Px(kMarginPixels),
                             Px(kMarginPixels));
    layout->addWidget(text);
    timer_.setInterval(kCheckPeriodMs);
    connect(&timer_, &QTimer::timeout, this, &NavigatorWait::Check);
}

void NavigatorWait::Begin() {
    if (present_ && present_()) {
        return;
    }
    // A box in the middle of the screen: the tray and whatever else shows stay reachable.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        const int width = std::min(area.width(), Px(kBaseScreenWidth)) - 2 * Px(kMarginPixels);
        setFixedWidth(width);
        // A wrapped label does not ask for its height by itself.
        if (auto* text = findChild<QLabel*>(QStringLiteral("text"))) {
            text->setFixedHeight(text->heightForWidth(width - 2 * Px(kBorderPixels)));
        }
        adjustSize();
        move(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height()) / 2);
    }
    show();
    raise();
    // The wait for the navigator that follows blocks: the screen must be drawn before it.
    repaint();
    QCoreApplication::processEvents();
    timer_.start();
}

void NavigatorWait::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(kBorderColour, Px(kBorderPixels)));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void NavigatorWait::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (tapped_) {
        tapped_();
    }
}

void NavigatorWait::Check() {
    if (present_ && present_()) {
        timer_.stop();
        hide();
    }
}

}  // namespace ks
