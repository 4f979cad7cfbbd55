/*
 * Gives dialogs a device-style look in Qt: a frameless window with an optional title strip above a
 * client area that the dialog paints itself. The constructor sizes the client area from dialog
 * units and adds the strip when there is a caption. ShInitDialog may then add a Done button or go
 * full screen, and LayOut fits strip and client area to the result. Later show and resize events
 * pass through event(), which adjusts controls and position. Private messages travel as Qt events
 * of one registered type and end in OnMessage.
 */
#include "platform/ui/device_dialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <algorithm>

#include "platform/ui/bold_font.h"
#include "platform/ui/dialog_font.h"
#include "platform/ui/screen_scale.h"
#include "platform/ui/system_colours.h"
#include "platform/ui/title_strip.h"

namespace ks {
namespace {

constexpr int kStripHeightBase = kTitleStripHeightBase;
constexpr int kDoneButtonWidthBase = 30;

QColor Q(ColourRef c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

}  // namespace

// Multiplies before dividing so that little is lost, and drops the fraction: at scale 1, 50 units
// are 66 pixels across (200 / 3) and 81 down (650 / 8).
QRect DialogUnitsToPixels(int x, int y, int width, int height) {
    const int scale = ScreenScale();
    auto across = [scale](int v) { return (v * 4 * scale) / 3; };
    auto down = [scale](int v) { return (v * 13 * scale) / 8; };
    return QRect(across(x), down(y), across(width), down(height));
}

PrivateMessageEvent::PrivateMessageEvent(std::uint32_t msg, std::uintptr_t w, std::intptr_t l)
    : QEvent(EventType()), message(msg), wParam(w), lParam(l) {}

// The type is registered once, at the first call, and shared by all these events; event()
// recognises them by it.
QEvent::Type PrivateMessageEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// The target handles the message before this returns, so the event can live on the stack.
void SendPrivateMessage(QObject* target, std::uint32_t message, std::uintptr_t wParam,
                        std::intptr_t lParam) {
    if (target == nullptr) {
        return;
    }
    PrivateMessageEvent event(message, wParam, lParam);
    QCoreApplication::sendEvent(target, &event);
}

// Returns before the target has seen the message. Qt's queue owns the event and deletes it, hence
// the allocation; whatever the parameters refer to must stay valid until delivery.
void PostPrivateMessage(QObject* target, std::uint32_t message, std::uintptr_t wParam,
                        std::intptr_t lParam) {
    if (target == nullptr) {
        return;
    }
    QCoreApplication::postEvent(target, new PrivateMessageEvent(message, wParam, lParam));
}

// Fills itself with the window colour and then lets the owner draw over it with the same painter.
// The owner is also its Qt parent and deletes it.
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
    // The title is set before the strip is made, because MakeStrip takes its caption from the
    // window title.
    setWindowTitle(QString::fromStdU16String(std::u16string(caption)));
    setFont(DialogFont());
    const QRect size = DialogUnitsToPixels(0, 0, widthDlu, heightDlu);
    clientSize_ = size.size();
    // LayOut and the resize handling use client_ without a test, so it has to exist before either
    // runs.
    client_ = new ClientArea(this);
    // No window manager draws captions on the device screen: a dialog with one shows it in a
    // strip of its own.
    if (!caption.empty()) {
        MakeStrip();
    }
    // Its own strip takes the place of a window manager's frame.
    setWindowFlag(Qt::FramelessWindowHint, true);
    LayOut();
}

DeviceDialog::~DeviceDialog() = default;

void DeviceDialog::CountAsRecordingDialog() {
    // A repeated call keeps the first recording_ instead of replacing it.
    if (!recording_) {
        recording_.emplace();
    }
}

void DeviceDialog::ShInitDialog(unsigned flags) {
    shellFlags_ = flags;
    if ((flags & kShidifDoneButton) != 0) {
        MakeStrip();
        // A second call with the same flag finds the button in place and does not add another.
        if (done_ == nullptr) {
            done_ = new QPushButton(QStringLiteral("ok"), strip_);
            done_->setObjectName(QString::number(kIdOkCommand));
            done_->setFont(BoldFont());
            // Without this, Enter could press the button, as Qt makes push buttons in a dialog
            // auto-default. Refusing focus leaves it with the controls of the dialog.
            done_->setAutoDefault(false);
            done_->setFocusPolicy(Qt::NoFocus);
            // A finger's width and the strip's height.
            done_->setMinimumSize(Px(kDoneButtonWidthBase), Px(kStripHeightBase));
            strip_->layout()->addWidget(done_);
            connect(done_, &QPushButton::clicked, this, [this] { SendCommand(kIdOkCommand, 0); });
        }
    }
    if (IsFullScreen()) {
        setWindowFlag(Qt::FramelessWindowHint, true);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            setGeometry(screen->geometry());
        }
        // A full-screen dialog without a Done button draws its own screen.
        if (done_ == nullptr && strip_ != nullptr) {
            // The Done button is a child of the strip and would be deleted with it, so this is
            // done only while there is none. The pointer is cleared because LayOut and event()
            // test it.
            delete strip_;
            strip_ = nullptr;
        }
    }
    LayOut();
}

