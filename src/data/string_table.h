#pragma once
// The program's own English string table.

namespace ks {

// The English text of string id, or nullptr when the program has no such string.
const char16_t* EnglishText(int id);
// The English text of control controlId (0: the caption) of dialog template templateId, or
// nullptr when the template keeps the text it was built with.
const char16_t* EnglishDialogText(int templateId, int controlId);

}  // namespace ks
