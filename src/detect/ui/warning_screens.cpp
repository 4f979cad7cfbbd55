/*
 * Paints the three warning windows and hands the focus back when one of them receives it.
 * WarningScreen::paintEvent draws the background and frame, then gives the subclass a painter
 * moved and clipped to the client area. The subclasses pass their stored data to the free Paint
 * functions, which need only a painter and sizes. Font, band and notch sizes go through Px, while
 * type images arrive already scaled from the cache.
 */
#include "detect/ui/warning_screens.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

#include "data/language_module.h"
#include "data/text_ids.h"
#include "detect/section_monitor.h"  // kKmhToMph
#include "platform/text.h"
#include "platform/ui/screen_scale.h"
#include "platform/window_system.h"

namespace ks {
namespace {

constexpr int kFontPixels = 14;
constexpr int kNotchInset = 5;  // the arrow's notch lies this much nearer the centre
constexpr double kBarbAngle = 150.0;
constexpr double kDegreesToRadians = 3.141592653589793 * (1.0 / 180.0);
const QColor kArrowFill(255, 0, 0);
const QColor kInk(0, 0, 0);

// Truncation toward zero, kept inside int for values no drive produces.
int TruncateToInt(double v) {
    // NaN would pass through the clamp below, and converting it or an out-of-range double to int
    // is undefined. Infinities give 0 too, not a bound.
    if (!std::isfinite(v)) {
        return 0;
    }
    v = std::clamp(v, static_cast<double>(std::numeric_limits<int>::min()),
                   static_cast<double>(std::numeric_limits<int>::max()));
    return static_cast<int>(v);
}

// Angles run clockwise from straight up, and y is subtracted because screen rows grow downwards.
// With r = 20, angle 0 gives (cx, cy - 20) and 90 gives (cx + 20, cy).
QPoint ArrowPoint(int cx, int cy, double angle, int r) {
    const double a = angle * kDegreesToRadians;
    return {cx + TruncateToInt(r * std::sin(a)), cy - TruncateToInt(r * std::cos(a))};
}

// In its own size times the screen scale (the cache scales it), centred in the rectangle, with
// the halves truncated toward zero.
void DrawCentred(QPainter& painter, const QRect& area, const QImage& image) {
    const int x = area.left() + (area.width() - image.width()) / 2;
    const int y = area.top() + (area.height() - image.height()) / 2;
    painter.drawImage(x, y, image);
}

// Centred, word-wrapped lines, each as high as the font's pixel size: the device's 14-pixel font
// puts two lines into the 30-pixel band, where Qt's own line spacing would not.
void DrawBandText(QPainter& painter, const QRect& area, std::u16string_view text) {
    const QFontMetrics metrics(painter.font());
    const int lineHeight =
        painter.font().pixelSize() > 0 ? painter.font().pixelSize() : metrics.height();
    QStringList lines;
    for (const QString& paragraph : ToDisplayText(text).split(QLatin1Char('\n'))) {
        QString line;
        for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            // A word wider than the area stays whole on its own line, because an empty line
            // accepts any word; it then overhangs, as the drawing does not clip.
            if (!line.isEmpty() && metrics.horizontalAdvance(candidate) > area.width()) {
                lines.append(line);
                line = word;
            } else {
                line = candidate;
            }
        }
        lines.append(line);
    }
    int y = area.top();
    for (const QString& line : lines) {
        painter.drawText(QRect(area.left(), y, area.width(), lineHeight),
                         Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip, line);
        y += lineHeight;
    }
}

}  // namespace

QFont WarningFont() {
    QFont font(QStringLiteral("System"));
    font.setPixelSize(Px(kFontPixels));
    font.setWeight(QFont::Bold);
    return font;
}

std::u16string InfoDistanceText(double metres) {
    return FormatText(u"%d\r\nm.", {TruncateToInt(metres)});
}

// Any unit other than 1 is shown as km/h. Truncation follows the conversion: an average of 100
// km/h becomes 62.137 mph and is shown as 62.
std::u16string SectionSpeedText(double averageKmh, int speedUnit) {
    const bool mph = speedUnit == 1;
    const int speed = TruncateToInt(mph ? averageKmh * kKmhToMph : averageKmh);
    const std::u16string unit = LoadText(mph ? kTextMph : kTextKmh);
    return FormatText(u"%d\r\n%s", {speed, std::u16string_view(unit)});
}

