// kerbsentry-reg: the device registry as text, for people and for tests that seed settings.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/device_fs.h"
#include "platform/registry.h"
#include "platform/registry_text.h"
#include "tool_cli.h"

namespace {

constexpr char kProgram[] = "kerbsentry-reg";

constexpr const char* kDescription =
    "usage: kerbsentry-reg [--device-root DIR] export\n"
    "       kerbsentry-reg [--device-root DIR] import FILE\n"
    "\n"
    "export       writes the whole registry to standard output in the registry editor's text\n"
    "             form (\"Windows Registry Editor Version 5.00\"). Keys nested deeper than 512\n"
    "             levels, which only a damaged database holds, are left out (exit status 1).\n"
    "import FILE  merges FILE (\"-\" for standard input) into the registry. The whole file is\n"
    "             checked first and stored in one transaction: a malformed file changes nothing.\n"
    "\n"
    "The registry is DIR/registry.db.";

// A dash selects standard input, and other names are opened as paths. Binary mode hands the bytes
// of a file to the import as they are stored.
bool ReadInput(const std::string& file, std::string& text) {
    if (file == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return !std::cin.bad();
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The text goes to standard output before leftOut is looked at, so an incomplete export still
// delivers what could be exported and only the exit status and the message tell it from a full
// one.
int Export() {
    std::string text;
    std::size_t leftOut = 0;
    if (!ks::ExportRegistryText(text, leftOut)) {
        return ks::Fail(kProgram, ks::RegistryDatabasePath(), "cannot read the registry");
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    const bool written = std::fflush(stdout) == 0;
    if (leftOut > 0) {
        // What an import could not take back is not exported either, and the export is not
        // whole: said, and failed, so that nobody takes it for a full copy.
        return ks::Fail(kProgram, ks::RegistryDatabasePath(),
                        std::to_string(leftOut) + " key(s) nested deeper than " +
                            std::to_string(ks::kRegMaxTextDepth) +
                            " levels were left out, with everything below them");
    }
    return written ? ks::kExitDone : ks::kExitFailed;
}

// The file is read before the registry is opened: a file that cannot be read touches nothing.
int Import(const std::string& file, const std::string& root) {
    std::string text;
    const std::string shown = file == "-" ? "<stdin>" : file;
    if (!ReadInput(file, text)) {
        return ks::Fail(kProgram, shown, "cannot open");
    }
    // Must come after the input is read and before ImportRegistryText, which is the first call
    // here to work on the registry. Export leaves this step to main, since it has no input that
    // could fail beforehand.
    ks::ConfigureDeviceRoot(root);
    std::string error;
    if (ks::ImportRegistryText(text, error) != ks::kRegOk) {
        return ks::Fail(kProgram, shown, error + "; nothing was imported");
    }
    return ks::kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app(kDescription, kProgram);
    ks::AddCommonOptions(app);
    std::string root;
    ks::AddDeviceRootOption(app, root);
    // Exactly one subcommand has to be given, which is why main tests for import alone further
    // down and takes the other case to be export.
    app.require_subcommand(1);
    app.add_subcommand("export", "the registry as text");
    std::string file;
    CLI::App* importCommand = app.add_subcommand("import", "merge FILE into the registry");
    // The option keeps a reference to file and fills it during parsing, so file must live until
    // then and is empty before.
    importCommand->add_option("FILE", file, "a .reg file, - for standard input")->required();
    // A result of 0 or more is an exit status and ends the program here; a negative one means that
    // the command line was accepted and the work can start.
    if (const int code = ks::ParseCommandLine(app, argc, argv); code >= 0) {
        return code;
    }
    if (importCommand->parsed()) {
        return Import(file, ks::DeviceRootOrDefault(root));
    }
    ks::ConfigureDeviceRoot(ks::DeviceRootOrDefault(root));
    return Export();
}
