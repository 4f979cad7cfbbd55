#pragma once
// Message boxes as Qt dialogs, modal to their owner when the owner is one of our windows.

#include "platform/message_box.h"

namespace ks {

class QtMessageBoxes final : public MessageBoxes {
  public:
    int Show(WindowHandle owner, std::u16string_view text, std::u16string_view caption,
             unsigned flags) override;
};

}  // namespace ks
