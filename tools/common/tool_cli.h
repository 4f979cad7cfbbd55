#pragma once
// The command line of the tools: CLI11 with the same habits everywhere (--help on standard
// output, --version, --device-root, exit 0 done, 1 failed, 2 wrong usage, messages in the form
// "program: file: reason").

#include <CLI/CLI.hpp>
#include <string>

namespace ks {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Adds --version (the project's version) and a footer naming the exit codes. A description
// that begins with "usage:" is the help's one usage block.
void AddCommonOptions(CLI::App& app);

// Adds --device-root DIR into root; DeviceRootOrDefault gives the folder to use.
CLI::Option* AddDeviceRootOption(CLI::App& app, std::string& root);
std::string DeviceRootOrDefault(const std::string& root);

// Parses the command line. Returns -1 when the program is to go on; else the exit code to end
// with, after the help or version text (standard output, 0) or a usage error naming the word
// that was not understood (standard error, 2).
[[nodiscard]] int ParseCommandLine(CLI::App& app, int argc, char** argv);

// "program: reason; try --help", one line on standard error; returns kExitUsage.
[[nodiscard]] int UsageError(CLI::App& app, const std::string& reason);

// "program: subject: reason" on standard error (subject left out when empty); returns code.
[[nodiscard]] int Fail(const std::string& program, const std::string& subject,
                       const std::string& reason, int code = kExitFailed);

}  // namespace ks
