#pragma once
// The program's own resources (icons and bitmaps by number), read from the installed data
// folder "\Program Files\Kerbsentry". A language module never supplies images.

#include <QImage>
#include <QPixmap>

namespace ks {

inline constexpr int kIconPixels = 32;

// Icon resource id at size pixels square; a null pixmap when the program has no such icon.
QPixmap LoadIconResource(int id, int size = kIconPixels);
// Bitmap resource id in its own size; a null image when missing.
QImage LoadBitmapResource(int id);
// A bitmap file given by its device path; a null image when it does not load.
QImage LoadBitmapFile(std::u16string_view devicePath);

}  // namespace ks
