#pragma once
// A registry key that closes itself when it goes. While nothing is open it holds kRegNoKey, so
// that every read through it gives its default.

#include <string_view>

#include "platform/registry.h"

namespace ks {

class ScopedRegKey {
  public:
    ScopedRegKey() = default;
    // Opened for reading, or no key (the result is not wanted: reads then give defaults).
    ScopedRegKey(RegKey parent, std::u16string_view subkey) {
        static_cast<void>(OpenForReading(parent, subkey));
    }
    ~ScopedRegKey() { static_cast<void>(Close()); }
    ScopedRegKey(const ScopedRegKey&) = delete;
    ScopedRegKey& operator=(const ScopedRegKey&) = delete;

    // A subkey below a parent that did not open stays unopened without asking the registry.
    [[nodiscard]] long OpenForReading(RegKey parent, std::u16string_view subkey) {
        static_cast<void>(Close());
        if (parent == kRegNoKey) {
            return kRegInvalidHandle;
        }
        return Keep(RegOpenKey(parent, subkey, RegAccess::kRead, &key_));
    }
    [[nodiscard]] long Create(RegKey parent, std::u16string_view subkey) {
        static_cast<void>(Close());
        return Keep(RegCreateKey(parent, subkey, &key_));
    }
    // For a key opened for writing, the result of storing its changes; kRegOk when none is open.
    [[nodiscard]] long Close() {
        if (key_ == kRegNoKey) {
            return kRegOk;
        }
        const RegKey key = key_;
        key_ = kRegNoKey;
        return RegCloseKey(key);
    }

    [[nodiscard]] bool IsOpen() const { return key_ != kRegNoKey; }
    [[nodiscard]] RegKey Key() const { return key_; }

  private:
    long Keep(long result) {
        if (result != kRegOk) {
            key_ = kRegNoKey;
        }
        return result;
    }

    RegKey key_ = kRegNoKey;
};

}  // namespace ks
