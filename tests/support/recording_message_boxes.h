#pragma once
// A message-box backend for tests: records every box; a box the test did not expect fails it.

#include <string>
#include <vector>

#include "platform/message_box.h"

namespace ks::test {

struct RecordedBox {
    std::u16string text;
    std::u16string caption;
    unsigned flags;
};

class RecordingMessageBoxes final : public MessageBoxes {
public:
    RecordingMessageBoxes();  // installs itself
    // Puts back the boxes it replaced; unexpected boxes fail the test.
    ~RecordingMessageBoxes() override;
    RecordingMessageBoxes(const RecordingMessageBoxes&) = delete;
    RecordingMessageBoxes& operator=(const RecordingMessageBoxes&) = delete;

    int Show(WindowHandle owner, std::u16string_view text, std::u16string_view caption,
             unsigned flags) override;

    // The next count boxes are expected and answered with answer (0: the first button).
    void Expect(int count = 1, int answer = 0);
    // Takes the recorded boxes, clearing the list.
    std::vector<RecordedBox> Take();
    const std::vector<RecordedBox>& Boxes() const { return boxes_; }

private:
    MessageBoxes* previous_;
    std::vector<RecordedBox> boxes_;
    int expected_ = 0;
    int answer_ = 0;
    int unexpected_ = 0;
};

}  // namespace ks::test
