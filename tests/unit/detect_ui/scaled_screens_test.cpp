// The warning windows on a screen bigger than 240 x 320: margins, sizes and what is drawn grow
// by the screen scale, while the windows still follow the navigator's client area.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>

#include "detect/detection_cycle.h"
#include "detect/ui/qt_warning_windows.h"
#include "detect/ui/warning_screens.h"
#include "platform/ui/screen_scale.h"
#include "qt_app.h"
#include "support/pixel_box.h"

namespace ks {
namespace {

using test::Box;
using test::BoxOf;

TEST(ScaledWarningPlace, FiguresGrowAndTheClientAreaIsFollowed) {
    struct Case {
        const char* legend;
        // Edges (left, top, right, bottom), while a WindowPlace is position and size: {40, 20,
        // 480, 620} is a client area of 440 x 600.
        ScreenRect navigator;
        int scale;
        WindowPlace progress, section, info;
    };
    // Margins and sizes are multiplied, the client area's edges are not. In the moved case the
    // info screen starts at 40 + 2 x 48 = 136 and is 440 - 2 x 70 = 300 wide. In the last case the
    // bar's height would be 100 - 3 x 78 = -134 and is held at 0.
    const Case cases[] = {
        {"factor 1 is the cycle's own place",
         {0, 0, 480, 640},
         1,
         {480 - 19, 3, 16, 640 - 78},
         {3, 3, 42, 60},
         {48, 3, 480 - 70, 60}},
        {"factor 2 on the full 480 x 640 screen",
         {0, 0, 480, 640},
         2,
         {480 - 38, 6, 32, 640 - 156},
         {6, 6, 84, 120},
         {96, 6, 480 - 140, 120}},
        {"factor 2 on a moved and smaller client area",
         {40, 20, 480, 620},
         2,
         {480 - 38, 26, 32, 600 - 156},
         {46, 26, 84, 120},
         {136, 26, 440 - 140, 120}},
        {"a client area too small for the figures leaves no negative size",
         {0, 0, 100, 100},
         3,
         {100 - 57, 9, 48, 0},
         {9, 9, 126, 180},
         {144, 9, 0, 180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(ScaledWarningPlace(WarningWindow::kProgress, ProgressPlace(c.navigator), c.scale),
                  c.progress);
        EXPECT_EQ(ScaledWarningPlace(WarningWindow::kSection, SectionPlace(c.navigator), c.scale),
                  c.section);
        EXPECT_EQ(ScaledWarningPlace(WarningWindow::kInfo, InfoPlace(c.navigator), c.scale),
                  c.info);
    }
}

// The arrow, the distance and the type's picture of an info screen, drawn at a factor.
struct InfoDrawing {
    Box arrow;
    Box picture;
    Box text;  // the black ink of the band
};

// Paints one info screen into an image and finds its parts again by colour, so the picture is pure
// blue, which sets it apart from the red arrow and the black text.
InfoDrawing DrawInfo(int scale) {
    // Holds the factor until the function returns, so the painting and the measuring below use the
    // same one.
    ScreenScaleScope fixed(scale);
    const int width = 410 * scale;
    const int height = 60 * scale;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QImage picture(24, 24, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
    // The cache hands the painting a picture already made bigger.
    const QImage scaled = picture.scaled(picture.size() * scale);
    InfoScreenData data;
    data.distance = 123.0;
    data.typeName = u"Speed camera";
    {
        // The block ends the painter, and with it the drawing, before the image is read.
        QPainter painter(&image);
        PaintInfo(painter, width, height, data, scaled, WarningFont());
    }
    InfoDrawing drawing;
    // A range of reds, not one exact value, so that slightly blended edge pixels still count as
    // arrow.
    drawing.arrow = BoxOf(
        image, [](const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; });
    drawing.picture = BoxOf(image, [](const QColor& c) { return c == QColor(0, 0, 255); });
    // Only the bottom strip is searched for ink, so the text box is measured from the top of the
    // band, not of the screen.
    const QImage band = image.copy(0, height - kTextBand * scale, width, kTextBand * scale);
    drawing.text = BoxOf(band, [](const QColor& c) { return c.lightness() < 100; });
    return drawing;
}

TEST(ScaledInfoScreen, EverythingDrawnGrowsWithTheFactor) {
    test::App();
    const InfoDrawing one = DrawInfo(1);
    const InfoDrawing two = DrawInfo(2);
    // Without this, an arrow that was never drawn would pass the comparisons below, as 0 is within
    // 3 of 2 x 0.
    ASSERT_GT(one.arrow.Height(), 0);
    EXPECT_NEAR(two.arrow.Height(), 2 * one.arrow.Height(), 3);
    EXPECT_NEAR(two.arrow.Width(), 2 * one.arrow.Width(), 3);
    EXPECT_EQ(two.picture.Width(), 48);
    ASSERT_GT(one.text.Height(), 0);
    // Glyph heights do not double exactly, so more than one and a half times is asked for: 20
    // pixels must grow beyond 30.
    EXPECT_GT(two.text.Height(), one.text.Height() * 3 / 2) << "the font grows";
    EXPECT_LT(two.text.bottom, kTextBand * 2) << "both lines inside the band";
}

}  // namespace
}  // namespace ks
