#include "ui/app_resources.h"

#include <climits>

#include <QFileInfo>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <optional>
#include <string>

#include "platform/device_fs.h"
#include "platform/text.h"
#include "platform/ui/screen_scale.h"

namespace ks {
namespace {

std::optional<QString> HostFileOf(std::u16string_view relative) {
    std::u16string path(kProgramFolder);
    path += u"\\";
    path += relative;
    if (auto host = Fs().HostPath(path); host && QFileInfo::exists(QString::fromStdString(*host))) {
        return QString::fromStdString(*host);
    }
    return std::nullopt;
}

// The SVG source first, then the renders, named after their number in a folder of their kind.
std::optional<QString> FindResourceFile(const char* kind, const char16_t* folder, int id) {
    const std::string number = std::to_string(id);
    if (auto svg = HostFileOf(u"art\\" + Utf8ToUtf16(kind + number + ".svg"))) {
        return svg;
    }
    for (const char* ext : {"svg", "png", "bmp"}) {
        if (auto file =
                HostFileOf(std::u16string(folder) + u"\\" + Utf8ToUtf16(number + "." + ext))) {
            return file;
        }
    }
    return std::nullopt;
}

bool IsSvg(const QString& file) {
    return file.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
}

// size invalid: the picture's own size times the screen scale.
QImage RenderSvg(const QString& file, QSize size, const QColor& background) {
    QSvgRenderer renderer(file);
    if (!renderer.isValid()) {
        return {};
    }
    if (!size.isValid()) {
        size = renderer.defaultSize() * ScreenScale();
    }
    if (size.isEmpty()) {
        return {};
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

}  // namespace

QImage ScaledToScreen(const QImage& image) {
    const int scale = ScreenScale();
    if (image.isNull() || scale == 1) {
        return image;
    }
    // Whole multiples: every pixel becomes a square of pixels, so bitmap art stays crisp.
    return image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QPixmap LoadIconResource(int id, int size) {
    if (size <= 0) {
        size = Px(kIconPixels);
    }
    auto file = FindResourceFile("icon", u"icons", id);
    if (!file) {
        return {};
    }
    if (IsSvg(*file)) {
        return QPixmap::fromImage(RenderSvg(*file, QSize(size, size), Qt::transparent));
    }
    QImage image(*file);
    if (image.isNull()) {
        return {};
    }
    return QPixmap::fromImage(
        image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QImage LoadBitmapResource(int id) {
    auto file = FindResourceFile("bitmap", u"bitmaps", id);
    if (!file) {
        return {};
    }
    if (IsSvg(*file)) {
        return RenderSvg(*file, QSize(), Qt::white).convertToFormat(QImage::Format_RGB32);
    }
    return ScaledToScreen(QImage(*file));
}

// Through the device file system, which opens regular files only: a pipe named like an image
// must not hang the dialog that shows it.
QImage LoadBitmapFile(std::u16string_view devicePath) {
    std::string bytes;
    QImage image;
    if (ReadWholeFile(devicePath, bytes) && bytes.size() <= INT_MAX) {
        image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                           static_cast<int>(bytes.size()));
    }
    return ScaledToScreen(image);
}

}  // namespace ks
