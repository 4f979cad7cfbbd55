#pragma once
// The blue strip across the top of every window of the program, with its caption: the device
// screen has no window manager to draw one.

#include <QString>

class QWidget;

namespace ks {

// Height of the strip on the base screen.
inline constexpr int kTitleStripHeightBase = 26;

// A strip (object name "title strip") with the caption in a label named "caption" at its left;
// the caller places it and may add controls to its layout at the right.
QWidget* MakeTitleStrip(QWidget* parent, const QString& caption);
// The caption label of a strip made by MakeTitleStrip.
void SetTitleStripCaption(QWidget* strip, const QString& caption);

}  // namespace ks
