#pragma once
// The command line of kerbsentry, read before Qt starts so that --help and --version work
// without a display.

#include <string>
#include <vector>

#include "app/startup.h"

namespace ks {

struct CommandLine {
    std::string deviceRoot;  // empty: the default device root
    std::string soundLog;
    bool trace = false;
    std::string traceFile;  // empty: standard error
    int scale = 0;          // 0: the screen's own factor
    StartOptions start;
    // argv[0] and the options meant for Qt itself (-platform, -display, ...), for QApplication.
    std::vector<std::string> qtArguments;
};

// Reads argv into line. Returns -1 when the program is to run; else the exit code to end with,
// after the help or version (standard output, 0) or the reason and the usage (standard
// error, 2).
int ParseCommandLine(int argc, char** argv, CommandLine& line);

}  // namespace ks
