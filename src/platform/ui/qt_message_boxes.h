#pragma once
// Message boxes as dialogs of the program's own look: a title strip with the caption, a border,
// the text wrapped to nearly the screen's width, and buttons a finger can hit. Modal to their
// owner when the owner is one of our windows.

#include <string>

#include "platform/message_box.h"

#include <memory>
#include <string_view>

class QDialog;
class QWidget;

namespace ks {

// The text of a box's button for an answer (kIdOk, kIdCancel, kIdYes, kIdNo): the user
// interface installs its language's; without one the English words are shown.
using MessageBoxButtonText = std::u16string (*)(int answer);
void SetMessageBoxButtonTexts(MessageBoxButtonText texts);

class QtMessageBoxes final : public MessageBoxes {
  public:
    int Show(WindowHandle owner, std::u16string_view text, std::u16string_view caption,
             unsigned flags) override;
};

// The box Show runs, built but not shown (tests measure it).
std::unique_ptr<QDialog> MakeMessageBox(QWidget* parent, std::u16string_view text,
                                        std::u16string_view caption, unsigned flags);

// Object names inside a box (tests and scripts find them): the dialog "message box", its
// strip "title strip" with "caption", the text "text", the icon "icon", and each button by the
// number of its answer ("1", "2", "6", "7").

}  // namespace ks
