/*
 * Provides the base dialog: a client area sized in dialog units, an optional title strip with an
 * ok button above it, and numeric messages carried as Qt events. The constructor builds the client
 * area, and ShInitDialog may later add the strip or go full screen. LayOut and the resize branch
 * of event() both place the client area below the strip. Sent and posted messages meet in event(),
 * which passes them to OnMessage.
 */
#include "platform/ui/device_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "platform/ui/bold_font.h"
#include "platform/ui/dialog_font.h"
#include "platform/ui/screen_scale.h"
#include "platform/ui/system_colours.h"

namespace ks {
namespace {

constexpr int kStripHeightBase = 26;
const QColor kStripColour(0x1c, 0x3d, 0x6e);

QColor Q(ColourRef c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

}  // namespace

// Multiplies by the scale before dividing, so the fraction is not lost early: 2 units across give
// 2 pixels at scale 1 but 5 at scale 2.
QRect DialogUnitsToPixels(int x, int y, int width, int height) {
    const int scale = ScreenScale();
    auto across = [scale](int v) { return (v * 4 * scale) / 3; };
    auto down = [scale](int v) { return (v * 13 * scale) / 8; };
    return QRect(across(x), down(y), across(width), down(height));
}

PrivateMessageEvent::PrivateMessageEvent(std::uint32_t msg, std::uintptr_t w, std::intptr_t l)
    : QEvent(EventType()), message(msg), wParam(w), lParam(l) {}

QEvent::Type PrivateMessageEvent::EventType() {
    // Registered once, on first use; sender and receiver must see the same number for event() to
    // recognise the message.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void SendPrivateMessage(QObject* target, std::uint32_t message, std::uintptr_t wParam,
                        std::intptr_t lParam) {
    if (target == nullptr) {
        return;
    }
    // sendEvent returns after the target has handled the event and does not take ownership, so a
    // local object will do.
    PrivateMessageEvent event(message, wParam, lParam);
    QCoreApplication::sendEvent(target, &event);
}

void PostPrivateMessage(QObject* target, std::uint32_t message, std::uintptr_t wParam,
                        std::intptr_t lParam) {
    if (target == nullptr) {
        return;
    }
    // The event must live on the heap: Qt's queue takes ownership and deletes it after delivery,
    // which happens later from the event loop.
    QCoreApplication::postEvent(target, new PrivateMessageEvent(message, wParam, lParam));
}

// Fills itself with the window colour and then lets the dialog paint on top. The painter belongs
// to this widget, so PaintClient draws in coordinates that start below the title strip.
class DeviceDialog::ClientArea final : public QWidget {
  public:
    explicit ClientArea(DeviceDialog* owner) : QWidget(owner), owner_(owner) {
        setObjectName(QStringLiteral("client"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Q(SysColour(kColorWindow)));
        owner_->PaintClient(painter);
    }

  private:
    DeviceDialog* owner_;
};

DeviceDialog::DeviceDialog(QWidget* parent, int templateId, std::u16string_view caption,
                           int widthDlu, int heightDlu)
    : QDialog(parent), templateId_(templateId) {
    setObjectName(QString::number(templateId));
    setWindowTitle(QString::fromStdU16String(std::u16string(caption)));
    setFont(DialogFont());
    const QRect size = DialogUnitsToPixels(0, 0, widthDlu, heightDlu);
    clientSize_ = size.size();
    // Has to exist before LayOut, which sets its geometry.
    client_ = new ClientArea(this);
    LayOut();
}

DeviceDialog::~DeviceDialog() = default;

void DeviceDialog::ShInitDialog(unsigned flags) {
    // Stored first because LayOut reads the flags to decide whether the template size applies.
    shellFlags_ = flags;
    // The strip is made at most once; a repeated call keeps the existing one.
    if ((flags & kShidifDoneButton) != 0 && strip_ == nullptr) {
        strip_ = new QWidget(this);
        strip_->setObjectName(QStringLiteral("title strip"));
        strip_->setAutoFillBackground(true);
        QPalette palette = strip_->palette();
        palette.setColor(QPalette::Window, kStripColour);
        palette.setColor(QPalette::WindowText, Qt::white);
        strip_->setPalette(palette);
        auto* layout = new QHBoxLayout(strip_);
        layout->setContentsMargins(Px(4), 0, Px(2), 0);
        auto* title = new QLabel(windowTitle(), strip_);
        title->setFont(BoldFont());
        layout->addWidget(title, 1);
        done_ = new QPushButton(QStringLiteral("ok"), strip_);
        done_->setObjectName(QString::number(kIdOkCommand));
        done_->setFont(BoldFont());
        // Keeps Enter from pressing ok by default, and the focus policy below leaves the focus in
        // the current field when ok is tapped.
        done_->setAutoDefault(false);
        done_->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(done_);
        // The button only sends the ok command; it does not close the dialog itself.
        connect(done_, &QPushButton::clicked, this, [this] { SendCommand(kIdOkCommand, 0); });
    }
    if ((flags & (kShidifSizeDialogFullScreen | kShidifFullScreenNoMenuBar)) != 0) {
        setWindowFlag(Qt::FramelessWindowHint, true);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            setGeometry(screen->geometry());
        }
    }
    LayOut();
}

void DeviceDialog::LayOut() {
    const int top = strip_ != nullptr ? Px(kStripHeightBase) : 0;
    const bool fullScreen =
        (shellFlags_ & (kShidifSizeDialogFullScreen | kShidifFullScreenNoMenuBar)) != 0;
    // In full screen the geometry set by ShInitDialog stands. Otherwise the window grows by the
    // strip's height, so the client area keeps its template size.
    if (!fullScreen) {
        resize(clientSize_.width(), clientSize_.height() + top);
    }
    if (strip_ != nullptr) {
        strip_->setGeometry(0, 0, width(), Px(kStripHeightBase));
    }
    client_->setGeometry(0, top, width(), height() - top);
}

bool DeviceDialog::event(QEvent* event) {
    if (event->type() == PrivateMessageEvent::EventType()) {
        OnMessage(static_cast<const PrivateMessageEvent&>(*event));
        return true;
    }
    // A caption from the language module arrives after the strip was made.
    if (event->type() == QEvent::WindowTitleChange && strip_ != nullptr) {
        if (auto* title = strip_->findChild<QLabel*>()) {
            title->setText(windowTitle());
        }
    }
    if (event->type() == QEvent::Resize) {
        // The base class goes first, then the children follow the new size. LayOut is not used
        // here because it would set a window that is not full screen back to its template size.
        const bool handled = QDialog::event(event);
        if (strip_ != nullptr) {
            strip_->setGeometry(0, 0, width(), Px(kStripHeightBase));
        }
        const int top = strip_ != nullptr ? Px(kStripHeightBase) : 0;
        client_->setGeometry(0, top, width(), height() - top);
        return handled;
    }
    return QDialog::event(event);
}

void DeviceDialog::closeEvent(QCloseEvent* event) {
    // Refuses the close request, where QDialog's own handler would reject the dialog, so it stays
    // open.
    event->ignore();
}

}  // namespace ks
