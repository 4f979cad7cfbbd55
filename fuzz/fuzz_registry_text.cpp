// Registry text from anywhere: parsing never crashes, and what it accepts is well formed.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<ks::RegChange> changes;
    std::string error;
    bool ok = ks::ParseRegistryText(text, changes, error);
    // Success and an error text exclude each other, and a failed parse must not leave a partial
    // list that a caller might apply.
    if (ok != error.empty() || (!ok && !changes.empty()))
        std::abort();
    for (const ks::RegChange& c : changes) {
        if (c.root != ks::kHkeyCurrentUser && c.root != ks::kHkeyLocalMachine)
            std::abort();
        // A DWORD is exactly 4 bytes; the size is checked only for changes that set a value.
        if (c.kind == ks::RegChange::Kind::kSetValue && c.type == ks::kRegDword &&
            c.data.size() != 4) {
            std::abort();
        }
    }
    return 0;
}
