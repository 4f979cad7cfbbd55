#pragma once
// The smallest rectangle around the pixels of a picture that pass a test: where a drawing put
// its line, picture or text, looked at from the pixels alone.

#include <QColor>
#include <QImage>
#include <algorithm>

namespace ks::test {

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
    bool Empty() const { return right < 0; }
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
    int CentreX2() const { return left + right; }  // twice the centre, to stay in integers
};

template <typename Pred>
Box BoxOf(const QImage& image, Pred pred) {
    Box box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (pred(image.pixelColor(x, y))) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

}  // namespace ks::test
