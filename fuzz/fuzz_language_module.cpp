// Language module bytes from anywhere: parsing never crashes, and every text it yields formats
// into a message of bounded size whatever its placeholders ask for.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "data/language_module.h"
#include "platform/text.h"

namespace {

// Each character of a text gives at most one argument's worth or the widest number.
bool Bounded(const std::u16string& format, const std::u16string& out, std::size_t argChars) {
    const std::size_t widest = static_cast<std::size_t>(ks::kMaxFormatWidth) + 20;
    return out.size() <= format.size() * (widest + argChars) + 1;
}

void Check(const std::u16string& text) {
    constexpr std::u16string_view kName = u"Evil.ov2";
    std::u16string out = ks::FormatText(text, {kName, -2147483647 - 1, 4294967295u, kName});
    if (!Bounded(text, out, kName.size())) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ks::TextModule module = ks::ParseTextModule(bytes);
    if (module.builtIn) {
        std::abort();
    }
    for (const auto& [id, text] : module.strings) {
        Check(text);
    }
    for (const auto& [templateId, controls] : module.dialogs) {
        for (const auto& [control, text] : controls) {
            Check(text);
        }
    }
    return 0;
}
