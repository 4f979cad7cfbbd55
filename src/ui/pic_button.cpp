/*
 * Fits, lays out, paints and tracks the picture button. SetPicButton finds a button by id, loads
 * its picture and fills the PicButtonData record that layout, painting and mouse handling read;
 * without a record only the background is drawn. A paint works out the text space, fits the label
 * to it, measures the result and then places the block, each step needing the one before. Press
 * and move keep their state in the same record, and the release decides from it whether Clicked is
 * sent.
 */
#include "ui/pic_button.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <new>

#include "platform/ui/bold_font.h"
#include "platform/ui/screen_scale.h"
#include "ui/app_resources.h"

namespace ks {
namespace {

constexpr std::size_t kMaxButtonText = 254;
// In units of the 240 x 320 screen; the layout multiplies it by the scale.
constexpr int kTopLineGap = 3;
// Sizes on the 240 x 320 screen: down to the first a label is still read at a glance, so a word
// is broken rather than made smaller; below the second nothing is made smaller at all.
constexpr int kGlanceTextPixels = 10;
constexpr int kSmallestTextPixels = 7;
constexpr int kTextFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

// Checked by Create alone: buttons that already exist go on working after the class is
// unregistered.
bool g_classRegistered = false;

QColor ToQColor(ColourRef c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

// True only when a picture of the stated kind has loaded. A record can hold a picture size and
// still have no image.
bool HasImage(const PicButtonData& d) {
    return (d.imageKind == kPicBitmap && !d.bitmap.isNull()) ||
           (d.imageKind == kPicIcon && !d.icon.isNull());
}

// The text word-wrapped to width: a word longer than the width makes it wider.
QRect MeasureText(const QFont& font, const QString& text, int width) {
    // The huge height leaves the wrapped text free to grow downwards, so the result tells the
    // height it really needs. The width is at least 1 because a large picture can leave no space
    // at all.
    return QFontMetrics(font).boundingRect(QRect(0, 0, std::max(1, width), 1 << 20), kTextFlags,
                                           text);
}

}  // namespace

PicButton::PicButton(QWidget* parent, int controlId) : QWidget(parent), controlId_(controlId) {
    // SetPicButton and the language texts find the button by this name.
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

QRect PicTextSpace(const PicButtonLayoutInput& in) {
    const int rim = in.scale;
    const int top = in.topLine ? kTopLineGap * in.scale : 0;
    // QRect takes its second point as inclusive, hence the - 1. A 100 x 60 button at scale 1
    // without a top line gives 98 x 58 from (1, 1); a 32-pixel picture beside the text then leaves
    // 98 - 36 = 62 in width.
    const QRect inner(QPoint(rim, top + rim),
                      QPoint(in.button.width() - rim - 1, in.button.height() - rim - 1));
    if (!in.hasImage) {
        return inner;
    }
    const int gap = kTextSpacing * in.scale;
    if (in.layout == kPicLayoutBeside) {
        return inner.adjusted(in.image.width() + gap, 0, 0, 0);
    }
    return inner.adjusted(0, in.image.height() + gap, 0, 0);
}

namespace {

// Picture and text as one block: its left edge and height, and how far each part is moved
// inside it to centre it on the other.
struct PicBlock {
    int left = 0;
    int height = 0;
    QPoint image;  // offset of the picture
    QPoint text;   // offset of the text
};

// il and ir are the inner rectangle's left and (exclusive) right edges.
PicBlock ArrangeBlock(const PicButtonLayoutInput& in, int il, int ir) {
    const int gap = kTextSpacing * in.scale;
    const bool hasText = !in.text.isEmpty();
    const int tw = hasText ? in.text.width() : 0;
    const int th = hasText ? in.text.height() : 0;
    const int iw = in.image.width();
    const int ih = in.image.height();
    PicBlock block;
    block.left = il;
    // Beside each other, the block stays at the left edge and the lower part is centred on the
    // higher: text 40 high and a picture 32 high move the picture down by 4.
    if (in.layout == kPicLayoutBeside) {
        block.height = std::max(th, ih);
        if (th > ih) {
            block.image.setY((th - ih) / 2);
        } else {
            block.text.setY((ih - th) / 2);
        }
        return block;
    }
    // One above the other, the narrower part is centred on the wider. With a picture 32 wide, text
    // 50 wide, il 1 and ir 99, the picture moves right by 9 and a centred block starts at 1 + (99
    // - 50 - 1) / 2 = 25.
    const int blockWidth = std::max(tw, iw);
    if (tw > iw) {
        block.image.setX((tw - iw) / 2);
    } else {
        block.text.setX((iw - tw) / 2);
    }
    // The gap counts only between two parts; a picture or a text alone is centred without it.
    block.height = th + ih + ((in.hasImage && hasText) ? gap : 0);
    if (in.layout == kPicLayoutCentre) {
        block.left = il + (ir - blockWidth - il) / 2;
    } else if (in.layout == kPicLayoutRight) {
        block.left = ir - blockWidth;
    }
    return block;
}

}  // namespace

// Works in the same rim, top line and gap as PicTextSpace. The two must change together, or labels
// would be fitted to a space other than the one they are drawn in.
PicButtonGeometry PicButtonLayout(const PicButtonLayoutInput& in, int corner) {
    PicButtonGeometry g;
    int top = 0;
    if (in.topLine) {
        g.line = QRect(0, 0, in.button.width(), in.scale);
        top = kTopLineGap * in.scale;
    }
    g.face = QRect(0, top, in.button.width(), in.button.height() - top);
    g.corner = corner * in.scale;
    const int rim = in.scale;
    // Right and bottom exclusive, as the arithmetic below has them.
    const int il = rim;
    const int it = top + rim;
    const int ir = in.button.width() - rim;
    const int ib = in.button.height() - rim;
    g.inner = QRect(QPoint(il, it), QPoint(ir - 1, ib - 1));

    const PicBlock block = ArrangeBlock(in, il, ir);
    // Without a picture the text starts at the inner top and is not centred in the height; only
    // the block's own text offset moves it.
    int textLeft = block.left;
    int textTop = it;
    if (in.hasImage) {
        const int gap = kTextSpacing * in.scale;
        // With it 1, ib 59, a picture 32 high, a gap of 4 and text 16 high, the block is 52 high
        // and starts at 1 + (59 - 52 - 1) / 2 = 4; text below the picture then starts at 40.
        const int blockTop = it + (ib - block.height - it) / 2;
        g.imageAt = QPoint(block.left, blockTop) + block.image;
        if (in.layout == kPicLayoutBeside) {
            textLeft = block.left + in.image.width() + gap;
            textTop = blockTop;
        } else {
            textTop = blockTop + in.image.height() + gap;
        }
    }
    const int x = textLeft + block.text.x();
    const int y = textTop + block.text.y();
    const int tw = in.text.isEmpty() ? 0 : in.text.width();
    // The height is what remains down to the inner bottom, not what the text needs, and is 0 when
    // the text would start below it.
    g.text = QRect(x, y, tw, std::max(0, ib - y));
    return g;
}

namespace {

// The width has to be checked as well as the height, since word wrap leaves a single long word
// sticking out.
bool Fits(const QFont& font, const QString& text, const QRect& space) {
    const QRect measured = MeasureText(font, text, space.width());
    return measured.width() <= space.width() && measured.height() <= space.height();
}

// Words wider than width broken into pieces that fit, each but the last ending in a hyphen.
QString BreakLongWords(const QString& text, const QFont& font, int width) {
    const QFontMetrics metrics(font);
    const QString hyphen = QStringLiteral("-");
    QString out;
    QString word;
    // Cuts the longest piece that fits together with its hyphen, until the rest fits. If five
    // equally wide characters fit, "Navigation" becomes "Navi-", "gati-" and "on". Each piece
    // takes at least one character, so the loop ends even when the width is too small for that.
    auto flush = [&] {
        while (metrics.horizontalAdvance(word) > width && word.size() > 1) {
            qsizetype n = word.size() - 1;
            while (n > 1 && metrics.horizontalAdvance(word.left(n) + hyphen) > width) {
                --n;
            }
            out += word.left(n) + hyphen + QLatin1Char('\n');
            word = word.mid(n);
        }
        out += word;
        word.clear();
    };
    for (const QChar c : text) {
        if (c.isSpace()) {
            flush();
            // Spaces and line breaks are kept as they were, so short words still wrap in the usual
            // way.
            out += c;
        } else {
            word += c;
        }
    }
    // The last word has no space after it to trigger this.
    flush();
    return out;
}

// pixelSize() is -1 for a font set in points; the font's height then serves as the starting size.
int PixelsOf(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
}

}  // namespace

FittedLabel FitButtonLabel(const QString& text, const QRect& space, const QFont& font) {
    if (text.isEmpty() || space.width() <= 0) {
        return {font, text};
    }
    const int largest = PixelsOf(font);
    // Capping both bounds at the font's own size means that a small font is never enlarged and
    // that each loop below runs at least once.
    const int glance = std::min(largest, Px(kGlanceTextPixels));
    const int smallest = std::min(largest, Px(kSmallestTextPixels));
    QFont sized = font;
    // Whole words first. With a font of 16 and bounds of 10 and 7, this tries 16 down to 10.
    for (int pixels = largest; pixels >= glance; --pixels) {
        sized.setPixelSize(pixels);
        if (Fits(sized, text, space)) {
            return {sized, text};
        }
    }
    // Starts again from the largest size, as a broken word may fit where the whole one did not: in
    // the same example, 16 down to 7. Text without long words comes through unbroken and simply
    // gets smaller.
    for (int pixels = largest; pixels >= smallest; --pixels) {
        sized.setPixelSize(pixels);
        const QString broken = BreakLongWords(text, sized, space.width());
        if (Fits(sized, broken, space)) {
            return {sized, broken};
        }
    }
    // Nothing fits: the smallest size, as much of it seen as the button holds.
    return {sized, BreakLongWords(text, sized, space.width())};
}

// Cuts only what is shown; Text() still returns the full string.
QString PicButton::DisplayText() const {
    return QString::fromStdU16String(text_.substr(0, std::min(text_.size(), kMaxButtonText)));
}

PicButtonLayoutInput PicButton::LayoutInput(const QSize& text) const {
    PicButtonLayoutInput in;
    in.button = size();
    in.scale = ScreenScale();
    // Before SetPicButton has run, the defaults of the input hold: no picture and no top line.
    if (data_) {
        in.layout = data_->layout;
        in.topLine = data_->topLine == kWithTopLine;
        in.hasImage = HasImage(*data_);
        in.image = QSize(data_->imageWidth, data_->imageHeight);
    }
    in.text = text;
    return in;
}

QRect PicButton::TextSpace() const {
    // The text size can be left empty because PicTextSpace does not read it. It could not be known
    // yet, as the label is fitted to this very space.
    return PicTextSpace(LayoutInput(QSize()));
}

FittedLabel PicButton::Label() const {
    return FitButtonLabel(DisplayText(), TextSpace(), BoldFont());
}

QSize PicButton::LabelSize(const FittedLabel& label) const {
    if (label.text.isEmpty()) {
        return {0, 0};
    }
    // Must be the width the label was fitted to, or the lines would wrap differently from the
    // fitted ones.
    return MeasureText(label.font, label.text, TextSpace().width()).size();
}

QSize PicButton::TextSize() const {
    return LabelSize(Label());
}

PicButtonGeometry PicButton::GeometryFor(const FittedLabel& label) const {
    return PicButtonLayout(LayoutInput(LabelSize(label)), data_ ? data_->corner : 0);
}

PicButtonGeometry PicButton::Geometry() const {
    return GeometryFor(Label());
}

void PicButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The class background brush.
    p.fillRect(rect(), ToQColor(SysColour(kColorWindow)));
    if (!data_) {
        return;
    }
    const PicButtonData& d = *data_;
    // Fitted once and used for both the geometry and the drawing; calling Geometry() here would
    // repeat the whole search for a size.
    const FittedLabel label = Label();
    const PicButtonGeometry g = GeometryFor(label);

    if (!g.line.isEmpty()) {
        p.fillRect(g.line, ToQColor(SysColour(kColorWindowFrame)));
    }
    // The pressed colour goes away while the stylus is dragged off the button and returns when it
    // comes back.
    const ColourRef face = (d.pressed != 0 && d.inside != 0) ? kPressedFace : d.colour;
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(face));
    if (g.corner > 0) {
        // The corner is the rounding's full ellipse; Qt wants its radii.
        p.drawRoundedRect(QRectF(g.face), g.corner / 2.0, g.corner / 2.0);
    } else {
        p.drawRect(g.face);
    }

