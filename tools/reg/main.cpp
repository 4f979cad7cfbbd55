// kerbsentry-reg: the device registry as text, for people and for tests that seed settings.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/device_fs.h"
#include "platform/registry.h"
#include "platform/registry_text.h"

namespace {

constexpr const char* kUsage =
    "usage: kerbsentry-reg [--device-root DIR] export\n"
    "       kerbsentry-reg [--device-root DIR] import FILE\n"
    "\n"
    "export       writes the whole registry to standard output in the registry editor's text\n"
    "             form (\"Windows Registry Editor Version 5.00\").\n"
    "import FILE  merges FILE (\"-\" for standard input) into the registry. The whole file is\n"
    "             checked first and stored in one transaction: a malformed file changes nothing.\n"
    "\n"
    "The registry is DIR/registry.db; DIR defaults to $KERBSENTRY_DEVICE_ROOT, else\n"
    "$XDG_DATA_HOME/kerbsentry/device, else ~/.local/share/kerbsentry/device.\n"
    "Exit status: 0 done, 1 failed (message on standard error), 2 wrong usage.\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    std::string root = ks::TakeDeviceRootArgument(argc, argv);
    if (argc < 2) {
        return Usage();
    }
    std::string command = argv[1];
    if (command == "export" && argc == 2) {
        ks::ConfigureDeviceRoot(root);
        std::string text;
        if (!ks::ExportRegistryText(text)) {
            std::fprintf(stderr, "kerbsentry-reg: cannot read %s\n",
                         ks::RegistryDatabasePath().c_str());
            return 1;
        }
        std::fwrite(text.data(), 1, text.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (command == "import" && argc == 3) {
        std::string file = argv[2];
        std::string text;
        if (file == "-") {
            text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        } else {
            std::ifstream in(file, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "kerbsentry-reg: cannot open %s\n", file.c_str());
                return 1;
            }
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        ks::ConfigureDeviceRoot(root);
        std::string error;
        if (ks::ImportRegistryText(text, error) != ks::kRegOk) {
            std::fprintf(stderr, "kerbsentry-reg: %s: %s; nothing was imported\n",
                         file == "-" ? "<stdin>" : file.c_str(), error.c_str());
            return 1;
        }
        return 0;
    }
    return Usage();
}
