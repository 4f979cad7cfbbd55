/*
 * Routes message boxes to the installed backend, or to one that prints the text and answers at
 * once when none is installed.
 */
#include "platform/message_box.h"

#include <cstdio>

#include "platform/text.h"

namespace ks {
namespace {
MessageBoxes* g_current = nullptr;
}

int FirstButton(unsigned flags) {
    // Icon bits are masked off first: kMbYesNo | kMbIconError is 0x14, leaves 0x4 and gives
    // kIdYes.
    return (flags & kMbButtonMask) == kMbYesNo ? kIdYes : kIdOk;
}

int StderrMessageBoxes::Show(WindowHandle, std::u16string_view text, std::u16string_view caption,
                             unsigned flags) {
    std::fprintf(stderr, "%s: %s\n", Utf16ToUtf8(caption).c_str(), Utf16ToUtf8(text).c_str());
    return FirstButton(flags);
}

MessageBoxes& CurrentMessageBoxes() {
    static StderrMessageBoxes fallback;
    return g_current != nullptr ? *g_current : fallback;
}

void SetCurrentMessageBoxes(MessageBoxes* boxes) { g_current = boxes; }

}  // namespace ks
