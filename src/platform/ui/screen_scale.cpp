#include "platform/ui/screen_scale.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace ks {
namespace {

int g_fixedScale = 0;

// Components loaded at run time (the file chooser) draw at the same factor; they read it here.
constexpr char kScaleProperty[] = "screenScale";

void Publish(int factor) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->setProperty(kScaleProperty, factor);
    }
}

}  // namespace

int ScaleForScreen(int width, int height) {
    return std::max(1, std::min(width / kBaseScreenWidth, height / kBaseScreenHeight));
}

int ScreenScale() {
    if (g_fixedScale > 0) {
        return g_fixedScale;
    }
    // Asked each time: a test or tool may create its application after the first call.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return 1;
    }
    const QSize size = screen->geometry().size();
    return ScaleForScreen(size.width(), size.height());
}

void SetScreenScale(int factor) {
    g_fixedScale = std::max(0, factor);
    Publish(g_fixedScale);
}

ScreenScaleScope::ScreenScaleScope(int factor) : previous_(g_fixedScale) {
    SetScreenScale(factor);
}

ScreenScaleScope::~ScreenScaleScope() {
    g_fixedScale = previous_;
    Publish(g_fixedScale);
}

}  // namespace ks
