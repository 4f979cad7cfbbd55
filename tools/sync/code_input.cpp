#include "code_input.h"

#include <termios.h>
#include <unistd.h>

#include <memory>

namespace ks {

bool ReadCodeLine(std::FILE* stream, std::string& code, std::size_t maxBytes) {
    code.clear();
    bool readAny = false;
    for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) {
        readAny = true;
        if (c == '\n')
            break;
        if (code.size() < maxBytes)
            code += static_cast<char>(c);
    }
    if (!code.empty() && code.back() == '\r')
        code.pop_back();
    return readAny;
}

bool ReadCodeFile(const std::string& path, std::string& code, std::size_t maxBytes) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         std::fclose);
    if (file == nullptr)
        return false;
    return ReadCodeLine(file.get(), code, maxBytes) || std::ferror(file.get()) == 0;
}

bool AskCodeAtTerminal(const char* prompt, std::string& code, std::size_t maxBytes) {
    termios before{};
    if (::isatty(STDIN_FILENO) == 0 || ::tcgetattr(STDIN_FILENO, &before) != 0)
        return false;
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios quiet = before;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;  // the line end still shows, so the next output starts afresh
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) != 0)
        return false;
    const bool read = ReadCodeLine(stdin, code, maxBytes);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &before);
    return read;
}

}  // namespace ks
