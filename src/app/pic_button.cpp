/*
 * Paints a button from a data record and turns pointer events into a click signal. SetPicButton
 * finds the widget by its control id, fills a PicButtonData and attaches it; until then the widget
 * paints only its background and passes presses on to QWidget. Press, move and release share the
 * record's pressed and inside flags, and paintEvent reads the same flags to choose the face
 * colour. Create makes widgets only between RegisterPicButtonClass and UnregisterPicButtonClass.
 */
#include "app/pic_button.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <new>

#include "app/app_resources.h"
#include "platform/ui/bold_font.h"

namespace ks {
namespace {

// Limits only what is measured and drawn, in UTF-16 units; Text() still gives the whole text.
constexpr std::size_t kMaxButtonText = 254;
constexpr int kTopLineGap = 3;

bool g_classRegistered = false;

QColor ToQColor(ColourRef c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

// Kind and picture must agree. An icon asked for from a file has a size but no picture, so it
// counts as no image here while its size still enters the layout.
bool HasImage(const PicButtonData& d) {
    return (d.imageKind == kPicBitmap && !d.bitmap.isNull()) ||
           (d.imageKind == kPicIcon && !d.icon.isNull());
}

}  // namespace

// The object name is the control id in decimal, and SetPicButton searches the dialog for exactly
// that name.
PicButton::PicButton(QWidget* parent, int controlId) : QWidget(parent), controlId_(controlId) {
    setObjectName(QString::number(controlId));
    setFocusPolicy(Qt::NoFocus);  // no keyboard handling, no focus display
}

PicButton* PicButton::Create(QWidget* parent, int controlId, const QRect& geometry) {
    if (!g_classRegistered) {
        return nullptr;
    }
    auto* button = new PicButton(parent, controlId);
    button->setGeometry(geometry);
    button->show();
    return button;
}

void PicButton::SetText(std::u16string_view text) {
    text_.assign(text);
    update();
}

void PicButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The class background brush.
    p.fillRect(rect(), ToQColor(SysColour(kColorWindow)));
    if (!data_) {
        return;
    }
    const PicButtonData& d = *data_;
    int left = 0;
    int top = 0;
    const int right = width();
    const int bottom = height();

    // The line takes row 0 and the face then starts at row 3. It ends at right - 1 because
    // drawLine includes its end point.
    if (d.topLine == 1) {
        p.setPen(ToQColor(SysColour(kColorWindowFrame)));
        p.drawLine(left, top, right - 1, top);
        top += kTopLineGap;
    }

    // Dragging off a held button shows its own colour again without ending the press; dragging
    // back restores the pressed face.
    const ColourRef face = (d.pressed != 0 && d.inside != 0) ? kPressedFace : d.colour;
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(face));
    // The corner value is a diameter and Qt wants radii: corner 10 gives radius 5.
    if (d.corner > 0) {
        p.drawRoundedRect(QRectF(left, top, right - left, bottom - top), d.corner / 2.0,
                          d.corner / 2.0);
    } else {
        p.drawRect(QRect(left, top, right - left, bottom - top));
    }

    // Inner rectangle, right and bottom exclusive.
    const int il = left + 1;
    const int it = top + 1;
    const int ir = right - 1;
    const int ib = bottom - 1;

    const QString text =
        QString::fromStdU16String(text_.substr(0, std::min(text_.size(), kMaxButtonText)));
    const QFont& font = BoldFont();
    int tw = 0;
    int th = 0;
    constexpr int kTextFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    if (!text.isEmpty()) {
        QFontMetrics metrics(font);
        // The huge height lets wrapped text take as many lines as it needs, and the width is kept
        // at 1 or more for very narrow buttons.
        const QRect measured =
            metrics.boundingRect(QRect(0, 0, std::max(1, ir - il), 1 << 20), kTextFlags, text);
        tw = measured.width();
        th = measured.height();
    }
    const bool hasImage = HasImage(d);
    const int iw = d.imageWidth;
    const int ih = d.imageHeight;

    int imageDx = 0;
    int imageDy = 0;
    int textDx = 0;
    int textDy = 0;
    int blockLeft = il;
    int blockHeight = 0;
    // Beside each other, the lower of the two is centred against the higher: text 20 high next to
    // an image 32 high moves down by 6.
    if (d.layout == kPicLayoutBeside) {
        blockHeight = std::max(th, ih);
        if (th > ih) {
            imageDy = (th - ih) / 2;
        } else {
            textDy = (ih - th) / 2;
        }
    } else {
        // Stacked, the narrower part is centred within the wider one. On a button 100 wide, il is
        // 1 and ir is 99; with text 60 and image 32 wide, imageDx is 14 and the centred block
        // starts at 1 + (99 - 60 - 1) / 2 = 20, so the image is drawn at 34.
        const int blockWidth = std::max(tw, iw);
        if (tw > iw) {
            imageDx = (tw - iw) / 2;
        } else {
            textDx = (iw - tw) / 2;
        }
        // The gap counts only when both parts exist, otherwise a lone picture would sit too high.
        blockHeight = th + ih + ((hasImage && !text.isEmpty()) ? kTextSpacing : 0);
        if (d.layout == kPicLayoutCentre) {
            blockLeft = il + (ir - blockWidth - il) / 2;
        } else if (d.layout == kPicLayoutRight) {
            blockLeft = ir - blockWidth;
        }
    }

