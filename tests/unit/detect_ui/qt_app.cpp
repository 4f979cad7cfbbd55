#include "qt_app.h"

#include "platform/ui/screen_scale.h"

namespace ks::test {
namespace {

QApplication* g_app = nullptr;

class QtAppEnvironment final : public ::testing::Environment {
  public:
    void TearDown() override {
        delete g_app;
        g_app = nullptr;
    }
};

[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace

QApplication& App() {
    static int argc = 1;
    static char name[] = "unit_detect_ui";
    static char* argv[] = {name, nullptr};
    if (g_app == nullptr) {
        g_app = new QApplication(argc, argv);
        // The offscreen screen (800 x 800) would scale by 2; the pixel tests are for the
        // 240 x 320 screen, and tests of a bigger one fix their factor themselves.
        SetScreenScale(1);
    }
    return *g_app;
}

}  // namespace ks::test
