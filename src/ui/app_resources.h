#pragma once
// The program's own resources (icons and bitmaps by number), read from the installed data
// folder "\Program Files\Kerbsentry". A language module never supplies images. Pictures are
// made for the 240 x 320 screen and come out times the screen scale: drawn from their SVG
// source ("art\icon<n>.svg", "art\bitmap<n>.svg") when it is there, so that nothing is blurred,
// else from the rendered PNG or BMP.

#include <QImage>
#include <QPixmap>
#include <string_view>

namespace ks {

// An icon's side on the 240 x 320 screen.
inline constexpr int kIconPixels = 32;

// Icon resource id, size pixels square (0: kIconPixels times the screen scale); a null pixmap
// when the program has no such icon.
QPixmap LoadIconResource(int id, int size = 0);
// Bitmap resource id in its own size times the screen scale, on white as bitmaps have no
// transparency; a null image when missing.
QImage LoadBitmapResource(int id);
// A bitmap file given by its device path, times the screen scale; a null image when it does
// not load.
QImage LoadBitmapFile(std::u16string_view devicePath);
// An image of the 240 x 320 screen made bigger by the screen scale, pixels kept sharp.
QImage ScaledToScreen(const QImage& image);

}  // namespace ks
