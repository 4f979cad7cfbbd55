#pragma once
// Where `validate` takes the security code from, so that it need not stand on the command line
// (where every user of the machine can read it in the process list).

#include <cstdio>
#include <string>

namespace ks {

// The first line of stream, without its line end, at most maxBytes of it; false when nothing
// could be read (an empty first line is read as "").
bool ReadCodeLine(std::FILE* stream, std::string& code, std::size_t maxBytes);
// The first line of the host file path; false when it cannot be read.
bool ReadCodeFile(const std::string& path, std::string& code, std::size_t maxBytes);
// Asks on standard error and reads the answer from the terminal on standard input with its
// echo off; false when standard input is no terminal or nothing was read.
bool AskCodeAtTerminal(const char* prompt, std::string& code, std::size_t maxBytes);

}  // namespace ks
