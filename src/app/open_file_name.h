#pragma once
// The record a file-chooser library is called with: the device's wide-character
// OPENFILENAME, and the program instance through which the library reaches device paths.
// Shared with the chooser library (tools/tgetfile), so it holds plain C types only.

#include <cstdint>

namespace ks {

inline constexpr std::uint32_t kOpenFileNameSize = 76;  // as the device declares the record
inline constexpr std::uint32_t kOfnPathMustExist = 0x00000800;
inline constexpr std::uint32_t kOfnFileMustExist = 0x00001000;

// What "the program's instance" gives a library on this platform: conversions between device
// paths (UTF-16, backslashes) and host paths (UTF-8). Each returns 1 on success, 0 when the
// path is not valid or does not fit.
struct ProgramInstance {
    std::uint32_t size;
    int (*hostPath)(const char16_t* devicePath, char* hostPath, std::uint32_t hostBytes);
    int (*devicePath)(const char* hostPath, char16_t* devicePath, std::uint32_t deviceChars);
};

struct OpenFileName {
    std::uint32_t lStructSize;
    std::uintptr_t hwndOwner;  // an X11 window id, 0 for none
    const ProgramInstance* hInstance;
    const char16_t* lpstrFilter;  // pairs of zero-terminated texts, ended by an empty text
    char16_t* lpstrCustomFilter;
    std::uint32_t nMaxCustFilter;
    std::uint32_t nFilterIndex;  // 1-based
    char16_t* lpstrFile;         // the current file name on entry, the chosen path on return
    std::uint32_t nMaxFile;      // capacity of lpstrFile in characters
    char16_t* lpstrFileTitle;
    std::uint32_t nMaxFileTitle;
    const char16_t* lpstrInitialDir;
    const char16_t* lpstrTitle;
    std::uint32_t Flags;
    std::uint16_t nFileOffset;
    std::uint16_t nFileExtension;
    const char16_t* lpstrDefExt;
    std::intptr_t lCustData;
    void* lpfnHook;
    const char16_t* lpTemplateName;
};

// The one export of a chooser library: flag 0 for an open dialog. Non-zero when the user
// confirmed a file, whose full device path is then in lpstrFile.
using TGetFileFunction = int (*)(int flag, OpenFileName* record);
inline constexpr char kTGetFileExport[] = "tGetFile";

}  // namespace ks
