// The widgets need an application object; the offscreen platform lets them paint without a
// display (also when the test list is read at build time). Its 800 x 800 screen would scale
// the layouts by 2: the pixel tests are written for the layouts' own 240 x 320 screen, and
// tests of the bigger screen fix their factor themselves.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/ui/screen_scale.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ks::SetScreenScale(1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
