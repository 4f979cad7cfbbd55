/*
 * Turns numbered resource files and device files into Qt images. FindResourceFile picks the file
 * for a number; an SVG is then drawn by RenderSvg and other kinds are read by QImage. Failures
 * come back as null images, which callers must check for before using the size.
 */
#include "app/app_resources.h"

#include <climits>

#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <string>

#include "platform/device_fs.h"
#include "platform/text.h"

namespace ks {
namespace {

// Resources are files named after their number, in a folder of their kind.
std::optional<QString> FindResourceFile(const char16_t* folder, int id) {
    // The order is the precedence: with both 135.svg and 135.png present, the SVG is taken.
    static const char* const kExtensions[] = {"svg", "png", "bmp"};
    for (const char* ext : kExtensions) {
        std::u16string path(kProgramFolder);
        path += u"\\";
        path += folder;
        path += u"\\";
        path += Utf8ToUtf16(std::to_string(id) + "." + ext);
        if (auto host = Fs().HostPath(path);
            host && QFileInfo::exists(QString::fromStdString(*host))) {
            return QString::fromStdString(*host);
        }
    }
    return std::nullopt;
}

QImage RenderSvg(const QString& file, QSize size) {
    QSvgRenderer renderer(file);
    if (!renderer.isValid()) {
        return {};
    }
    // An invalid size, such as the QSize() from LoadBitmapResource, asks for the drawing's own
    // size.
    if (!size.isValid()) {
        size = renderer.defaultSize();
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which would show wherever the drawing paints nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

}  // namespace

QPixmap LoadIconResource(int id, int size) {
    auto file = FindResourceFile(u"icons", id);
    if (!file) {
        return {};
    }
    // An SVG is drawn directly at the wanted size and stays sharp. Other images are stretched to
    // the square below, so 48 by 32 pixels become 32 by 32 without keeping their proportions.
    if (file->endsWith(QLatin1String(".svg"))) {
        return QPixmap::fromImage(RenderSvg(*file, QSize(size, size)));
    }
    QImage image(*file);
    if (image.isNull()) {
        return {};
    }
    return QPixmap::fromImage(
        image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QImage LoadBitmapResource(int id) {
    auto file = FindResourceFile(u"bitmaps", id);
    if (!file) {
        return {};
    }
    if (file->endsWith(QLatin1String(".svg"))) {
        return RenderSvg(*file, QSize());
    }
    return QImage(*file);
}

// Through the device file system, which opens regular files only: a pipe named like an image
// must not hang the dialog that shows it.
QImage LoadBitmapFile(std::u16string_view devicePath) {
    std::string bytes;
    QImage image;
    // The length is passed as an int, so a larger file gives a null image instead of a wrong
    // length.
    if (ReadWholeFile(devicePath, bytes) && bytes.size() <= INT_MAX) {
        image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                           static_cast<int>(bytes.size()));
    }
    return image;
}

}  // namespace ks
