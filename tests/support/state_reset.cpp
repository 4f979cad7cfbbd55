#include "support/state_reset.h"

#include <gtest/gtest.h>

#include <vector>

#include "data/language_module.h"
#include "data/settings.h"
#include "platform/dialog_count.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace ks::test {
namespace {

// A box that no test asked for: the test that showed it fails, and the box answers with its
// first button as a user in a hurry would.
class StrictMessageBoxes final : public MessageBoxes {
  public:
    int Show(WindowHandle, std::u16string_view text, std::u16string_view caption,
             unsigned flags) override {
        ADD_FAILURE() << "unexpected message box: " << Utf16ToUtf8(caption) << ": "
                      << Utf16ToUtf8(text);
        return FirstButton(flags);
    }
};

std::vector<StateReset>& Resets() {
    static std::vector<StateReset> resets;
    return resets;
}

class StateResetListener final : public ::testing::EmptyTestEventListener {
  public:
    void OnTestStart(const ::testing::TestInfo&) override { ResetProcessState(); }
};

[[maybe_unused]] const bool g_listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new StateResetListener);
    return true;
}();

}  // namespace

bool AddStateReset(StateReset reset) {
    Resets().push_back(reset);
    return true;
}

void ResetProcessState() {
    static StrictMessageBoxes strict;
    SetCurrentMessageBoxes(&strict);
    // The program's own English, as before the first load.
    LoadLanguageModule(kLanguageEnglish, OwnTextModule());
    OpenDialogCount() = 0;
    OpenRecordingDialogCount() = 0;
    for (StateReset reset : Resets()) {
        reset();
    }
}

}  // namespace ks::test
