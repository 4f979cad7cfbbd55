#pragma once
// Stores a batch of registry changes, one after the other, inside a transaction the caller
// holds. Nothing else changes the database meanwhile, so each key is found once, its stored
// values are read once, and a value already stored as given is not written again: a save of an
// unchanged catalogue writes next to nothing.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_store.h"

namespace ks::registry_detail {

class BatchWriter {
  public:
    explicit BatchWriter(RegistryStore& store) : store_(store) {}

    // False when the store fails; the caller then rolls the transaction back.
    bool Apply(const RegChange& change);

  private:
    // The key that the last value was set in: the run of values that follows it in the same
    // key goes there without looking the key up again.
    struct LastKey {
        RegKey root = kRegNoKey;
        const std::u16string* path = nullptr;
        std::int64_t id = kNoKeyId;
        ValueMap* values = nullptr;
    };

    bool InLastKey(const RegChange& change) const;
    std::int64_t EnsureKey(RegKey root, const std::vector<std::u16string>& path);
    bool DeleteKey(RegKey root, const std::vector<std::u16string>& path);
    bool SetValue(const RegChange& change, const std::vector<std::u16string>& path);
    bool DeleteValue(const RegChange& change, const std::vector<std::u16string>& path);
    // Writes the value unless values (the key's stored ones) already hold it as given.
    bool StoreValue(ValueMap& values, std::int64_t id, const RegChange& change);

    RegistryStore& store_;
    // Key ids by root and folded path ("a\b\"), and the stored values of keys by id.
    std::map<std::pair<RegKey, std::string>, std::int64_t> keyIds_;
    std::map<std::int64_t, ValueMap> stored_;
    LastKey last_;
};

}  // namespace ks::registry_detail