    if (HasImage(d)) {
        if (d.imageKind == kPicBitmap) {
            p.drawImage(g.imageAt, d.bitmap);
        } else {
            p.drawPixmap(g.imageAt, d.icon);
        }
    }
    if (!label.text.isEmpty()) {
        p.setFont(label.font);
        // Chosen from the normal colour, not the face just drawn, so the label keeps its colour
        // during a press.
        p.setPen(ToQColor(PicButtonTextColour(d.colour, isEnabled())));
        p.setBackground(ToQColor(face));
        p.drawText(g.text, kTextFlags, label.text);
    }
}

ColourRef PicButtonTextColour(ColourRef face, bool enabled) {
    if (!enabled) {
        return SysColour(kColorGrayText);
    }
    // Perceived brightness, 0 to 255 000.
    const int light = 299 * RedOf(face) + 587 * GreenOf(face) + 114 * BlueOf(face);
    // The weights add up to 1000, so the limit is a brightness of 186 out of 255. kBottomBarColour
    // (206, 207, 255) gives 212173 and gets the window text colour; (132, 130, 255) would give
    // 144848 and get the window colour.
    return light >= 186000 ? SysColour(kColorWindowText) : SysColour(kColorWindow);
}

bool PicButton::ContainsPoint(const QPoint& point) const {
    // The device hands the position over as unsigned 16-bit values: left of or above the
    // button is far outside, not inside.
    const auto x = static_cast<std::uint16_t>(point.x());
    const auto y = static_cast<std::uint16_t>(point.y());
    // A coordinate of -1 has become 65535 by now and fails the comparison.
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
    // Repaints only when the stylus crosses the edge, not on each move.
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
    // Cleared and repainted before the signal, because a slot may run a modal dialog and the face
    // would stay pressed behind it. Nothing touches the button after the emit, so a slot may also
    // delete it.
    data_->pressed = 0;
    repaint();
    // This is the state from the last press or move; the position of the release itself is not
    // tested.
    if (data_->inside == 1) {
        emit Clicked(controlId_);
    }
}

// Can be called again for the same button: the existing record is then refilled in place. A new
// one is made only for a button that has none, and is attached once it is complete.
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
        // Gives null instead of throwing when memory runs out; d is then null too and the call
        // returns 0, with the text already set.
        data.reset(new (std::nothrow) PicButtonData);
    }
    button->SetText(text != nullptr ? std::u16string_view(text) : std::u16string_view());
    PicButtonData* d = data ? data.get() : button->Data();
    if (d == nullptr) {
        return 0;
    }
    // A press in progress is dropped: its release will find pressed at 0 and send no click.
    d->pressed = 0;
    d->inside = 0;
    d->colour = colour;
    d->corner = corner;
    d->imageKind = imageKind;
    d->layout = layout;
    d->topLine = topLine;
    // The old picture and its size go first, so a failed load or another kind of image leaves none
    // of them behind.
    d->bitmap = QImage();
    d->icon = QPixmap();
    d->imageWidth = 0;
    d->imageHeight = 0;

    if (imageKind == kPicBitmap) {
        d->bitmap = fromFile == kPicFromFile ? LoadBitmapFile(image.file)
                                             : LoadBitmapResource(image.resource);
        if (!d->bitmap.isNull()) {
            d->imageWidth = d->bitmap.width();
            d->imageHeight = d->bitmap.height();
        }
    } else if (imageKind == kPicIcon) {
        if (fromFile == kPicFromFile) {
            // Icons are never read from files: the place is kept, the picture stays empty.
            d->imageWidth = Px(kIconPixels);
            d->imageHeight = Px(kIconPixels);
        } else {
            d->icon = LoadIconResource(image.resource);
            // Unlike the icon from a file above, a resource that fails to load keeps no place.
            if (!d->icon.isNull()) {
                d->imageWidth = Px(kIconPixels);
                d->imageHeight = Px(kIconPixels);
            }
        }
    }

    // Only a new record is handed over; an existing one already belongs to the button.
    if (data) {
        button->AttachData(std::move(data));
    }
    button->repaint();
    return 1;
}

// Returns 1 only when the state changes. Calls are not counted: after two registrations, one
// unregistration closes the class.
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
