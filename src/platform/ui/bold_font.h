#pragma once
// The program's bold font: 14 pixels high (times the screen scale), weight 700, face "System". The
// picture buttons measure and draw their texts with it and the section screen writes its speed in
// it.

#include <QFont>

namespace ks {

// Creates the font (start-up); a second call keeps the first font unless the scale changed.
void CreateBoldFont();
// Deletes it (shut-down); BoldFont() then gives a freshly made copy again.
void DeleteBoldFont();
// The font; made on demand when start-up has not created it (tests, tools).
const QFont& BoldFont();

}  // namespace ks
