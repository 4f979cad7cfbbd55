/*
 * Drives the picture button through its public calls and synthetic mouse events, then judges it by
 * its record, its Clicked signal and the pixels it paints. The fixture registers the button class
 * and supplies one icon and one bitmap; a test makes a button in a dialog, usually sets it up with
 * SetPicButton, which finds it by control id, and then sends events or grabs an image. Painted
 * areas are measured as bounding boxes of pixels of a given colour, and expected positions are
 * worked out from the inner rectangle, one pixel inside the face.
 */
#include "ui/pic_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <memory>

#include "support/app_fixture.h"
#include "support/pixel_box.h"

namespace ks {
namespace {

constexpr int kIconId = 212;
constexpr int kBitmapId = 181;
constexpr int kButtonId = 1087;
const ColourRef kWindow = SysColour(kColorWindow);

QColor Q(ColourRef c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

using test::Box;
using test::BoxOf;

bool IsIcon(const QColor& c) {
    return c == test::kIconColour;
}
// Text drawn in black (anti-aliased edges are grey but darker than half).
bool IsDark(const QColor& c) {
    return c.red() < 128 && c.green() < 128 && c.blue() < 128;
}

// Delivers the event synchronously, so the caller can check the result on the next line. The held
// argument is the button state after the event: LeftButton for a press or a drag, NoButton for a
// release.
void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

class PicButtonTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Create returns null while the class is not registered, so this comes before a test calls
        // Make.
        RegisterPicButtonClass();
        files_.PutIcon(kIconId);
        files_.PutBitmap(kBitmapId, 40, 20);
        dialog_ = std::make_unique<QWidget>();
        dialog_->resize(300, 200);
    }
    void TearDown() override {
        // The dialog goes first and takes its remaining buttons with it, so they are destroyed
        // while their class is still registered.
        dialog_.reset();
        UnregisterPicButtonClass();
    }
    // Buttons made here share one id, and SetPicButton looks the control up by that id. A test
    // that makes several in a loop therefore deletes the current one before making the next.
    PicButton* Make(QSize size) {
        return PicButton::Create(dialog_.get(), kButtonId, QRect(QPoint(10, 10), size));
    }
    // Painting goes through QWidget::grab, which does not need the dialog to be shown. The RGB32
    // format has no alpha, so pixels compare equal to opaque colours.
    QImage Grab(PicButton* b) { return b->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    test::AppFixture files_;
    std::unique_ptr<QWidget> dialog_;
};

TEST_F(PicButtonTest, ClassMustBeRegisteredBeforeTemplatesMakeButtons) {
    EXPECT_EQ(RegisterPicButtonClass(), 0) << "already registered by the fixture";
    // The steps depend on each other: unregister, see creation fail, see a second unregister
    // return 0, then register again so that creation works. The class ends up registered, as
    // TearDown expects to find it.
    EXPECT_EQ(UnregisterPicButtonClass(), 1);
    EXPECT_EQ(Make(QSize(50, 20)), nullptr);
    EXPECT_EQ(UnregisterPicButtonClass(), 0);
    EXPECT_EQ(RegisterPicButtonClass(), 1);
    PicButton* b = Make(QSize(50, 20));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->objectName(), "1087");
    EXPECT_TRUE(b->Text().empty());
}

TEST_F(PicButtonTest, SetUpLoadsTheImageOfEachKindAndSource) {
    struct Case {
        const char* legend;
        PicImage image;
        int kind, fromFile;
        bool loaded;
        int width, height;
    };
    const std::u16string bmpFile = u"\\Pictures\\cam.bmp";
    files_.Root().Put(bmpFile, "");  // replaced by a real bitmap below
    test::AppFixture::Solid(24, 12, Qt::blue)
        .save(QString::fromStdString(files_.Root().Host(bmpFile)), "BMP");
    const Case cases[] = {
        {"bitmap resource: its own size", PicImage::Resource(kBitmapId), kPicBitmap, 0, true, 40,
         20},
        {"icon resource: 32 x 32", PicImage::Resource(kIconId), kPicIcon, 0, true, 32, 32},
        {"bitmap file: its own size", PicImage::File(bmpFile), kPicBitmap, 1, true, 24, 12},
        {"icon from a file: room kept, nothing loaded", PicImage::File(u"\\x.ico"), kPicIcon, 1,
         false, 32, 32},
        {"missing icon resource", PicImage::Resource(999), kPicIcon, 0, false, 0, 0},
        {"missing bitmap file", PicImage::File(u"\\none.bmp"), kPicBitmap, 1, false, 0, 0},
        {"other kind: no picture", PicImage::Resource(kIconId), 7, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        PicButton* b = Make(QSize(80, 60));
        ASSERT_EQ(SetPicButton(dialog_.get(), kButtonId, c.image, c.kind, c.fromFile, u"Go",
                               kPicLayoutBeside, 10, kWindow, 0),
                  1);
        const PicButtonData* d = b->Data();
        ASSERT_NE(d, nullptr);
        // The record holds a bitmap or an icon depending on the kind, so either one counts as
        // loaded. The size is checked apart from this, because an icon from a file keeps 32 x 32
        // with nothing loaded, while a missing resource gives 0 x 0.
        EXPECT_EQ(!d->bitmap.isNull() || !d->icon.isNull(), c.loaded);
        EXPECT_EQ(d->imageWidth, c.width);
        EXPECT_EQ(d->imageHeight, c.height);
        EXPECT_EQ(b->Text(), u"Go");
        // Removes the control with this id, so that the next pass sets up its own new button.
        delete b;
    }
}

TEST_F(PicButtonTest, SecondSetUpReusesTheRecordAndClearsThePress) {
    PicButton* b = Make(QSize(80, 40));
    ASSERT_EQ(SetPicButton(dialog_.get(), kButtonId, PicImage::Resource(kIconId), kPicIcon, 0,
                           u"One", kPicLayoutBeside, 10, kWindow, 0),
              1);
    // Kept to compare addresses: the second set-up must refill this same record, not allocate
    // another, so a pointer obtained earlier still refers to the current data.
    const PicButtonData* first = b->Data();
    SendMouse(b, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    EXPECT_EQ(b->Data()->pressed, 1);
    // Set up again in the middle of a press, with a picture that does not exist and a null text.
    // Both must replace what was there: the press state, the old icon and the old text are cleared
    // although the new picture fails to load.
    ASSERT_EQ(SetPicButton(dialog_.get(), kButtonId, PicImage::Resource(999), kPicIcon, 0, nullptr,
                           kPicLayoutCentre, 0, kBottomBarColour, 1),
              1);
    EXPECT_EQ(b->Data(), first);
    EXPECT_EQ(b->Data()->pressed, 0);
    EXPECT_EQ(b->Data()->inside, 0);
    EXPECT_TRUE(b->Text().empty());
    EXPECT_TRUE(b->Data()->icon.isNull()) << "the old icon is released";
    EXPECT_EQ(SetPicButton(dialog_.get(), 4242, PicImage::Resource(kIconId), kPicIcon, 0, u"x", 8,
                           10, kWindow, 0),
              0)
        << "no such control";
}

TEST_F(PicButtonTest, PressedFaceWhileTheStylusIsDownAndInside) {
    PicButton* b = Make(QSize(100, 40));
    // A missing icon and a null text leave the face empty, so the pixel at the centre shows the
    // plain face colour in either state.
    SetPicButton(dialog_.get(), kButtonId, PicImage::Resource(999), kPicIcon, 0, nullptr,
                 kPicLayoutBeside, 10, kBottomBarColour, 0);
    const QPoint centre(50, 20);
    EXPECT_EQ(Grab(b).pixelColor(centre), Q(kBottomBarColour));
    SendMouse(b, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    // The pressed face has its own fixed colour, whatever button colour was passed to
    // SetPicButton.
    EXPECT_EQ(Grab(b).pixelColor(centre), QColor(132, 130, 255));
    // Rounded corners: the corner pixel keeps the window background.
    EXPECT_EQ(Grab(b).pixelColor(0, 0), Q(kWindow));
    // Column 150 lies outside the 100-pixel-wide button. The stylus is still down, so the press is
    // suspended, not ended, and moving back in brings the pressed face back.
    SendMouse(b, QEvent::MouseMove, QPoint(150, 20), Qt::LeftButton);
    EXPECT_EQ(Grab(b).pixelColor(centre), Q(kBottomBarColour)) << "slid off";
    SendMouse(b, QEvent::MouseMove, centre, Qt::LeftButton);
    EXPECT_EQ(Grab(b).pixelColor(centre), QColor(132, 130, 255)) << "back on";
    SendMouse(b, QEvent::MouseButtonRelease, centre, Qt::NoButton);
    EXPECT_EQ(Grab(b).pixelColor(centre), Q(kBottomBarColour));
}

TEST_F(PicButtonTest, ClickOnlyWhenLiftedInsideAPressedButton) {
    struct Case {
        const char* legend;
        std::vector<QPoint> moves;
        QPoint release;
        int clicks;
    };
    // The inside test includes the far edges: in a 100 x 40 button the pixels are columns 0 to 99
    // and rows 0 to 39, yet a release at (100, 40) still clicks. Negative coordinates such as (20,
    // -3) are outside. What counts is where the stylus is lifted, so a detour outside does no
    // harm.
    const Case cases[] = {
        {"straight tap", {}, QPoint(20, 10), 1},
        {"slid off to the right and lifted", {QPoint(200, 10)}, QPoint(200, 10), 0},
        {"slid off above (negative counts as outside)", {QPoint(20, -3)}, QPoint(20, -3), 0},
        {"slid off and back on", {QPoint(200, 10), QPoint(30, 12)}, QPoint(30, 12), 1},
        {"on the right edge still counts as inside", {QPoint(100, 40)}, QPoint(100, 40), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        PicButton* b = Make(QSize(100, 40));
        SetPicButton(dialog_.get(), kButtonId, PicImage::Resource(kIconId), kPicIcon, 0, u"Go",
                     kPicLayoutBeside, 10, kWindow, 0);
        QSignalSpy spy(b, &PicButton::Clicked);
        SendMouse(b, QEvent::MouseButtonPress, QPoint(20, 10), Qt::LeftButton);
        for (QPoint m : c.moves) {
            SendMouse(b, QEvent::MouseMove, m, Qt::LeftButton);
        }
        SendMouse(b, QEvent::MouseButtonRelease, c.release, Qt::NoButton);
        // Fatal on a mismatch, because the next check reads the first recorded signal, which
        // exists only if there was one.
        ASSERT_EQ(spy.count(), c.clicks);
        if (c.clicks > 0) {
            EXPECT_EQ(spy.at(0).at(0).toInt(), kButtonId);
        }
        delete b;
    }
}

// SetPicButton is not called here, so the button has no record. A press and release then give no
// click, and the face is painted in the window colour.
TEST_F(PicButtonTest, ButtonWithoutRecordIgnoresTheStylus) {
    PicButton* b = Make(QSize(100, 40));
    QSignalSpy spy(b, &PicButton::Clicked);
    SendMouse(b, QEvent::MouseButtonPress, QPoint(20, 10), Qt::LeftButton);
    SendMouse(b, QEvent::MouseButtonRelease, QPoint(20, 10), Qt::NoButton);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(Grab(b).pixelColor(50, 20), Q(kWindow));
}

TEST_F(PicButtonTest, TextColourFollowsStateAndButtonColour) {
    struct Case {
        const char* legend;
        ColourRef colour;
        bool enabled;
        QColor text;
    };
    const Case cases[] = {
        {"window colour: window text", kWindow, true, QColor(0, 0, 0)},
        {"pale blue: window text", kBottomBarColour, true, QColor(0, 0, 0)},
        {"dark blue: window colour", Rgb(0, 0, 128), true, QColor(255, 255, 255)},
        {"disabled: grey text", kWindow, false, QColor(128, 128, 128)},
        {"disabled pale blue: grey text", kBottomBarColour, false, QColor(128, 128, 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        PicButton* b = Make(QSize(160, 40));
        // Square corners, no picture: every pixel is face or text.
        SetPicButton(dialog_.get(), kButtonId, PicImage::Resource(999), kPicIcon, 0, u"WWWW",
                     kPicLayoutBeside, 0, c.colour, 0);
        b->setEnabled(c.enabled);
        const QImage image = Grab(b);
        // Looks for the exact text colour, which the solid parts of the wide letters reach;
        // blended edge pixels do not match it.
        const Box text = BoxOf(image, [&](const QColor& px) { return px == c.text; });
        EXPECT_FALSE(text.Empty()) << "text pixels in the expected colour";
        const QColor face = Q(c.colour);
        // Anti-aliased edges mix face and text colour, so each channel must lie between the two.
        // With white text on the dark blue face (0, 0, 128), red and green may be 0 to 255 but
        // blue must be 128 to 255. A pixel outside these ranges comes from some third colour.
        const Box other = BoxOf(image, [&](const QColor& px) {
            // Anything that is neither face nor between face and text colour.
            auto between = [](int v, int lo, int hi) {
                return v >= std::min(lo, hi) && v <= std::max(lo, hi);
            };
            return !(between(px.red(), face.red(), c.text.red()) &&
                     between(px.green(), face.green(), c.text.green()) &&
                     between(px.blue(), face.blue(), c.text.blue()));
        });
        EXPECT_TRUE(other.Empty())
            << "no pixel of another colour at " << other.left << "," << other.top;
        delete b;
    }
}

TEST_F(PicButtonTest, DisabledButtonReceivesNoStylus) {
    PicButton* b = Make(QSize(100, 40));
    // The button gets a record first, so an ignored press is due to the disabled state and not to
    // a missing record, and Data() can be read below.
    SetPicButton(dialog_.get(), kButtonId, PicImage::Resource(kIconId), kPicIcon, 0, u"Go",
                 kPicLayoutBeside, 10, kWindow, 0);
    b->setEnabled(false);
    dialog_->show();
    QSignalSpy spy(b, &PicButton::Clicked);
    // Delivered the way the window system delivers it: through the application.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 10), b->mapToGlobal(QPointF(20, 10)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Qt's QWidget::event drops mouse events for a disabled widget, so the button's own press
    // handler is not reached.
    QApplication::sendEvent(b, &press);
    EXPECT_EQ(b->Data()->pressed, 0);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(PicButtonTest, CentredLayoutStacksIconAndTwoLineTextAsOneBlock) {
    PicButton* b = Make(QSize(140, 120));
    SetPicButton(dialog_.get(), kButtonId, PicImage::Resource(kIconId), kPicIcon, 0,
                 u"Speed\ncamera", kPicLayoutCentre, 10, kWindow, 0);
    const QImage image = Grab(b);
    const Box icon = BoxOf(image, IsIcon);
    ASSERT_FALSE(icon.Empty());
    EXPECT_EQ(icon.right - icon.left + 1, 32);
    EXPECT_EQ(icon.bottom - icon.top + 1, 32);
    // The inner rectangle spans columns 1 to 138 of the 140. A 32-wide icon centred in it covers
    // columns 54 to 85, and 54 + 85 + 1 equals 1 + 139. Doubled centres avoid fractions, and the
    // added 1 allows for the right column being inclusive.
    const int innerLeft = 1;
    const int innerRight = 139;  // exclusive
    // Icon centred within the inner rectangle (integer halves may put it half a pixel left).
    EXPECT_NEAR(icon.CentreX2() + 1, innerLeft + innerRight, 1);

    // The text lies below the icon, separated by the 4-pixel gap plus the font's own top room.
    QImage below = image.copy(0, icon.bottom + 1, image.width(), image.height() - icon.bottom - 1);
    const Box text = BoxOf(below, IsDark);
    ASSERT_FALSE(text.Empty());
    EXPECT_GE(text.top, 4);
    EXPECT_LE(text.top, 12);
    // Each line centred on its own: find the blank row between them.
    int gap = -1;
    // Stops at the first row without a dark pixel, which is the space between the lines. If the
    // text were on one line, gap would stay -1 and the assertion after the loop would fail.
    for (int y = text.top; y <= text.bottom && gap < 0; ++y) {
        bool blank = true;
        for (int x = 0; x < below.width() && blank; ++x) {
            blank = !IsDark(below.pixelColor(x, y));
        }
        if (blank) {
            gap = y;
        }
    }
    ASSERT_GT(gap, text.top) << "two lines";
    const Box line1 = BoxOf(below.copy(0, 0, below.width(), gap), IsDark);
    // This copy starts at row gap, so the rows in line2 count from there and need gap added to
    // become rows of the lower image.
    const Box line2 = BoxOf(below.copy(0, gap, below.width(), below.height() - gap), IsDark);
    EXPECT_LT(line1.right - line1.left, line2.right - line2.left) << "\"Speed\" is shorter";
    EXPECT_NEAR(line1.CentreX2(), innerLeft + innerRight - 1, 4);
    EXPECT_NEAR(line2.CentreX2(), innerLeft + innerRight - 1, 4);
    // The block as a whole is centred vertically: the room above the icon is about the room
    // below the text (the font's descent makes the difference).
    const int roomAbove = icon.top - 1;
    // Turns the last text row back into a row of the full image: line2.bottom plus gap gives the
    // row in the lower image, and icon.bottom + 1 is where that image begins. For a height of 120,
    // 119 is the exclusive bottom of the inner rectangle.
    const int roomBelow = (image.height() - 1) - (icon.bottom + 1 + line2.bottom + gap) - 1;
    EXPECT_NEAR(roomAbove, roomBelow, 6);
}

TEST_F(PicButtonTest, PaintDrawsWhereTheLayoutPutsThings) {
    const int layouts[] = {kPicLayoutLeft, kPicLayoutCentre, kPicLayoutRight, kPicLayoutBeside};
    for (int layout : layouts) {
        SCOPED_TRACE(layout);
        PicButton* b = Make(QSize(150, 90));
        SetPicButton(dialog_.get(), kButtonId, PicImage::Resource(kIconId), kPicIcon, 0, u"Go on",
                     layout, 0, kBottomBarColour, 1);
        const PicButtonGeometry g = b->Geometry();
        const QImage image = Grab(b);
        // Cut off above the face, so that black text on the face is not taken for part of the top
        // line.
        const Box line = BoxOf(image.copy(0, 0, image.width(), g.face.top()),
                               [](const QColor& c) { return c == QColor(0, 0, 0); });
        // A QRect built from two points includes both of them, which matches the inclusive edges
        // of Box.
        EXPECT_EQ(QRect(QPoint(line.left, line.top), QPoint(line.right, line.bottom)), g.line);
        const Box icon = BoxOf(image, IsIcon);
        EXPECT_EQ(QPoint(icon.left, icon.top), g.imageAt);
        const Box text = BoxOf(image.copy(g.inner), IsDark);
        ASSERT_FALSE(text.Empty());
        // The text was measured in a copy of the inner rectangle, so its offset is added before
        // comparing with the button's own coordinates.
        const QRect drawn(g.inner.topLeft() + QPoint(text.left, text.top),
                          g.inner.topLeft() + QPoint(text.right, text.bottom));
        EXPECT_TRUE(g.text.contains(drawn)) << "text inside its rectangle";
        delete b;
    }
}

TEST_F(PicButtonTest, ImageOnlyLayoutsPlaceTheBlock) {
    struct Case {
        const char* legend;
        int layout;
        int left;  // expected left column of the icon
    };
    // 100 wide: inner rectangle 1..99 (exclusive).
    const Case cases[] = {
        {"layout 0 starts at the inner left edge", kPicLayoutLeft, 1},
        {"layout 1 centres", kPicLayoutCentre, 1 + (99 - 32 - 1) / 2},
        {"layout 2 ends at the inner right edge", kPicLayoutRight, 99 - 32},
        {"layout 8 starts at the inner left edge", kPicLayoutBeside, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        PicButton* b = Make(QSize(100, 50));
        SetPicButton(dialog_.get(), kButtonId, PicImage::Resource(kIconId), kPicIcon, 0, nullptr,
                     c.layout, 0, kBottomBarColour, 0);
        const Box icon = BoxOf(Grab(b), IsIcon);
        // Centring takes the free space in whole pixels and halves it: 1 + (99 - 32 - 1) / 2 = 34
        // for layout 1, while layout 2 gives 99 - 32 = 67.
        EXPECT_EQ(icon.left, c.left);
        // The inner rows are 1 to 48, so the icon starts at row 1 + 16 / 2 = 9 in each layout.
        EXPECT_EQ(icon.top, 1 + (49 - 32 - 1) / 2) << "centred vertically with a picture";
        delete b;
    }
}

TEST_F(PicButtonTest, BesideLayoutPutsTextRightOfTheBitmapAndTopLineOnTop) {
    PicButton* b = Make(QSize(200, 60));
    SetPicButton(dialog_.get(), kButtonId, PicImage::Resource(kBitmapId), kPicBitmap, 0,
                 u"Settings", kPicLayoutBeside, 0, kBottomBarColour, 1);
    const QImage image = Grab(b);
    // With the top line on, row 0 is black, rows 1 and 2 keep the window background, the face
    // starts at row 3 and the inner rectangle at row 4.
    EXPECT_EQ(image.pixelColor(100, 0), QColor(0, 0, 0)) << "top line";
    EXPECT_EQ(image.pixelColor(100, 1), QColor(255, 255, 255)) << "gap under the line";
    EXPECT_EQ(image.pixelColor(100, 2), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(199, 3), Q(kBottomBarColour)) << "face starts 3 rows down";
    const Box bitmap = BoxOf(image, [](const QColor& c) { return c == test::kBitmapColour; });
    EXPECT_EQ(bitmap.left, 1);
    EXPECT_EQ(bitmap.right - bitmap.left + 1, 40) << "copied in its own size";
    // The free space is 59 - 20 - 4 = 35 rows; integer halving gives 17, so the bitmap starts at
    // row 21.
    EXPECT_EQ(bitmap.bottom - bitmap.top + 1, 20);
    // Inner rectangle rows 4..59 (exclusive): the 20-row bitmap (taller than the text) centred.
    EXPECT_EQ(bitmap.top, 4 + (59 - 20 - 4) / 2);
    // Starting at row 4 leaves the black top line out of the search; columns are unchanged by the
    // cut.
    const Box text =
        BoxOf(image.copy(0, 4, 200, 56), [](const QColor& c) { return c.lightness() < 64; });
    ASSERT_FALSE(text.Empty());
    // The bitmap fills columns 1 to 40 and a gap of 4 follows, so text may start at column 45 at
    // the earliest.
    EXPECT_GE(text.left, 1 + 40 + 4);
}

}  // namespace
}  // namespace ks
