// The Qt part of the state put back before every test (support/state_reset.h): tests are
// written for the layouts' own 240 x 320 screen (the offscreen platform's 800 x 800 screen
// would scale by 2), and a language's button texts for the message boxes go with its module.
#include "platform/ui/qt_message_boxes.h"
#include "platform/ui/screen_scale.h"
#include "support/state_reset.h"

namespace ks::test {
namespace {

[[maybe_unused]] const bool g_registered = AddStateReset([] {
    SetScreenScale(1);
    SetMessageBoxButtonTexts(nullptr);
});

}  // namespace
}  // namespace ks::test
