#pragma once
// The one overlay-type image a warning screen shows, loaded again only when the type changes.

#include <QImage>
#include <string_view>

namespace ks {

class TypeImageCache {
  public:
    // No type index has this value, so the first type asked for is always loaded, index 0
    // included.
    static constexpr int kNoTypeIndex = -99999;

    // The image of type typeIndex. When the index differs from the cached one, the old image is
    // dropped and imagePath (a device path of a bitmap file) is loaded; a file that does not load
    // leaves no image until the type changes. The image comes out times the screen scale.
    const QImage& ImageFor(int typeIndex, std::u16string_view imagePath);
    int CachedIndex() const { return index_; }
    void Clear();

  private:
    int index_ = kNoTypeIndex;
    QImage image_;
};

// A device-independent bitmap file by its device path; a null image when it does not load.
QImage LoadBitmapFromDevice(std::u16string_view devicePath);

}  // namespace ks