    int textLeft = blockLeft;
    int textTop = it;
    // Only a block with a picture is centred vertically; text alone starts at the top inner edge.
    if (hasImage) {
        const int blockTop = it + (ib - blockHeight - it) / 2;
        const QPoint at(blockLeft + imageDx, blockTop + imageDy);
        if (d.imageKind == kPicBitmap) {
            p.drawImage(at, d.bitmap);
        } else {
            p.drawPixmap(at, d.icon);
        }
        if (d.layout == kPicLayoutBeside) {
            textLeft = blockLeft + iw + kTextSpacing;
            textTop = blockTop;
        } else {
            textTop = blockTop + ih + kTextSpacing;
        }
    }

    if (!text.isEmpty()) {
        QColor colour;
        // Chosen by the button's own colour, not by the face being painted, so the text keeps its
        // colour while pressed.
        if (!isEnabled()) {
            colour = ToQColor(SysColour(kColorGrayText));
        } else if (d.colour == SysColour(kColorWindow)) {
            colour = ToQColor(SysColour(kColorWindowText));
        } else {
            colour = ToQColor(SysColour(kColorWindow));
        }
        p.setFont(font);
        p.setPen(colour);
        p.setBackground(ToQColor(face));
        const int x = textLeft + textDx;
        const int y = textTop + textDy;
        p.drawText(QRect(x, y, tw, std::max(0, ib - y)), kTextFlags, text);
    }
}

bool PicButton::ContainsPoint(const QPoint& point) const {
    // The device hands the position over as unsigned 16-bit values: left of or above the
    // button is far outside, not inside.
    const auto x = static_cast<std::uint16_t>(point.x());
    const auto y = static_cast<std::uint16_t>(point.y());
    // The far edges count as inside: on a button 100 wide x 100 passes, while x -1 wraps to 65535
    // and fails.
    return x <= width() && y <= height();
}

void PicButton::mousePressEvent(QMouseEvent* event) {
    if (!data_ || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Qt grabs the pointer for the pressed widget until release: the stylus capture.
    data_->pressed = 1;
    data_->inside = 1;
    repaint();
}

void PicButton::mouseMoveEvent(QMouseEvent* event) {
    if (!data_ || data_->pressed == 0) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const int inside = ContainsPoint(event->position().toPoint()) ? 1 : 0;
    // Repaints only when the pointer crosses the edge, not on every move.
    if (inside != data_->inside) {
        data_->inside = inside;
        repaint();
    }
}

void PicButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!data_ || data_->pressed == 0 || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The button is shown raised before the signal goes out, so a slow handler does not leave it
    // looking pressed. The click depends on the inside flag left by the last press or move.
    data_->pressed = 0;
    repaint();
    if (data_->inside == 1) {
        emit Clicked(controlId_);
    }
}

int SetPicButton(QWidget* dialog, int controlId, const PicImage& image, int imageKind, int fromFile,
                 const char16_t* text, int layout, int corner, ColourRef colour, int topLine) {
    if (dialog == nullptr) {
        return 0;
    }
    auto* button = dialog->findChild<PicButton*>(QString::number(controlId));
    if (button == nullptr) {
        return 0;
    }
    std::unique_ptr<PicButtonData> data;
    if (button->Data() == nullptr) {
        // Made only on the first set-up; a later call refills the record the button already owns.
        // A failed allocation leaves null, and the function then returns 0 with the text already
        // changed.
        data.reset(new (std::nothrow) PicButtonData);
    }
    button->SetText(text != nullptr ? std::u16string_view(text) : std::u16string_view());
    PicButtonData* d = data ? data.get() : button->Data();
    if (d == nullptr) {
        return 0;
    }
    // Setting up again drops a press in progress, and clearing both pictures keeps an old one from
    // outliving a change of kind.
    d->pressed = 0;
    d->inside = 0;
    d->colour = colour;
    d->corner = corner;
    d->imageKind = imageKind;
    d->layout = layout;
    d->topLine = topLine;
    d->bitmap = QImage();
    d->icon = QPixmap();
    d->imageWidth = 0;
    d->imageHeight = 0;

    if (imageKind == kPicBitmap) {
        d->bitmap = fromFile == 1 ? LoadBitmapFile(image.file) : LoadBitmapResource(image.resource);
        if (!d->bitmap.isNull()) {
            d->imageWidth = d->bitmap.width();
            d->imageHeight = d->bitmap.height();
        }
    } else if (imageKind == kPicIcon) {
        if (fromFile == 1) {
            // Icons are never read from files: the place is kept, the picture stays empty.
            d->imageWidth = kIconPixels;
            d->imageHeight = kIconPixels;
        } else {
            d->icon = LoadIconResource(image.resource);
            if (!d->icon.isNull()) {
                d->imageWidth = kIconPixels;
                d->imageHeight = kIconPixels;
            }
        }
    }

    // Attached only once it is filled, so the button never holds a half-made new record.
    if (data) {
        button->AttachData(std::move(data));
    }
    button->repaint();
    return 1;
}

// Returns 1 only when the state changes: a second registration in a row gives 0, as does
// unregistering twice.
int RegisterPicButtonClass() {
    if (g_classRegistered) {
        return 0;
    }
    g_classRegistered = true;
    return 1;
}

int UnregisterPicButtonClass() {
    if (!g_classRegistered) {
        return 0;
    }
    g_classRegistered = false;
    return 1;
}

bool IsPicButtonClassRegistered() {
    return g_classRegistered;
}

}  // namespace ks
