/*
 * Builds a text of fields that each end in a separator, and cuts such a text into fields in place.
 * Text and field table start in inline arrays and move to the heap when they outgrow them. Split
 * overwrites the separators with NULs, so Data() then reads as the first field alone; call Clear
 * before composing again. Field pointers lead into the text buffer and last only until it is
 * cleared or replaced.
 */
#include "navlink/arguments.h"

#include <cstring>
#include <new>

namespace ks {
namespace {
const char kEmptyField[] = "";
}

DelimitedArguments::DelimitedArguments(char separator) : separator_(separator) {
    inlineText_[0] = '\0';
}

DelimitedArguments::~DelimitedArguments() {
    Clear();
}

void DelimitedArguments::Clear() {
    delete[] heapText_;
    heapText_ = nullptr;
    delete[] heapFields_;
    heapFields_ = nullptr;
    inlineText_[0] = '\0';
    fieldCount_ = 0;
    heapCapacity_ = 0;
    heapFieldsBytes_ = 0;
}

bool DelimitedArguments::Append(const char* text) {
    if (text == nullptr) {
        text = kEmptyField;
    }
    const std::size_t add = std::strlen(text);
    const std::size_t have = std::strlen(Data());
    // The text, its separator and the terminator must fit: have + add + 2 bytes.
    if (heapText_ == nullptr && have + add + 1 >= kInlineText) {
        std::size_t capacity = kFirstHeapText;
        while (have + add + 1 >= capacity) {
            capacity += kHeapGrowth;
        }
        char* heap = new (std::nothrow) char[capacity];
        if (heap == nullptr) {
            return false;
        }
        std::memcpy(heap, inlineText_, have + 1);
        heapText_ = heap;
        heapCapacity_ = capacity;
    } else if (heapText_ != nullptr && have + add + 1 >= heapCapacity_) {
        std::size_t capacity = heapCapacity_ + kHeapGrowth;
        while (have + add + 1 >= capacity) {
            capacity += kHeapGrowth;
        }
        char* heap = new (std::nothrow) char[capacity];
        if (heap == nullptr) {
            return false;
        }
        // The old buffer is freed only after the new one is obtained and filled, which keeps the
        // list unchanged on failure.
        std::memcpy(heap, heapText_, have + 1);
        delete[] heapText_;
        heapText_ = heap;
        heapCapacity_ = capacity;
    }
    char* end = Data() + have;
    // A field can never carry the separator or a line break: either would change what the
    // reader takes for fields and lines.
    for (std::size_t i = 0; i < add; ++i) {
        char c = text[i];
        end[i] = (c == separator_ || c == '\n' || c == '\r') ? '_' : c;
    }
    end[add] = separator_;
    end[add + 1] = '\0';
    return true;
}

void DelimitedArguments::Split() {
    delete[] heapFields_;
    heapFields_ = nullptr;
    heapFieldsBytes_ = 0;
    fieldCount_ = 0;
    char* text = Data();
    if (text[0] == '\0') {
        return;
    }
    const std::size_t length = std::strlen(text);
    std::size_t separators = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == separator_) {
            ++separators;
        }
    }
    const char** table = inlineFields_;
    // The table also takes the part after the last separator: 30 separators need 31 entries and
    // stay inline, 31 need the heap.
    if (separators + 1 >= kInlineFields) {
        heapFields_ = new (std::nothrow) const char*[separators + 1];
        if (heapFields_ == nullptr) {
            // The text is still uncut here and the field count is 0, so Field() answers "".
            return;
        }
        heapFieldsBytes_ = (separators + 1) * sizeof(const char*);
        table = heapFields_;
    }
    std::size_t n = 0;
    table[n++] = text;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == separator_) {
            text[i] = '\0';
            table[n++] = text + i + 1;
        }
    }
    // Only terminated fields count: "a|b|" and "a|b|c" both give 2, and Field() does not return
    // the tail.
    fieldCount_ = static_cast<int>(separators);
}

const char* DelimitedArguments::Field(int i) const {
    if (i < 0 || i >= fieldCount_) {
        return kEmptyField;
    }
    const char* const* table = heapFields_ != nullptr ? heapFields_ : inlineFields_;
    return table[i];
}

int DelimitedArguments::Reserve(std::size_t n) {
    // The old text is gone even when 0 is returned; Data() is then the empty inline buffer.
    Clear();
    if (n == 0) {
        return 0;
    }
    heapText_ = new (std::nothrow) char[n];
    if (heapText_ == nullptr) {
        return 0;
    }
    heapCapacity_ = n;
    heapText_[0] = '\0';
    return 1;
}

}  // namespace ks
