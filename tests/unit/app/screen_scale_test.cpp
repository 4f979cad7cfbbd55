// The layouts of the 240 x 320 screen on a bigger one: one whole factor from the screen's size,
// and the picture buttons' arithmetic and the menus at that factor.
#include <gtest/gtest.h>

#include <QPainter>

#include "app/menus.h"
#include "data/language_module.h"
#include "platform/ui/bold_font.h"
#include "platform/ui/screen_scale.h"
#include "support/app_fixture.h"
#include "ui/app_state.h"
#include "ui/pic_button.h"

namespace ks {
namespace {

// The factor is the smaller of width / 240 and height / 320 in whole numbers, and at least 1. For
// 800 x 800 that is min(3, 2) = 2, for 640 x 480 it is min(2, 1) = 1, and 479 x 640 misses 2 by
// one column. An empty screen gives 1, not 0.
TEST(ScreenScale, WholeFactorThatFitsBothWays) {
    struct Case {
        int width, height, factor;
    };
    const Case cases[] = {
        {240, 320, 1}, {480, 640, 2}, {640, 480, 1}, {479, 640, 1},
        {720, 960, 3}, {800, 800, 2}, {100, 100, 1}, {0, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleForScreen(c.width, c.height), c.factor) << c.width << " x " << c.height;
    }
}

// Checks the layout as plain arithmetic, with no widget: PicTextSpace gives the room for the text,
// PicButtonLayout places icon, text, corner and top line inside the button.
TEST(PicButtonLayout, BlocksAndTextSpacesByLayoutAndFactor) {
    struct Case {
        const char* legend;
        PicButtonLayoutInput in;
        // A QRect built from two points includes both corners. Columns 37 to 115 of a 117-pixel
        // button leave a rim of one pixel at column 116, and 37 is the rim 1 + icon 32 + gap 4.
        QRect space;  // where the text must fit
        // Centred, a 32-pixel icon in 100 starts at (100 - 32) / 2 = 34. Left, it is centred over
        // the 40-pixel text that starts at 1: 1 + (40 - 32) / 2 = 5. Right, it ends at the inner
        // edge: 99 - 32 = 67.
        QPoint imageAt;
        // The height is not that of the text: the rectangle runs down to the bottom of the space,
        // as in 9 + 22 = 31, one past row 30.
        QRect text;  // where it is drawn
        int corner;
    };
    // A menu button of 117 x 32 (88 x 20 dialog units) with a 32-pixel icon, and at factor 2.
    const Case cases[] = {
        {"beside: the text wraps right of the icon and its gap",
         {.button = {117, 32},
          .layout = kPicLayoutBeside,
          .hasImage = true,
          .image = {32, 32},
          .text = {60, 14},
          .scale = 1},
         QRect(QPoint(37, 1), QPoint(115, 30)),
         QPoint(1, 0),
         QRect(37, 9, 60, 22),
         10},
        {"beside at factor 2: rim, gap and corner doubled",
         {.button = {234, 65},
          .layout = kPicLayoutBeside,
          .hasImage = true,
          .image = {64, 64},
          .text = {120, 28},
          .scale = 2},
         QRect(QPoint(74, 2), QPoint(231, 62)),
         QPoint(2, 1),
         QRect(74, 19, 120, 44),
         20},
        {"beside without a picture: the whole inner face, from its top",
         {.button = {117, 32},
          .layout = kPicLayoutBeside,
          .image = {32, 32},
          .text = {60, 14},
          .scale = 1},
         QRect(QPoint(1, 1), QPoint(115, 30)),
         QPoint(0, 0),
         QRect(1, 10, 60, 21),
         10},
        {"centred: the text below the icon, the block centred",
         {.button = {100, 80},
          .layout = kPicLayoutCentre,
          .hasImage = true,
          .image = {32, 32},
          .text = {50, 28},
          .scale = 1},
         QRect(QPoint(1, 37), QPoint(98, 78)),
         QPoint(34, 8),
         QRect(25, 44, 50, 35),
         10},
        {"left: the block at the inner left edge, the narrower icon centred over the text",
         {.button = {100, 60},
          .layout = kPicLayoutLeft,
          .hasImage = true,
          .image = {32, 32},
          .text = {40, 14},
          .scale = 1},
         QRect(QPoint(1, 37), QPoint(98, 58)),
         QPoint(5, 5),
         QRect(1, 41, 40, 18),
         0},
        {"centred without text: the icon alone in the middle both ways",
         {.button = {100, 50},
          .layout = kPicLayoutCentre,
          .hasImage = true,
          .image = {32, 32},
          .text = {},
          .scale = 1},
         QRect(QPoint(1, 37), QPoint(98, 48)),
         QPoint(34, 9),
         QRect(50, 45, 0, 4),
         0},
        {"right with a top line: the block ends at the inner right edge, 3 rows lower",
         {.button = {100, 50},
          .layout = kPicLayoutRight,
          .topLine = true,
          .hasImage = true,
          .image = {32, 32},
          .text = {},
          .scale = 1},
         QRect(QPoint(1, 40), QPoint(98, 48)),
         QPoint(67, 10),
         QRect(83, 46, 0, 3),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(PicTextSpace(c.in), c.space);
        // The radius goes in unscaled, and the layout multiplies it: 10 becomes 20 at factor 2.
        // Rows that expect 0 pass 0 in.
        const PicButtonGeometry g = PicButtonLayout(c.in, c.corner == 0 ? 0 : 10);
        EXPECT_EQ(g.imageAt, c.imageAt);
        EXPECT_EQ(g.text, c.text);
        EXPECT_EQ(g.corner, c.corner);
        // The top line is as thick as the factor. Without one the rectangle must be the null
        // QRect.
        EXPECT_EQ(g.line, c.in.topLine ? QRect(0, 0, c.in.button.width(), c.in.scale) : QRect());
    }
}

TEST(PicButtonLabel, LongTextsShrinkOrBreakToFit) {
    // Fixed before the font is made, so that the font and the 78 x 30 space belong to the same
    // factor.
    ScreenScaleScope fixed(1);
    const QFont font = BoldFont();
    const QRect space(0, 0, 78, 30);  // a menu button's text space on the 240 x 320 screen
    struct Case {
        const char* legend;
        QString text;
        bool smaller;  // the font steps down
        bool broken;   // a word is broken with a hyphen
    };
    const Case cases[] = {
        {"a short text keeps the font", QStringLiteral("Back"), false, false},
        {"two words on two lines keep the font", QStringLiteral("Overlay settings"), false, false},
        {"three lines' worth steps the font down to two",
         QStringLiteral("Synchronization settings of the overlays"), true, false},
        {"a compound too long even at a glance size is broken in the biggest size that fits",
         QStringLiteral("Synchronisationseinstellungen"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        const FittedLabel label = FitButtonLabel(c.text, space, font);
        // Measures the result again, apart from the fitting code. The height of 1 << 20 leaves
        // room for as many lines as the text needs, and word wrap does not split a long word, so a
        // word that is too long shows up as excess width.
        const QRect measured = QFontMetrics(label.font)
                                   .boundingRect(QRect(0, 0, space.width(), 1 << 20),
                                                 Qt::AlignHCenter | Qt::TextWordWrap, label.text);
        EXPECT_LE(measured.width(), space.width());
        EXPECT_LE(measured.height(), space.height());
        EXPECT_EQ(label.font.pixelSize() < font.pixelSize(), c.smaller);
        // A hyphen followed by a line break marks a broken word. Taking these marks out must give
        // back the original text, and remove works in place, hence the copy below.
        EXPECT_EQ(label.text.contains(QStringLiteral("-\n")), c.broken);
        EXPECT_EQ(QString(label.text).remove(QStringLiteral("-\n")), c.text) << "no letter lost";
    }
}

// Builds real menus from pictures the fixture writes. The pictures, the button class and the
// language module have to be ready before a test constructs MainMenu.
class ScaledMenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppSettings() = Settings{};
        for (int id : {212, 213, 211, 216, 101, 214}) {
            files_.PutIcon(id);
        }
        files_.PutBitmap(kHeaderBitmap, 240, 34, QColor(10, 26, 51));
        RegisterPicButtonClass();
        LoadLanguageModule(kLanguageEnglish, OwnTextModule());
    }
    void TearDown() override {
        UnregisterPicButtonClass();
        ReleaseLanguageModule();
    }
    test::AppFixture files_;
};

TEST_F(ScaledMenuTest, MainMenuFillsThe480By640Screen) {
    ScreenScaleScope fixed(2);
    MainMenu menu(kMenuFromStartUp);
    ASSERT_TRUE(menu.Built());
    // The header picture of 240 x 34 is doubled both ways to 480 x 68.
    EXPECT_EQ(MenuHeaderBitmap().width(), 480) << "the header band spans the screen";
    EXPECT_EQ(MenuHeaderBitmap().height(), 68);
    for (int id : {kSettingsButton, kAboutButton, kExitButton}) {
        auto* b = menu.findChild<PicButton*>(QString::number(id));
        ASSERT_NE(b, nullptr);
        EXPECT_GE(b->x(), 240) << id << " right of the middle";
        EXPECT_LE(b->geometry().right(), 480) << id;
        // The stored width and the pixmap are checked apart, since one could be scaled without the
        // other.
        EXPECT_EQ(b->Data()->imageWidth, 64) << "icons of 32 pixels doubled";
        EXPECT_EQ(b->Data()->icon.width(), 64);
    }
    auto* navigate = menu.findChild<PicButton*>(QString::number(kNavigateButton));
    // The height is 65 although the button has 32 pixels at factor 1, so doubling the finished
    // pixel rectangle would give a wrong 64.
    EXPECT_EQ(navigate->geometry(), QRect(5, 84, 234, 65));
}

// Guards the plain 240 x 320 layout: a change to the scaling must not move or resize anything at
// factor 1.
TEST_F(ScaledMenuTest, FactorOneIsTheLayoutPixelForPixel) {
    ScreenScaleScope fixed(1);
    MainMenu menu(kMenuFromStartUp);
    EXPECT_EQ(MenuHeaderBitmap().size(), QSize(240, 34));
    auto* exit = menu.findChild<PicButton*>(QString::number(kExitButton));
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->geometry(), QRect(120, 139, 117, 32));
    EXPECT_EQ(exit->Data()->imageWidth, 32);
}

}  // namespace
}  // namespace ks
