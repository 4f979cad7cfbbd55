/*
 * Takes the place of the current message-box backend while the object lives, storing boxes and
 * answering them without a user. Expect adds to an allowance that Show spends one box at a time; a
 * box beyond it fails the test at once and again in the destructor.
 */
#include "support/recording_message_boxes.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace ks::test {

RecordingMessageBoxes::RecordingMessageBoxes() : previous_(&CurrentMessageBoxes()) {
    SetCurrentMessageBoxes(this);
}

RecordingMessageBoxes::~RecordingMessageBoxes() {
    SetCurrentMessageBoxes(previous_);
    EXPECT_EQ(unexpected_, 0) << "message boxes shown that the test did not expect";
}

int RecordingMessageBoxes::Show(WindowHandle, std::u16string_view text,
                                std::u16string_view caption, unsigned flags) {
    boxes_.push_back(RecordedBox{std::u16string(text), std::u16string(caption), flags});
    if (expected_ > 0) {
        --expected_;
    } else {
        ++unexpected_;
        ADD_FAILURE() << "unexpected message box: " << Utf16ToUtf8(caption) << ": "
                      << Utf16ToUtf8(text);
    }
    return answer_ != 0 ? answer_ : FirstButton(flags);
}

void RecordingMessageBoxes::Expect(int count, int answer) {
    // Counts add up over calls, while the latest answer also serves boxes still outstanding.
    expected_ += count;
    answer_ = answer;
}

std::vector<RecordedBox> RecordingMessageBoxes::Take() {
    std::vector<RecordedBox> taken;
    taken.swap(boxes_);
    return taken;
}

}  // namespace ks::test
