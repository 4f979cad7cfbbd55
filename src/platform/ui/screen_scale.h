#pragma once
// The screen scale. Layouts are drawn for the handheld's 240 x 320 screen; on a bigger screen
// every dialog unit, font, image and fixed pixel figure is multiplied by one whole factor, as
// the device itself does on a high-resolution screen (2 on 480 x 640).

namespace ks {

// The layouts' own screen.
inline constexpr int kBaseScreenWidth = 240;
inline constexpr int kBaseScreenHeight = 320;

// The factor for a screen of that size: the largest whole multiple of the base screen that
// fits both ways, at least 1.
int ScaleForScreen(int width, int height);

// The factor in force: the one set with SetScreenScale, else the primary screen's.
int ScreenScale();
// Fixes the factor (the --scale option, tests); 0 returns to the screen's factor.
void SetScreenScale(int factor);

// A pixel figure of the base layouts in pixels of this screen.
inline int Px(int basePixels) {
    return basePixels * ScreenScale();
}

// Fixes the factor for a scope and puts the previous setting back (tests, screenshots).
class ScreenScaleScope {
  public:
    explicit ScreenScaleScope(int factor);
    ~ScreenScaleScope();
    ScreenScaleScope(const ScreenScaleScope&) = delete;
    ScreenScaleScope& operator=(const ScreenScaleScope&) = delete;

  private:
    int previous_;
};

}  // namespace ks
