// Pictures come from their SVG source at the size the screen needs, else from the render.
#include "ui/app_resources.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/screen_scale.h"
#include "support/app_fixture.h"

namespace ks {
namespace {

// A square of colour on a transparent field: the left half filled.
std::string HalfSvg(int width, int height, const char* colour) {
    // The filled part is width / 2 in source units, so a 32-wide picture is filled in columns 0 to
    // 15 at scale 1 and 0 to 31 at scale 2, where the test probes column 16 * 2 - 1 = 31.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
           "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) +
           " " + std::to_string(height) + "\"><rect x=\"0\" y=\"0\" width=\"" +
           std::to_string(width / 2) + "\" height=\"" + std::to_string(height) + "\" fill=\"" +
           colour + "\"/></svg>";
}

class AppResourcesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // PutArt puts its files below this folder, so it is made before a test body runs.
        std::filesystem::create_directories(files_.Root().HostRoot() + "/program/art");
    }
    void PutArt(const std::string& name, const std::string& svg) {
        files_.PutProgramFile("art/" + name, svg);
    }
    test::AppFixture files_;
};

TEST_F(AppResourcesTest, SvgSourceIsDrawnAtTheScreensSize) {
    // Render and source differ in colour, so one pixel tells which of the two was used.
    files_.PutIcon(212, QColor(0, 0, 255));  // the render, not wanted while the source is there
    PutArt("icon212.svg", HalfSvg(32, 32, "#ff0000"));
    files_.PutBitmap(205, 240, 34, QColor(0, 0, 255));
    PutArt("bitmap205.svg", HalfSvg(240, 34, "#00ff00"));
    for (int scale : {1, 2}) {
        // Lives for one pass of the loop; both loads below must happen while it is in scope.
        ScreenScaleScope fixed(scale);
        SCOPED_TRACE(scale);
        const QImage icon = LoadIconResource(212).toImage();
        // Fatal on a mismatch, because the pixel positions read below are worked out from this
        // size.
        ASSERT_EQ(icon.size(), QSize(32, 32) * scale);
        EXPECT_EQ(icon.pixelColor(0, 0), QColor(255, 0, 0)) << "from the source";
        EXPECT_EQ(icon.pixelColor(icon.width() - 1, 0).alpha(), 0) << "icons keep transparency";
        // Sharp at every size: the edge of the filled half falls between two pixels.
        EXPECT_EQ(icon.pixelColor(16 * scale - 1, 5), QColor(255, 0, 0));
        const QImage bitmap = LoadBitmapResource(205);
        ASSERT_EQ(bitmap.size(), QSize(240, 34) * scale);
        EXPECT_EQ(bitmap.pixelColor(0, 0), QColor(0, 255, 0));
        EXPECT_EQ(bitmap.pixelColor(bitmap.width() - 1, 0), QColor(255, 255, 255))
            << "bitmaps on white, as the device has no transparent bitmaps";
    }
}

TEST_F(AppResourcesTest, RendersAreTheFallbackAndMissingPicturesAreNull) {
    files_.PutIcon(212, QColor(0, 0, 255));
    files_.PutBitmap(181, 22, 22, QColor(0, 160, 0));
    // No SVG is put in this test, so the loads have just the renders to use: at scale 2 the icon's
    // 32 x 32 becomes 64 x 64.
    ScreenScaleScope fixed(2);
    const QImage icon = LoadIconResource(212).toImage();
    EXPECT_EQ(icon.size(), QSize(64, 64));
    EXPECT_EQ(icon.pixelColor(10, 10), QColor(0, 0, 255));
    const QImage tree = LoadBitmapResource(181);
    EXPECT_EQ(tree.size(), QSize(44, 44)) << "the 22 x 22 tree image doubled";
    // The last pixel of the 44 x 44 result, which shows that the render fills the larger image
    // instead of sitting in its top left corner.
    EXPECT_EQ(tree.pixelColor(43, 43), QColor(0, 160, 0));
    EXPECT_TRUE(LoadIconResource(999).isNull());
    EXPECT_TRUE(LoadBitmapResource(999).isNull());
    EXPECT_TRUE(LoadBitmapFile(u"\\missing.bmp").isNull());
}

}  // namespace
}  // namespace ks
