/*
 * Loads the chooser library, calls its function for a choice and translates paths between device
 * and host for it. LoadFileChooser must succeed before SelectFile can do anything;
 * ReleaseFileChooser ends that state again. The library handle and the last folder are globals
 * shared by these functions. The library reaches back into the program through OwnProgramInstance,
 * whose two functions convert paths, and through text properties on the application object.
 */
#include "app/file_chooser.h"

#include <dlfcn.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

#include "data/language_module.h"
#include "data/text_ids.h"
#include "platform/device_fs.h"
#include "platform/text.h"
#include "ui/app_state.h"

namespace ks {
namespace {

// Null means not loaded.
void* g_library = nullptr;
// Passed to the library as the starting folder, set back to the root by LoadFileChooser and
// changed after a successful choice.
char16_t g_folder[kChooserFolderChars] = u"\\";

// The names under which the library looks for its button texts on the application.
constexpr char kUpTextProperty[] = "chooserUpText";
constexpr char kOkTextProperty[] = "chooserOkText";
constexpr char kCancelTextProperty[] = "chooserCancelText";

}  // namespace

std::u16string SelectFileTitle() {
    return LoadText(kTextSelectFile);
}

void ShareChooserTexts() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->setProperty(kUpTextProperty, QString::fromUtf16(LoadText(kTextUp)));
        app->setProperty(kOkTextProperty, QString::fromUtf16(LoadText(kTextOk)));
        app->setProperty(kCancelTextProperty, QString::fromUtf16(LoadText(kTextCancel)));
    }
}

namespace {

int HostPathOf(const char16_t* devicePath, char* out, std::uint32_t bytes) {
    if (devicePath == nullptr || out == nullptr || bytes == 0) {
        return 0;
    }
    auto host = Fs().HostPath(devicePath);
    // The terminator needs room too: a path of 9 bytes fits from 10 bytes on. Otherwise nothing is
    // written, as half a path would name another file.
    if (!host || host->size() + 1 > bytes) {
        return 0;
    }
    std::memcpy(out, host->c_str(), host->size() + 1);
    return 1;
}

std::u16string DeviceSeparators(const std::string& hostTail) {
    std::u16string tail = Utf8ToUtf16(hostTail);
    std::replace(tail.begin(), tail.end(), u'/', u'\\');
    return tail;
}

// The device path of a host path below the device root or one of its mounts.
int DevicePathOf(const char* hostPath, char16_t* out, std::uint32_t chars) {
    if (hostPath == nullptr || out == nullptr || chars == 0) {
        return 0;
    }
    const std::string host(hostPath);
    // Mounted folders first: they lie outside the root.
    for (std::u16string_view folder : {kProgramFolder}) {
        auto mounted = Fs().HostPath(folder);
        // The prefix must end at a folder boundary: with a mount at /opt/ks, /opt/ks/a.wav belongs
        // to it and /opt/ks2/a.wav does not.
        if (mounted && host.rfind(*mounted, 0) == 0 &&
            (host.size() == mounted->size() || host[mounted->size()] == '/')) {
            const std::u16string device =
                std::u16string(folder).append(DeviceSeparators(host.substr(mounted->size())));
            // A path that had to be cut is reported as a failure.
            return CopyCut(out, chars, device) == device.size() ? 1 : 0;
        }
    }
    auto root = Fs().HostPath(u"\\");
    if (!root) {
        return 0;
    }
    std::string base = *root;
    // Trailing slashes go, so that the boundary test below finds the slash in host itself.
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    if (host.rfind(base, 0) != 0 || (host.size() > base.size() && host[base.size()] != '/')) {
        return 0;
    }
    // With the root at /srv/dev, /srv/dev/My/a.wav becomes \My\a.wav, and /srv/dev itself becomes
    // a single backslash.
    const std::u16string device = host.size() == base.size()
                                      ? std::u16string(u"\\")
                                      : DeviceSeparators(host.substr(base.size()));
    return CopyCut(out, chars, device) == device.size() ? 1 : 0;
}

const ProgramInstance kInstance{sizeof(ProgramInstance), &HostPathOf, &DevicePathOf};

}  // namespace

const ProgramInstance* OwnProgramInstance() {
    return &kInstance;
}

const char16_t* ChooserFolder() {
    return g_folder;
}

bool FileChooserLoaded() {
    return g_library != nullptr;
}

int LoadFileChooser() {
    // Happens even when the library is already loaded, so each call starts again at the root.
    CopyCut(g_folder, u"\\");
    if (g_library != nullptr) {
        return 1;
    }
    auto host = Fs().HostPath(kFileChooserLibrary);
    if (!host) {
        return 0;
    }
    // RTLD_NOW makes a library with unresolved functions fail here and not in the middle of a
    // choice.
    g_library = dlopen(host->c_str(), RTLD_NOW | RTLD_LOCAL);
    return g_library != nullptr ? 1 : 0;
}

std::string FileChooserLibraryPlace() {
    auto host = Fs().HostPath(kFileChooserLibrary);
    return host ? *host : Utf16ToUtf8(kFileChooserLibrary);
}

void ReleaseFileChooser() {
    if (g_library != nullptr) {
        dlclose(g_library);
        g_library = nullptr;
    }
}

// \My\a.wav gives \My, and \a.wav gives the root. An empty path skips the loop and gives the root
// as well.
std::u16string FolderOfChoice(std::u16string_view path) {
    // From the last character back to the second: a backslash at position 0 is the root.
    for (std::size_t p = path.size(); p-- > 1;) {
        if (path[p] == u'\\') {
            return std::u16string(path.substr(0, p));
        }
    }
    return u"\\";
}

// The buffer must hold kChooserFileChars characters: the library is told that size, and the last
// one is written here.
int SelectFile(const ProgramInstance* instance, QWidget* owner, const char16_t* filter,
               char16_t* file) {
    if (g_library == nullptr || file == nullptr) {
        return 0;
    }
    // Looked up for each choice, so no function pointer outlives the library.
    auto function = reinterpret_cast<TGetFileFunction>(dlsym(g_library, kTGetFileExport));
    if (function == nullptr) {
        return 0;
    }
    OpenFileName record{};
    record.lStructSize = kOpenFileNameSize;
    record.hwndOwner = owner != nullptr ? static_cast<std::uintptr_t>(owner->winId()) : 0;
    record.hInstance = instance;
    record.lpstrFilter = filter;
    record.nFilterIndex = 1;
    record.lpstrFile = file;
    record.nMaxFile = kChooserFileChars;
    record.lpstrInitialDir = g_folder;
    ShareChooserTexts();
    // The record keeps only a pointer, so the string must live until the call returns.
    const std::u16string title = SelectFileTitle();
    record.lpstrTitle = title.c_str();
    record.Flags = kOfnPathMustExist | kOfnFileMustExist;
    const int result = function(0, &record);
    if (result == 0) {
        return 0;
    }
    // The library may have written a text without its terminator at the very end.
    file[kChooserFileChars - 1] = 0;
    // Reached only after a choice; cancelling leaves the folder as it was.
    CopyCut(g_folder, FolderOfChoice(std::u16string_view(file)));
    return result;
}

}  // namespace ks
