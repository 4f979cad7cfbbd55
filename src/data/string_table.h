#pragma once
// The program's own English string table.

namespace ks {

// The English text of string id, or nullptr when the program has no such string.
const char16_t* EnglishText(int id);

}  // namespace ks
