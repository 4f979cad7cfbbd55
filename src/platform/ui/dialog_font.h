#pragma once
// The font of the dialogs' texts, edit fields and check boxes: the handheld's dialog font, whose
// cell is 13 pixels high on the 240 x 320 screen (one line per 8 dialog units down), times the
// screen scale. Every device dialog sets it on itself, so its controls inherit it.

#include <QFont>

namespace ks {

// Pixels of the dialog font on the 240 x 320 screen.
inline constexpr int kDialogFontPixels = 11;

QFont DialogFont();

}  // namespace ks