// The button is only hidden: done_ stays set, so a later ShInitDialog neither makes a new one nor
// removes the strip.
void DeviceDialog::HideDoneButton() {
    if (done_ != nullptr) {
        done_->hide();
    }
}

bool DeviceDialog::IsFullScreen() const {
    return (shellFlags_ & (kShidifSizeDialogFullScreen | kShidifFullScreenNoMenuBar)) != 0;
}

void DeviceDialog::MakeStrip() {
    if (strip_ == nullptr) {
        strip_ = MakeTitleStrip(this, windowTitle());
        // A child added to a window that is already visible stays hidden until it is shown
        // explicitly.
        strip_->show();
    }
}

void DeviceDialog::FitFingerControls() {
    // Templates size check boxes and radio buttons for the device's small marks; the marks a
    // finger can hit are taller, so the control grows about its middle to show them whole.
    for (QAbstractButton* button : client_->findChildren<QAbstractButton*>()) {
        if (qobject_cast<QCheckBox*>(button) == nullptr &&
            qobject_cast<QRadioButton*>(button) == nullptr) {
            continue;
        }
        const QRect place = button->geometry();
        const int needed = button->sizeHint().height();
        if (place.height() >= needed) {
            continue;
        }
        // A control 20 high at 40 that needs 32 moves up by 6 and covers 34 to 66, with its middle
        // still at 50. Near the upper edge it stops at 0 and grows downwards instead. Once tall
        // enough it is skipped, so showing the dialog again does not move it further.
        const int top = std::max(0, place.top() - (needed - place.height()) / 2);
        button->setGeometry(place.left(), top, place.width(), needed);
    }
}

void DeviceDialog::PlaceOnScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (IsFullScreen() || screen == nullptr) {
        return;
    }
    // Centred across; down, in the room below the title strip of the screen behind, so that
    // its caption stays readable.
    const QRect area = screen->geometry();
    // The room for the strip shrinks to what the dialog leaves free. On a 480 by 640 screen with a
    // strip of 40, a 400 by 300 dialog lands at 40, 190; one taller than the screen starts at its
    // upper edge.
    const int below = std::min(Px(kStripHeightBase), std::max(0, area.height() - height()));
    const int x = area.x() + std::max(0, (area.width() - width()) / 2);
    const int y = area.y() + below + std::max(0, (area.height() - below - height()) / 2);
    move(x, y);
}

void DeviceDialog::LayOut() {
    const int top = strip_ != nullptr ? Px(kStripHeightBase) : 0;
    // The strip's height is added to the window, so the client area keeps its template size. A
    // full-screen dialog keeps the screen's size, and there the strip takes its height from the
    // client area.
    if (!IsFullScreen()) {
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
        SetTitleStripCaption(strip_, windowTitle());
    }
    if (event->type() == QEvent::Show) {
        // Controls are fitted when the dialog is shown, since those added after the constructor
        // exist by then.
        FitFingerControls();
        PlaceOnScreen();
    }
    if (event->type() == QEvent::Resize) {
        // The base class handles the resize first; strip and client area then follow the new size,
        // whoever caused it.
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
    // A request to close is refused, so QWidget::close() returns false and the dialog stays open.
    event->ignore();
}

}  // namespace ks
