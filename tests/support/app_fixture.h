#pragma once
// A temporary device root whose program folder holds small solid-colour images, so that
// picture tests see exactly where an icon or bitmap lands.

#include <QColor>
#include <QImage>
#include <QString>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_device_root.h"

namespace ks::test {

inline const QColor kIconColour(255, 0, 0);
inline const QColor kBitmapColour(0, 160, 0);

class AppFixture {
  public:
    AppFixture() {
        programDir_ = root_.HostRoot() + "/program";
        std::filesystem::create_directories(programDir_ + "/icons");
        std::filesystem::create_directories(programDir_ + "/bitmaps");
        root_.Fs().AddMount(kProgramFolder, programDir_, true);
    }
    // A solid icon resource id (32 x 32 when scaled) and a solid bitmap resource of w x h.
    void PutIcon(int id, QColor colour = kIconColour) {
        Solid(64, 64, colour).save(Path("icons", id, "png"));
    }
    void PutBitmap(int id, int w, int h, QColor colour = kBitmapColour) {
        Solid(w, h, colour).save(Path("bitmaps", id, "bmp"));
    }
    // A file in the program folder (language modules, ...).
    void PutProgramFile(const std::string& name, const std::string& bytes) {
        std::ofstream(programDir_ + "/" + name, std::ios::binary) << bytes;
    }
    // The chooser library of the build in the program folder; false when it was not built.
    bool InstallChooser() {
        const std::string built = std::string(KERBSENTRY_BUILD_DATA_DIR) + "/tgetfile.so";
        std::error_code error;
        std::filesystem::copy_file(built, programDir_ + "/tgetfile.so",
                                   std::filesystem::copy_options::overwrite_existing, error);
        return !error;
    }
    TempDeviceRoot& Root() { return root_; }

    static QImage Solid(int w, int h, QColor colour) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }

  private:
    QString Path(const char* folder, int id, const char* ext) {
        return QString::fromStdString(programDir_ + "/" + folder + "/" + std::to_string(id) + "." +
                                      ext);
    }
    TempDeviceRoot root_;
    std::string programDir_;
};

}  // namespace ks::test
