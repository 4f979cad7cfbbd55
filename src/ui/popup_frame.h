#pragma once
// A border around a dialog that does not fill the screen: on the device's white screens a
// white box over a white menu has no visible edge, and nothing frames it when no window manager
// runs.

class QDialog;

namespace ks {

// Draws the border on top of dialog's controls, following its size; taps pass through it.
void AddPopupFrame(QDialog& dialog);

}  // namespace ks
