// A file chooser for the program: a dialog over the device's own file system that honours the
// fields of the record it is called with (initial folder, title, filter, existence flags) and
// writes the chosen file's full device path into the caller's buffer. It reaches the host's
// files only through the conversion the program instance offers, folder by folder, so what it
// shows and returns is always below the device root.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/open_file_name.h"
#include "device_chooser.h"
#include "device_paths.h"

namespace {

using ks::OpenFileName;
using tgetfile::ChooserFilter;
using tgetfile::DeviceEntry;

constexpr std::uint32_t kHostPathBytes = 4096;

// The zero-terminated texts of a filter: name, pattern, name, pattern, ... , "".
std::vector<ChooserFilter> FiltersOf(const char16_t* filter) {
    std::vector<QString> texts;
    if (filter != nullptr) {
        for (const char16_t* p = filter; *p != 0;) {
            std::size_t n = std::char_traits<char16_t>::length(p);
            texts.push_back(QString::fromUtf16(p, static_cast<qsizetype>(n)));
            p += n + 1;
        }
    }
    std::vector<ChooserFilter> filters;
    for (std::size_t i = 0; i + 1 < texts.size(); i += 2) {
        filters.push_back({texts[i], texts[i + 1]});
    }
    return filters;
}

QString TextOf(const char16_t* text) {
    return text != nullptr ? QString::fromUtf16(text) : QString();
}

// The host folder of a device folder; empty when the instance cannot place it.
QString HostFolder(const OpenFileName& record, const QString& deviceFolder) {
    const std::u16string device = deviceFolder.toStdU16String();
    if (record.hInstance != nullptr && record.hInstance->hostPath != nullptr) {
        std::string host(kHostPathBytes, '\0');
        if (record.hInstance->hostPath(device.c_str(), host.data(), kHostPathBytes) == 0) {
            return {};
        }
        return QString::fromUtf8(host.c_str());
    }
    // A caller without an instance: device paths are host paths with backslashes.
    return QString(deviceFolder).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

bool ListFolder(const OpenFileName& record, const QString& folder, std::vector<DeviceEntry>& out) {
    out.clear();
    const QString host = HostFolder(record, folder);
    if (host.isEmpty() || !QFileInfo(host).isDir()) {
        return false;
    }
    const QDir dir(host);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Readable)) {
        const QString name = info.fileName();
        // A host name the device could not write would make a path of another file.
        if (name.contains(QLatin1Char('\\'))) {
            continue;
        }
        out.push_back({name, info.isDir()});
    }
    return true;
}

// The caller's current file, read no further than its buffer.
QString CurrentFile(const OpenFileName& record) {
    if (record.lpstrFile == nullptr) {
        return {};
    }
    qsizetype n = 0;
    while (static_cast<std::uint32_t>(n) < record.nMaxFile && record.lpstrFile[n] != 0) {
        ++n;
    }
    return QString::fromUtf16(record.lpstrFile, n);
}

bool WriteChoice(OpenFileName& record, const QString& devicePath) {
    if (record.lpstrFile == nullptr || record.nMaxFile == 0) {
        return false;
    }
    const std::u16string device = devicePath.toStdU16String();
    if (device.size() + 1 > record.nMaxFile) {
        return false;  // longer than the caller's buffer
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
    const QString current = CurrentFile(*record);
    const OpenFileName& call = *record;
    tgetfile::DeviceChooser chooser(
        owner,
        [&call](const QString& folder, std::vector<DeviceEntry>& out) {
            return ListFolder(call, folder, out);
        },
        TextOf(record->lpstrTitle), FiltersOf(record->lpstrFilter),
        static_cast<int>(record->nFilterIndex), TextOf(record->lpstrInitialDir), current);
    if (chooser.exec() != QDialog::Accepted || chooser.Chosen().isEmpty()) {
        return 0;
    }
    // The file was listed a moment ago; it must still be there when the caller asks for it.
    std::vector<DeviceEntry> entries;
    const QString folder = tgetfile::ParentFolder(chooser.Chosen());
    const QString name = chooser.Chosen().section(QLatin1Char('\\'), -1);
    const bool mustExist = (record->Flags & (ks::kOfnFileMustExist | ks::kOfnPathMustExist)) != 0;
    if (mustExist) {
        if (!ListFolder(*record, folder, entries)) {
            return 0;
        }
        const bool there = std::any_of(entries.begin(), entries.end(), [&](const DeviceEntry& e) {
            return !e.folder && e.name == name;
        });
        if (!there) {
            return 0;
        }
    }
    return WriteChoice(*record, chooser.Chosen()) ? 1 : 0;
}
