#pragma once
// The file chooser: an outside library loaded at run time, without which the program does not
// start. The next choice opens in the folder of the previous one.

#include <QWidget>
#include <string>

#include "app/open_file_name.h"

namespace ks {

inline constexpr std::size_t kChooserFolderChars = 256;
inline constexpr std::size_t kChooserFileChars = 256;
// The library's file in the program folder (the device's "tgetfile.dll").
inline constexpr char16_t kFileChooserLibrary[] = u"\\Program Files\\Kerbsentry\\tgetfile.so";
// The filter the sound-file buttons pass.
inline constexpr char16_t kWavFilter[] = u"WAV Files\0*.wav\0";
inline constexpr std::size_t kWavFilterChars = sizeof(kWavFilter) / sizeof(char16_t);

// 1 when the library is (or already was) loaded; ChooserFolder() is "\" afterwards.
int LoadFileChooser();
// The chooser's title in the language of the program's texts.
std::u16string SelectFileTitle();
// Hands the library its button texts in the language of the program's texts (SelectFile does
// so before each choice; a caller of the library's function of its own must too).
void ShareChooserTexts();
// Where LoadFileChooser looks for the library: its host path, else its device path.
std::string FileChooserLibraryPlace();
// Frees the library if loaded and forgets it.
void ReleaseFileChooser();
bool FileChooserLoaded();
// Non-zero when a file was chosen: file (256 characters) then holds its full path. 0 when the
// user cancelled or the library or its function is missing.
[[nodiscard]] int SelectFile(const ProgramInstance* instance, QWidget* owner,
                             const char16_t* filter, char16_t* file);

// The folder the chooser opens in.
const char16_t* ChooserFolder();
// Where a chosen path leaves the chooser: its folder without the trailing backslash, or "\"
// for a file in the root or a path without a backslash.
[[nodiscard]] std::u16string FolderOfChoice(std::u16string_view path);

// The program's instance as libraries see it (device paths through the current file system).
const ProgramInstance* OwnProgramInstance();

}  // namespace ks
