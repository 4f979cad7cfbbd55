// The Qt part of the state put back before every test (support/state_reset.h): tests are
// written for the layouts' own 240 x 320 screen (the offscreen platform's 800 x 800 screen
// would scale by 2), a language's button texts for the message boxes go with its module, and
// an application asked to quit (the main window's Destroy) ends every later modal loop at once
// until its own loop has run.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "platform/ui/qt_message_boxes.h"
#include "platform/ui/screen_scale.h"
#include "support/state_reset.h"

namespace ks::test {
namespace {

// Whether a modal loop would end before it began: a quit is pending. The probe also delivers
// what earlier tests left queued, a quit among it.
bool QuitPending() {
    QEventLoop probe;
    QTimer::singleShot(0, &probe, [&probe] { probe.exit(0); });
    return probe.exec() != 0;
}

void ClearPendingQuit() {
    if (QCoreApplication::instance() == nullptr || !QuitPending()) {
        return;
    }
    // Only the application's own loop clears the quit, when it starts and when it ends.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

[[maybe_unused]] const bool g_registered = AddStateReset([] {
    SetScreenScale(1);
    SetMessageBoxButtonTexts(nullptr);
    ClearPendingQuit();
});

}  // namespace
}  // namespace ks::test
