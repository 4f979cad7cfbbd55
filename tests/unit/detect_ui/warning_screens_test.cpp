/*
 * Checks the Qt warning screens by painting them off screen and reading pixels back, and by
 * sending events to them directly. The painting tests size a widget, give it data, turn it into an
 * image with Grab and sample points relative to the client area; expected positions are worked out
 * from the window sizes, so they break if the layout changes. The image cache tests put BMP files
 * on a temporary device and watch when they are read again. The window tests drive
 * QtWarningWindows and observe taps, focus hand-back and visibility through fakes, global section
 * state or the widgets themselves.
 */
#include "detect/ui/warning_screens.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFocusEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <string>

#include "detect/section_monitor.h"
#include "detect/ui/qt_warning_windows.h"
#include "platform/fake_window_system.h"
#include "qt_app.h"
#include "support/legend_name.h"
#include "support/temp_device_root.h"

namespace ks {
namespace {

// The info screen over a 480-pixel-wide navigator: W - 70 by 60, border included.
constexpr int kInfoWidth = 410;
constexpr int kInfoHeight = 60;

// QWidget::grab paints the widget into a pixmap without it being shown; RGB32 has no alpha, so
// colours can be compared exactly.
QImage Grab(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A pixel of the client area (inside the one-pixel border).
QColor ClientPixel(const QImage& image, int x, int y) {
    // Shifts past the border: client (0, 0) is widget pixel (1, 1), and the last client column of
    // the 410-wide info screen is 407.
    return image.pixelColor(x + 1, y + 1);
}

bool IsArrowRed(const QColor& c) {
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

// Solid bitmap rows: the top half blue, the bottom half green, as a BMP file's bytes.
QImage TwoColourBitmap(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixelColor(x, y, y < height / 2 ? QColor(0, 0, 255) : QColor(0, 200, 0));
        }
    }
    return image;
}

// A BMP contains zero bytes, so the string is built from pointer and size; from the pointer alone
// it would end at the first zero.
std::string BmpBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

class WarningScreensTest : public ::testing::Test {
  protected:
    // Qt needs the QApplication to exist before any widget is constructed, so every fixture here
    // derives from this one.
    void SetUp() override { test::App(); }
};

struct ArrowCase {
    const char* legend;  // also the test's name
    double relativeBearing;
};

// The base is already a GoogleTest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second ::testing::Test base.
class ArrowTest : public WarningScreensTest, public ::testing::WithParamInterface<ArrowCase> {};

// The arrow's square is the client's upper area: side (B - 30) - L = 28 with the centre at
// (14, 14) and radius c = 14. Halfway to the tip the arrow is red; beyond the notch (at c - 5
// behind the centre) and 50 degrees off the tip it is not.
TEST_P(ArrowTest, TipPointsAlongTheRelativeBearing) {
    InfoScreen screen(WarningFont());
    screen.resize(kInfoWidth, kInfoHeight);
    InfoScreenData data;
    data.relativeBearing = GetParam().relativeBearing;
    data.distance = 250.0;
    data.typeName = u"Speed camera";
    screen.SetData(data);
    const QImage image = Grab(screen);

    constexpr int c = (kInfoHeight - 2 - kTextBand) / 2;
    ASSERT_EQ(c, 14);
    // Degrees run clockwise from straight up; y grows downwards, hence the minus before the
    // cosine. For -25 degrees and r = 7 the offsets -2.96 and 6.34 are cut to -2 and 6, giving
    // pixel (12, 8).
    auto at = [&](double degrees, int r = 11) {
        const double a = degrees * 3.141592653589793 / 180.0;
        return ClientPixel(image, c + static_cast<int>(r * std::sin(a)),
                           c - static_cast<int>(r * std::cos(a)));
    };
    const double rel = GetParam().relativeBearing;
    EXPECT_TRUE(IsArrowRed(at(rel, c / 2))) << GetParam().legend;
    EXPECT_FALSE(IsArrowRed(at(rel + 180.0))) << GetParam().legend << ": behind the notch";
    EXPECT_FALSE(IsArrowRed(at(rel + 50.0))) << GetParam().legend << ": right of the tip";
    EXPECT_FALSE(IsArrowRed(at(rel - 50.0))) << GetParam().legend << ": left of the tip";
}

INSTANTIATE_TEST_SUITE_P(Bearings, ArrowTest,
                         ::testing::Values(ArrowCase{"straight ahead, up", 0.0},
                                           ArrowCase{"to the right", 90.0},
                                           ArrowCase{"slightly left", -25.0},
                                           ArrowCase{"behind, down", 180.0}),
                         [](const ::testing::TestParamInfo<ArrowCase>& param) {
                             return test::LegendAsTestName(param.param.legend);
                         });

TEST_F(WarningScreensTest, ArrowHasRedFillInsideABlackOutline) {
    InfoScreen screen(WarningFont());
    screen.resize(kInfoWidth, kInfoHeight);
    screen.SetData(InfoScreenData{});
    const QImage image = Grab(screen);
    // Straight up: the tip is at (14, 0), the outline black, the body red.
    EXPECT_EQ(ClientPixel(image, 14, 0), QColor(0, 0, 0));
    EXPECT_EQ(ClientPixel(image, 14, 8), QColor(255, 0, 0));
}

struct DistanceCase {
    double metres;
    const char16_t* text;
};

TEST_F(WarningScreensTest, DistanceTextIsTruncatedMetresAboveTheUnit) {
    const DistanceCase cases[] = {
        {123.9, u"123\r\nm."}, {0.4, u"0\r\nm."}, {599.999, u"599\r\nm."}, {1000.0, u"1000\r\nm."}};
    for (const auto& c : cases) {
        EXPECT_EQ(InfoDistanceText(c.metres), std::u16string(c.text)) << c.metres;
    }
}

// "123" above "m." in the band below the arrow: two separate rows of ink, the first wider.
TEST_F(WarningScreensTest, DistanceIsDrawnOnTwoLinesInTheLowerBand) {
    InfoScreen screen(WarningFont());
    screen.resize(kInfoWidth, kInfoHeight);
    InfoScreenData data;
    data.distance = 123.9;
    screen.SetData(data);
    const QImage image = Grab(screen);
    // 58 client rows minus the 30 of the text band leave 28: the text rows run from 28 to 57, and
    // the same 28 is the width searched, since the distance stands under the square arrow area.
    const int band = kInfoHeight - 2 - kTextBand;
    std::vector<int> inkPerRow;
    for (int y = band; y < kInfoHeight - 2; ++y) {
        int ink = 0;
        for (int x = 0; x < band; ++x) {
            ink += ClientPixel(image, x, y).lightness() < 128 ? 1 : 0;
        }
        inkPerRow.push_back(ink);
    }
    // Runs of rows with ink, separated by blank rows.
    std::vector<int> widest;
    // Tracks whether the previous row had ink, so a blank row closes a line of text. Ink counts 0,
    // 5, 7, 0, 3, 0 would give widest = {7, 3}.
    bool inRun = false;
    for (int ink : inkPerRow) {
        if (ink > 0 && !inRun) {
            widest.push_back(0);
        }
        inRun = ink > 0;
        if (inRun) {
            widest.back() = std::max(widest.back(), ink);
        }
    }
    // Has to stop the test on failure, because widest[1] is read next.
    ASSERT_EQ(widest.size(), 2u) << "two lines of text";
    EXPECT_GT(widest[0], widest[1]) << "\"123\" is wider than \"m.\"";
}

struct SpeedCase {
    double kmh;
    int unit;
    const char16_t* text;
};

// Conversion to mph and dropping the fraction both matter: 96 km/h is 59.65 mph and must show 59,
// where rounding to the nearest would show 60.
TEST_F(WarningScreensTest, SectionSpeedTextInTheUsersUnit) {
    const SpeedCase cases[] = {
        {100.9, 0, u"100\r\nkm/h"},
        {97.0, 1, u"60\r\nmph"},  // 60.27 mph
        {96.0, 1, u"59\r\nmph"},  // 59.65 mph
        {0.0, 0, u"0\r\nkm/h"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SectionSpeedText(c.kmh, c.unit), std::u16string(c.text)) << c.kmh;
    }
}

class ProgressTest : public WarningScreensTest {
  protected:
    // 16 x (640 - 78) as over a 480 x 640 navigator.
    static constexpr int kWidth = 16;
    static constexpr int kHeight = 562;
    QImage Paint(int percent) {
        // The window gets only a pointer to the bitmap; bitmap_ belongs to the fixture and so
        // outlives it.
        ProgressWindow window(WarningFont(), &bitmap_);
        window.resize(kWidth, kHeight);
        window.SetPercent(percent);
        return Grab(window);
    }
    QImage bitmap_ = TwoColourBitmap(16, 100);
};

TEST_F(ProgressTest, NothingButBackgroundAtZero) {
    const QImage image = Paint(0);
    const QColor background = ClientPixel(image, 0, 0);
    for (int y = 0; y < kHeight - 2; ++y) {
        for (int x = 0; x < kWidth - 2; ++x) {
            // ASSERT ends the test at the first wrong pixel; EXPECT could report all 14 x 560 =
            // 7840 of them.
            ASSERT_EQ(ClientPixel(image, x, y), background) << x << "," << y;
        }
    }
}

TEST_F(ProgressTest, WholeBitmapStretchedInsideTheMarginAtHundred) {
    const QImage image = Paint(100);
    const int w = kWidth - 2;
    const int h = kHeight - 2;
    const QColor background = ClientPixel(image, 0, 0);
    // The one-pixel margin of the client area stays background.
    EXPECT_EQ(ClientPixel(image, 0, h / 2), background);
    EXPECT_EQ(ClientPixel(image, w - 1, h / 2), background);
    EXPECT_EQ(ClientPixel(image, w / 2, 0), background);
    EXPECT_EQ(ClientPixel(image, w / 2, h - 1), background);
    // Inside it, the bitmap's top half over the upper half of the bar, the bottom half below.
    EXPECT_EQ(ClientPixel(image, 1, 1), QColor(0, 0, 255));
    // The inner bar covers rows 1 to 558, so the colours meet at about row 280; sampling 4 rows
    // either side avoids the seam.
    EXPECT_EQ(ClientPixel(image, w - 2, h / 2 - 4), QColor(0, 0, 255));
    EXPECT_EQ(ClientPixel(image, 1, h / 2 + 4), QColor(0, 200, 0));
    EXPECT_EQ(ClientPixel(image, w - 2, h - 2), QColor(0, 200, 0));
}

TEST_F(ProgressTest, FillsFromTheBottomWithThePercentage) {
    const QImage image = Paint(30);
    const int h = kHeight - 2;
    // With h = 560 this is 561 * 70 / 100 = 392, so rows 390 and 394 are sampled around the edge.
    // Green just below the edge shows that the bitmap is uncovered from the bottom, not squeezed
    // into the filled part, which would put blue there.
    const int top = ((h + 1) * 70) / 100;
    const QColor background = ClientPixel(image, 0, 0);
    EXPECT_EQ(ClientPixel(image, 5, top - 2), background);
    EXPECT_EQ(ClientPixel(image, 5, top + 2), QColor(0, 200, 0));
    EXPECT_EQ(ClientPixel(image, 5, h - 2), QColor(0, 200, 0));
}

class ImageCacheTest : public WarningScreensTest {
  protected:
    // Writes the image as a file under the temporary device root, which is where the cache then
    // looks up the same device path.
    void Put(std::u16string_view path, const QImage& image) { root_.Put(path, BmpBytes(image)); }
    test::TempDeviceRoot root_;
};

QImage Solid(QColor colour) {
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST_F(ImageCacheTest, StartsAtAnIndexNoTypeHasSoTypeZeroLoads) {
    TypeImageCache cache;
    // If the start value were 0, type 0 would count as cached already and its image would not be
    // loaded.
    EXPECT_EQ(cache.CachedIndex(), -99999);
    Put(u"\\My Documents\\Kerbsentry Files\\A.bmp", Solid(Qt::blue));
    const QImage& image = cache.ImageFor(0, u"\\My Documents\\Kerbsentry Files\\A.bmp");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::blue));
    EXPECT_EQ(cache.CachedIndex(), 0);
}

TEST_F(ImageCacheTest, LoadsAgainOnlyWhenTheTypeChanges) {
    const std::u16string a = u"\\My Documents\\Kerbsentry Files\\A.bmp";
    const std::u16string b = u"\\My Documents\\Kerbsentry Files\\B.bmp";
    TypeImageCache cache;
    Put(a, Solid(Qt::blue));
    Put(b, Solid(Qt::red));
    EXPECT_EQ(cache.ImageFor(3, a).pixelColor(0, 0), QColor(Qt::blue));
    Put(a, Solid(Qt::green));  // same type: the cached image stays
    EXPECT_EQ(cache.ImageFor(3, a).pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(cache.ImageFor(4, b).pixelColor(0, 0), QColor(Qt::red));
    // Only one image is kept, so going back to type 3 reads the file again and finds the green
    // version.
    EXPECT_EQ(cache.ImageFor(3, a).pixelColor(0, 0), QColor(Qt::green));
}

// The index alone decides whether the file is read: type 1 stays without an image even after the
// file appears, and asking for type 2 with the same path loads it. A file that is not a bitmap
// ends as a null image too.
TEST_F(ImageCacheTest, AFailedLoadIsCachedUntilTheTypeChanges) {
    const std::u16string a = u"\\My Documents\\Kerbsentry Files\\Late.bmp";
    TypeImageCache cache;
    EXPECT_TRUE(cache.ImageFor(1, a).isNull());
    Put(a, Solid(Qt::blue));
    EXPECT_TRUE(cache.ImageFor(1, a).isNull());
    EXPECT_FALSE(cache.ImageFor(2, a).isNull());
    root_.Put(u"\\My Documents\\Kerbsentry Files\\Bad.bmp", "not a bitmap");
    EXPECT_TRUE(cache.ImageFor(5, u"\\My Documents\\Kerbsentry Files\\Bad.bmp").isNull());
}

TEST_F(ImageCacheTest, InfoScreenDrawsTheImageCentredRightOfTheArrow) {
    Put(u"\\My Documents\\Kerbsentry Files\\Cam.bmp", Solid(QColor(0, 0, 255)));
    InfoScreen screen(WarningFont());
    screen.resize(kInfoWidth, kInfoHeight);
    InfoScreenData data;
    data.typeIndex = 0;
    data.imagePath = u"\\My Documents\\Kerbsentry Files\\Cam.bmp";
    screen.SetData(data);
    const QImage image = Grab(screen);
    // Area from x = B - 30 = 28 to R = 408, y 0 to 28: a 20 x 20 image at (28 + 180, 4).
    EXPECT_EQ(ClientPixel(image, 208, 4), QColor(0, 0, 255));
    // Last pixel of the image, 208 + 19 and 4 + 19; the two checks after it look one pixel
    // outside, to the left and to the right.
    EXPECT_EQ(ClientPixel(image, 227, 23), QColor(0, 0, 255));
    EXPECT_NE(ClientPixel(image, 207, 4), QColor(0, 0, 255));
    EXPECT_NE(ClientPixel(image, 228, 23), QColor(0, 0, 255));
    EXPECT_EQ(screen.Cache().CachedIndex(), 0);
}

TEST_F(ImageCacheTest, MissingImageLeavesArrowDistanceAndName) {
    InfoScreen screen(WarningFont());
    screen.resize(kInfoWidth, kInfoHeight);
    InfoScreenData data;
    data.typeIndex = 2;
    data.imagePath = u"\\My Documents\\Kerbsentry Files\\Missing.bmp";
    data.typeName = u"Red light camera";
    data.distance = 90;
    screen.SetData(data);
    const QImage image = Grab(screen);
    const QColor background = ClientPixel(image, 300, 14);
    int ink = 0;
    // Starts right of the arrow square, so the distance text is not counted as the name. Row 14 is
    // the middle of the image area's 28 rows, which any centred image would cross.
    for (int x = 28; x < kInfoWidth - 2; ++x) {
        EXPECT_EQ(ClientPixel(image, x, 14), background) << "no image at " << x;
        for (int y = 29; y < kInfoHeight - 2; ++y) {
            ink += ClientPixel(image, x, y).lightness() < 128 ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 20) << "the type's name";
    EXPECT_TRUE(IsArrowRed(ClientPixel(image, 14, 8)));
}

TEST_F(WarningScreensTest, TapOnTheSectionScreenEndsTheSectionOnly) {
    // Braces are needed: with parentheses, windows(QImage()) would declare a function.
    QtWarningWindows windows{QImage()};
    int taps = 0;
    windows.SetSectionTapHandler([&] { ++taps; });
    windows.Create(WarningWindow::kProgress, 0, {440, 3, 16, 562});
    windows.Create(WarningWindow::kSection, 0, {3, 3, 42, 60});
    windows.Create(WarningWindow::kInfo, 0, {48, 3, 410, 60});
    auto tap = [](QWidget* w) {
        const QPointF at(10, 10);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers at once, so the count can be read straight after. A press without a
        // release is enough to count as a tap.
        QCoreApplication::sendEvent(w, &press);
    };
    tap(windows.Info());
    tap(windows.Progress());
    EXPECT_EQ(taps, 0);
    tap(windows.Section());
    EXPECT_EQ(taps, 1);
}

// Whatever activates a warning window, the navigator gets the focus back at once, its owned
// windows (the warning windows) raised with it; without a navigator nothing happens.
TEST_F(WarningScreensTest, ActivationHandsTheFocusBackToTheNavigator) {
    FakeWindowSystem desktop;
    SetCurrentWindowSystem(&desktop);
    const WindowHandle navigator = desktop.AddWindow(u"MunichWinClass", u"TomTom Navigator");
    QtWarningWindows windows{QImage()};
    windows.Create(WarningWindow::kInfo, navigator, {48, 3, 410, 60});
    windows.Create(WarningWindow::kProgress, 0, {461, 3, 16, 562});
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(windows.Info(), &activate);
    QFocusEvent focus(QEvent::FocusIn);
    QCoreApplication::sendEvent(windows.Info(), &focus);
    QCoreApplication::sendEvent(windows.Progress(), &activate);
    // Unset before the assertion that may leave the test early, since desktop is local and the
    // global pointer would outlive it.
    SetCurrentWindowSystem(nullptr);
    // One call each for WindowActivate and FocusIn on the info screen; the progress window was
    // created with navigator 0 and adds none.
    ASSERT_EQ(desktop.ForegroundCalls().size(), 2u);
    for (const auto& call : desktop.ForegroundCalls()) {
        EXPECT_EQ(call.window, navigator);
        EXPECT_TRUE(call.withOwnedWindows);
    }
}

TEST_F(WarningScreensTest, TapEndsTheSectionItself) {
    QtWarningWindows windows{QImage()};
    windows.Create(WarningWindow::kSection, 0, {3, 3, 42, 60});
    // No tap handler is set here, so the built-in reaction is tested. It has to reset both of
    // these global states, the section and its end.
    SectionState().state = kSectionActive;
    SectionEnd().state = kSectionEndTracking;
    const QPointF at(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, at, windows.Section()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(windows.Section(), &press);
    EXPECT_EQ(SectionState().state, kSectionIdle);
    EXPECT_EQ(SectionEnd().state, kSectionEndIdle);
}

TEST_F(WarningScreensTest, WindowsAreCreatedHiddenAtTheirPlacesAndNeverTakeFocus) {
    QtWarningWindows windows{QImage()};
    EXPECT_FALSE(windows.Exists(WarningWindow::kInfo));
    windows.Create(WarningWindow::kInfo, 0, {48, 3, 410, 60});
    ASSERT_TRUE(windows.Exists(WarningWindow::kInfo));
    EXPECT_FALSE(windows.IsVisible(WarningWindow::kInfo));
    QWidget* info = windows.Info();
    EXPECT_EQ(info->geometry(), QRect(48, 3, 410, 60));
    EXPECT_TRUE(info->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(info->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(info->testAttribute(Qt::WA_ShowWithoutActivating));
    windows.Show(WarningWindow::kInfo);
    EXPECT_TRUE(windows.IsVisible(WarningWindow::kInfo));
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    windows.Move(WarningWindow::kInfo, {48, 3, 250, 60});
    // Checked through the pointer taken before the move, so Move has to keep the same widget.
    EXPECT_EQ(info->geometry(), QRect(48, 3, 250, 60));
    windows.Hide(WarningWindow::kInfo);
    EXPECT_FALSE(windows.IsVisible(WarningWindow::kInfo));
    windows.Destroy(WarningWindow::kInfo);
    EXPECT_FALSE(windows.Exists(WarningWindow::kInfo));
    EXPECT_FALSE(windows.IsVisible(WarningWindow::kInfo));
}

TEST_F(WarningScreensTest, ProgressStartsAtZeroOnEveryCreation) {
    QtWarningWindows windows{QImage()};
    windows.Create(WarningWindow::kProgress, 0, {440, 3, 16, 562});
    windows.SetProgress(70);
    EXPECT_EQ(windows.Progress()->Percent(), 70);
    // A second Create without a Destroy between them must also reset the bar; the widget is
    // fetched anew because the old pointer may no longer be valid.
    windows.Create(WarningWindow::kProgress, 0, {440, 3, 16, 562});
    EXPECT_EQ(windows.Progress()->Percent(), 0);
}

}  // namespace
}  // namespace ks
