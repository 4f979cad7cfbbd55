#include "data/language_module.h"

#include "data/string_table.h"
#include "platform/text.h"

namespace ks {
namespace {

char16_t g_text[kTextBufferChars];
char16_t g_shortText[kShortTextBufferChars];

const char16_t* Fill(char16_t* buffer, int chars, int id) {
    const char16_t* text = EnglishText(id);
    CopyCut(buffer, static_cast<std::size_t>(chars), text != nullptr ? text : u"");
    return buffer;
}

}  // namespace

const char16_t* LoadText(int id) { return Fill(g_text, kTextBufferChars, id); }
const char16_t* LoadShortText(int id) { return Fill(g_shortText, kShortTextBufferChars, id); }

}  // namespace ks
