// kerbsentry-choose: the program's file chooser by hand. Opens the chooser library of the data
// folder on the device root, as the sound-file buttons of the overlay settings do, and prints
// the device path of the file chosen.

#include <dlfcn.h>
#include <QApplication>
#include <cstdio>
#include <string>

#include "app/app_language.h"
#include "app/file_chooser.h"
#include "app/open_file_name.h"
#include "data/settings.h"
#include "data_folder.h"
#include "platform/device_fs.h"
#include "platform/text.h"
#include "platform/ui/screen_scale.h"
#include "tool_cli.h"
#include "ui/app_state.h"

namespace {

constexpr const char* kProgram = "kerbsentry-choose";

// The chooser reads texts in pairs until it meets an empty one, so the list needs a second zero at
// its end. "WAV Files" and "*.wav" make 9 + 1 + 5 + 1 + 1 = 17 units. An empty name puts a zero
// first and ends the list at once, which leaves the chooser without a filter.
std::u16string FilterOf(const std::string& name, const std::string& patterns) {
    std::u16string filter = ks::Utf8ToUtf16(name);
    filter += u'\0';
    filter += ks::Utf8ToUtf16(patterns);
    filter += u'\0';
    filter += u'\0';
    return filter;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{
        "Opens the program's file chooser on the device root and prints the device path "
        "of the file chosen (nothing when cancelled)."};
    cli.name(kProgram);
    ks::AddCommonOptions(cli);
    std::string deviceRoot;
    std::string folder = "\\";
    std::string filterName = "WAV Files";
    std::string patterns = "*.wav";
    std::string title;
    // Zero lies outside the 1 to 8 the option accepts, so it marks that no scale was given.
    int scale = 0;
    ks::AddDeviceRootOption(cli, deviceRoot);
    cli.add_option("--folder", folder, "the device folder it opens in, e.g. '\\My Documents'")
        ->capture_default_str();
    cli.add_option("--filter-name", filterName, "the filter's name")->capture_default_str();
    cli.add_option("--filter", patterns, "the filter's patterns, ';' between them")
        ->capture_default_str();
    cli.add_option("--title", title,
                   "the chooser's title (default: the program's, in the device's language)");
    cli.add_option("--scale", scale, "the screen scale (default: from the screen)")
        ->check(CLI::Range(1, 8));
    cli.footer("Exit status: 0 a file was chosen, 1 cancelled or failed, 2 wrong usage.");
    // A negative result means carry on; zero or more is the exit status to end with.
    if (const int code = ks::ParseCommandLine(cli, argc, argv); code >= 0) {
        return code;
    }

    // Qt sees only the program's name, never this tool's own options. QApplication keeps
    // references to both variables, so they must live as long as app.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    ks::SetScreenScale(scale);
    ks::ConfigureProgramFolder(ks::DeviceRootOrDefault(deviceRoot));
    // The language of the device's settings, as the program would speak it.
    ks::LoadSettings(ks::AppSettings());
    ks::ApplyLanguage(ks::AppSettings().Language);
    const auto library = ks::Fs().HostPath(ks::kFileChooserLibrary);
    // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of the dialog.
    void* handle = library ? dlopen(library->c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (handle == nullptr) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, library ? library->c_str() : "tgetfile.so",
                     dlerror());
        return 1;
    }
    // dlsym gives an untyped pointer, so nothing checks that the export's signature agrees with
    // this type.
    auto function = reinterpret_cast<ks::TGetFileFunction>(dlsym(handle, ks::kTGetFileExport));
    if (function == nullptr) {
        std::fprintf(stderr, "%s: %s: no export %s\n", kProgram, library->c_str(),
                     ks::kTGetFileExport);
        return 1;
    }
    // The record holds bare pointers into these three strings, so they must stay alive and
    // unchanged until the call returns.
    const std::u16string initial = ks::Utf8ToUtf16(folder);
    const std::u16string filter = FilterOf(filterName, patterns);
    const std::u16string caption = title.empty() ? ks::SelectFileTitle() : ks::Utf8ToUtf16(title);
    ks::ShareChooserTexts();
    // An empty text means no current file, so the chooser preselects no row.
    char16_t file[ks::kChooserFileChars] = u"";
    ks::OpenFileName record{};
    record.lStructSize = ks::kOpenFileNameSize;
    record.hInstance = ks::OwnProgramInstance();
    record.lpstrFilter = filter.c_str();
    record.nFilterIndex = 1;
    record.lpstrFile = file;
    // Counted in char16_t units with the closing zero: a path of n units fits when n + 1 is no
    // more than this.
    record.nMaxFile = ks::kChooserFileChars;
    record.lpstrInitialDir = initial.c_str();
    record.lpstrTitle = caption.c_str();
    record.Flags = ks::kOfnPathMustExist | ks::kOfnFileMustExist;
    const int chosen = function(0, &record);
    // Zero stands for a cancelled dialog as well as for a file that has vanished or a path too
    // long for the buffer.
    if (chosen == 0) {
        return 1;
    }
    std::printf("%s\n", ks::Utf16ToUtf8(file).c_str());
    return 0;
}
