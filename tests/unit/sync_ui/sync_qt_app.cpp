// The dialogs need an application object: made before the first test on the offscreen platform,
// unless another file of this binary has made one already.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace {

class SyncQtApp final : public ::testing::Environment {
  public:
    void SetUp() override {
        if (QApplication::instance() != nullptr) {
            return;
        }
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

  private:
    int argc_ = 1;
    char name_[16] = "unit_sync_ui";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const g_syncApp =
    ::testing::AddGlobalTestEnvironment(new SyncQtApp);

}  // namespace
