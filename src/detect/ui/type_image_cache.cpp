#include "detect/ui/type_image_cache.h"

#include <string>

#include "platform/device_fs.h"

namespace ks {

QImage LoadBitmapFromDevice(std::u16string_view devicePath) {
    std::string bytes;
    if (devicePath.empty() || !ReadWholeFile(devicePath, bytes)) {
        return {};
    }
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()),
                       "BMP");
    return image;
}

const QImage& TypeImageCache::ImageFor(int typeIndex, std::u16string_view imagePath) {
    if (typeIndex != index_) {
        image_ = LoadBitmapFromDevice(imagePath);
        index_ = typeIndex;
    }
    return image_;
}

void TypeImageCache::Clear() {
    index_ = kNoTypeIndex;
    image_ = QImage();
}

}  // namespace ks
