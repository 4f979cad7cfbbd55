// A file chooser for the program: a Qt file dialog that honours the fields of the record it is
// called with (initial folder, title, filter, existence flags) and writes the chosen file's full
// device path into the caller's buffer. It is asked for device paths and reaches the host's
// files through the conversions the program instance offers.

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <QWidget>
#include <cstring>
#include <string>

#include "app/open_file_name.h"

namespace {

using ks::OpenFileName;

constexpr std::uint32_t kHostPathBytes = 4096;

// The zero-terminated texts of a filter: name, pattern, name, pattern, ... , "".
QStringList FilterTexts(const char16_t* filter) {
    QStringList texts;
    if (filter == nullptr) {
        return texts;
    }
    for (const char16_t* p = filter; *p != 0;) {
        std::size_t n = 0;
        while (p[n] != 0) {
            ++n;
        }
        texts << QString::fromUtf16(p, static_cast<qsizetype>(n));
        p += n + 1;
    }
    return texts;
}

QString HostOf(const OpenFileName& record, const char16_t* devicePath) {
    if (devicePath == nullptr || *devicePath == 0) {
        return {};
    }
    if (record.hInstance != nullptr && record.hInstance->hostPath != nullptr) {
        std::string host(kHostPathBytes, '\0');
        if (record.hInstance->hostPath(devicePath, host.data(), kHostPathBytes) != 0) {
            return QString::fromUtf8(host.c_str());
        }
        return {};
    }
    return QString::fromUtf16(devicePath).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

bool WriteChoice(OpenFileName& record, const QString& hostPath) {
    if (record.lpstrFile == nullptr || record.nMaxFile == 0) {
        return false;
    }
    std::u16string device;
    if (record.hInstance != nullptr && record.hInstance->devicePath != nullptr) {
        device.assign(record.nMaxFile, u'\0');
        if (record.hInstance->devicePath(hostPath.toUtf8().constData(), device.data(),
                                         record.nMaxFile) == 0) {
            return false;  // outside the device, or longer than the caller's buffer
        }
        device.resize(std::char_traits<char16_t>::length(device.c_str()));
    } else {
        device = QString(hostPath).replace(QLatin1Char('/'), QLatin1Char('\\')).toStdU16String();
    }
    if (device.size() + 1 > record.nMaxFile) {
        return false;
    }
    std::memcpy(record.lpstrFile, device.c_str(), (device.size() + 1) * sizeof(char16_t));
    return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int tGetFile(int flag, OpenFileName* record) {
    if (record == nullptr || flag != 0 || QApplication::instance() == nullptr) {
        return 0;
    }
    QWidget* owner =
        record->hwndOwner != 0 ? QWidget::find(static_cast<WId>(record->hwndOwner)) : nullptr;
    QFileDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("tGetFile"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((record->Flags & ks::kOfnFileMustExist) != 0 ? QFileDialog::ExistingFile
                                                                    : QFileDialog::AnyFile);
    if (record->lpstrTitle != nullptr) {
        dialog.setWindowTitle(QString::fromUtf16(record->lpstrTitle));
    }
    const QStringList texts = FilterTexts(record->lpstrFilter);
    QStringList filters;
    for (qsizetype i = 0; i + 1 < texts.size(); i += 2) {
        filters << QStringLiteral("%1 (%2)").arg(texts[i], QString(texts[i + 1]).replace(';', ' '));
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const auto index = static_cast<qsizetype>(record->nFilterIndex);
        dialog.selectNameFilter(filters[index >= 1 && index <= filters.size() ? index - 1 : 0]);
    }
    const QString folder = HostOf(*record, record->lpstrInitialDir);
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        dialog.setDirectory(folder);
    }
    const QString current = HostOf(*record, record->lpstrFile);
    if (!current.isEmpty() && QFileInfo(current).isFile()) {
        dialog.selectFile(current);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return 0;
    }
    const QString chosen = dialog.selectedFiles().first();
    const QFileInfo info(chosen);
    if ((record->Flags & ks::kOfnPathMustExist) != 0 && !info.dir().exists()) {
        return 0;
    }
    if ((record->Flags & ks::kOfnFileMustExist) != 0 && !info.isFile()) {
        return 0;
    }
    return WriteChoice(*record, info.absoluteFilePath()) ? 1 : 0;
}
