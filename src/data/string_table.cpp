#include "data/string_table.h"

namespace ks {
namespace {

struct StringEntry {
    int id;
    const char16_t* text;
};

constexpr StringEntry kEnglish[] = {
    {115, u"Error"},
    {182, u"Overlay '%s' contains data Kerbsentry can not handle"},
};

}  // namespace

const char16_t* EnglishText(int id) {
    for (const StringEntry& entry : kEnglish) {
        if (entry.id == id) {
            return entry.text;
        }
    }
    return nullptr;
}

const char16_t* EnglishDialogText(int /*templateId*/, int /*controlId*/) { return nullptr; }

}  // namespace ks
