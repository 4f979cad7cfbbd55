/*
 * Reads BMP files from the device and keeps the last type image, already scaled, so that
 * repainting the same type reads no file.
 */
#include "detect/ui/type_image_cache.h"

#include <string>

#include "platform/device_fs.h"
#include "platform/ui/screen_scale.h"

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
    // The index alone decides: a different path or screen scale under the same index has no effect
    // until Clear or another type.
    if (typeIndex != index_) {
        image_ = LoadBitmapFromDevice(imagePath);
        const int scale = ScreenScale();
        if (!image_.isNull() && scale > 1) {
            // Whole multiples of each pixel: the small type pictures stay sharp.
            image_ =
                image_.scaled(image_.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        }
        // Set after a failed load too, so a missing file is not read again at each paint.
        index_ = typeIndex;
    }
    return image_;
}

void TypeImageCache::Clear() {
    index_ = kNoTypeIndex;
    image_ = QImage();
}

}  // namespace ks
