#pragma once
// Message boxes: the only way the system speaks to the user outside its dialogs. The Qt
// backend comes with the user interface; tools print to standard error; tests record.

#include <string>
#include <string_view>

namespace ks {

using WindowHandle = unsigned long;  // an X11 window id, 0 for none

// Buttons and icons, combined as on the device.
enum MessageBoxFlags : unsigned {
    kMbOk = 0x0,
    kMbOkCancel = 0x1,
    kMbYesNo = 0x4,
    kMbIconError = 0x10,
    kMbIconQuestion = 0x20,
    kMbIconWarning = 0x30,
    kMbIconInformation = 0x40,
    kMbButtonMask = 0xF,
    kMbIconMask = 0xF0,
};

// Answers.
enum MessageBoxResult : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    virtual int Show(WindowHandle owner, std::u16string_view text, std::u16string_view caption,
                     unsigned flags) = 0;
};

// Writes "caption: text" to standard error and answers with the box's first button.
class StderrMessageBoxes final : public MessageBoxes {
  public:
    int Show(WindowHandle owner, std::u16string_view text, std::u16string_view caption,
             unsigned flags) override;
};

// The first button of a box with these flags: OK or Yes.
[[nodiscard]] int FirstButton(unsigned flags);

MessageBoxes& CurrentMessageBoxes();
// Installs boxes (not owned); nullptr restores the standard-error backend.
void SetCurrentMessageBoxes(MessageBoxes* boxes);

inline int ShowMessageBox(WindowHandle owner, std::u16string_view text, std::u16string_view caption,
                          unsigned flags) {
    return CurrentMessageBoxes().Show(owner, text, caption, flags);
}

}  // namespace ks