QString ToDisplayText(std::u16string_view text) {
    QString s = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    // Otherwise a carriage return would stay at the end of a line when DrawBandText splits at the
    // newline.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

void PaintProgress(QPainter& painter, int width, int height, int percent, const QImage& bitmap) {
    if (percent <= 0 || bitmap.isNull()) {
        return;
    }
    const int a = std::min(percent, kProgressScale);
    const int bw = bitmap.width();
    const int bh = bitmap.height();
    const int srcWidth = bw - 1;
    const int srcHeight = bh - 1;
    // A bitmap one pixel wide or high leaves nothing to copy, and srcHeight is a divisor below.
    if (srcWidth <= 0 || srcHeight <= 0) {
        return;
    }
    // At half the scale, a bitmap 41 rows high and a client height of 80 give ySrc 20, top 40,
    // visible 21 and destHeight 42, so the picture runs from row 40 past the bottom, where the
    // clip cuts it.
    const int ySrc = ((kProgressScale - a) * bh) / kProgressScale;
    const int top = ((height + 1) * (kProgressScale - a)) / kProgressScale;
    painter.save();
    // Intersecting keeps the caller's clip and leaves a one-pixel margin; save and restore confine
    // it to this function.
    painter.setClipRect(QRect(1, 1, width - 2, height - 2), Qt::IntersectClip);
    // Source and destination start at the same share of their heights, so this is the bitmap
    // stretched over the whole client area, seen from top down. Rows past the bitmap's end are
    // not copied.
    const int visible = std::min(srcHeight, bh - ySrc);
    const double destHeight = static_cast<double>(height) * visible / srcHeight;
    painter.drawImage(QRectF(0, top, width, destHeight), bitmap,
                      QRectF(0, ySrc, srcWidth, visible));
    painter.restore();
}

// With a height of 80 and a 30-pixel band, upper is 50: the arrow takes the 50-pixel square at top
// left, the image the space to its right, and the distance and type name the band below each.
void PaintInfo(QPainter& painter, int width, int height, const InfoScreenData& data,
               const QImage& image, const QFont& font) {
    const int L = 0;
    const int T = 0;
    const int R = width;
    const int B = height;
    const int upper = B - Px(kTextBand);  // bottom of the upper area
    const int side = upper - L;           // the arrow's square
    if (!image.isNull()) {
        DrawCentred(painter, QRect(QPoint(L + upper, T), QPoint(R - 1, upper - 1)), image);
    }
    const int c = side / 2;
    const int cx = L + c;
    const int cy = T + (upper - T) / 2;
    const double rel = data.relativeBearing;
    // A relative bearing of 0 points the tip up, meaning straight ahead. With the centre at (25,
    // 25) and c = 25, the tip is then (25, 0) and the notch (25, 45); the barbs lie 150 degrees to
    // either side of the tip.
    const QPolygon arrow({ArrowPoint(cx, cy, rel - 180.0, c - Px(kNotchInset)),
                          ArrowPoint(cx, cy, rel - kBarbAngle, c), ArrowPoint(cx, cy, rel, c),
                          ArrowPoint(cx, cy, rel + kBarbAngle, c)});
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(kInk, Px(1), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(kArrowFill);
    painter.drawPolygon(arrow);

    painter.setFont(font);
    painter.setPen(kInk);
    DrawBandText(painter, QRect(QPoint(L, upper), QPoint(upper - 1, B - 1)),
                 InfoDistanceText(data.distance));
    DrawBandText(painter, QRect(QPoint(upper, upper), QPoint(R - 1, B - 1)), data.typeName);
}

void PaintSection(QPainter& painter, int width, int height, const SectionScreenData& data,
                  const QImage& image, const QFont& font) {
    const int upper = height - Px(kTextBand);
    if (!image.isNull()) {
        DrawCentred(painter, QRect(QPoint(0, 0), QPoint(width - 1, upper - 1)), image);
    }
    painter.setFont(font);
    painter.setPen(kInk);
    DrawBandText(painter, QRect(QPoint(0, upper), QPoint(width - 1, height - 1)),
                 SectionSpeedText(data.averageSpeed, data.speedUnit));
}

WarningScreen::WarningScreen(QFont font) : font_(std::move(font)) {
    // Tool windows without a frame that never take the focus and stay above the navigator.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    // Qt does not erase the background with this set, so paintEvent has to fill the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

QSize WarningScreen::ClientSize() const {
    return {std::max(0, width() - 2 * kBorder), std::max(0, height() - 2 * kBorder)};
}

void WarningScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor background = palette().color(QPalette::Base);
    painter.fillRect(rect(), background);
    painter.setPen(QPen(kInk, 1));
    painter.setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect reaches one pixel beyond the rectangle's size, so it is shrunk
    // to keep the right and bottom edges inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const QSize client = ClientSize();
    painter.translate(kBorder, kBorder);
    painter.setClipRect(QRect(QPoint(0, 0), client));
    PaintClient(painter, client.width(), client.height());
}

// The window flags only ask for no focus. If it arrives anyway, event and focusInEvent both come
// here to return it; without an owner nothing happens.
void WarningScreen::HandFocusBack() {
    if (focusOwner_ != 0) {
        CurrentWindowSystem().SetForegroundWindow(focusOwner_, true);
    }
}

void WarningScreen::focusInEvent(QFocusEvent*) {
    HandFocusBack();
}

bool WarningScreen::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        HandFocusBack();
    }
    return QWidget::event(event);
}

// Borrows the bitmap, which must outlive the window; with nullptr no bar is drawn.
ProgressWindow::ProgressWindow(QFont font, const QImage* bitmap)
    : WarningScreen(std::move(font)), bitmap_(bitmap) {}

void ProgressWindow::SetPercent(int percent) {
    percent_ = percent;
    update();
}

void ProgressWindow::PaintClient(QPainter& painter, int width, int height) {
    PaintProgress(painter, width, height, percent_, bitmap_ != nullptr ? *bitmap_ : QImage());
}

InfoScreen::InfoScreen(QFont font) : WarningScreen(std::move(font)) {}

void InfoScreen::PaintClient(QPainter& painter, int width, int height) {
    // A change of type loads its file here, during painting. The reference points into the cache
    // and is used before the cache is asked again.
    const QImage& image = cache_.ImageFor(data_.typeIndex, data_.imagePath);
    PaintInfo(painter, width, height, data_, image, Font());
}

SectionScreen::SectionScreen(QFont font, std::function<void()> onTap)
    : WarningScreen(std::move(font)), onTap_(std::move(onTap)) {}

void SectionScreen::PaintClient(QPainter& painter, int width, int height) {
    const QImage& image = cache_.ImageFor(data_.typeIndex, data_.imagePath);
    PaintSection(painter, width, height, data_, image, Font());
}

void SectionScreen::mousePressEvent(QMouseEvent* event) {
    // Other buttons and an empty handler do nothing.
    if (event->button() == Qt::LeftButton && onTap_) {
        onTap_();
    }
}

}  // namespace ks
