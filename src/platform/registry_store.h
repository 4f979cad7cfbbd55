#pragma once
// The registry's SQLite store: a table of keys (each below its parent, names matched folded) and
// a table of their values. Key ids are the store's; the two roots have fixed ones. Used under
// the registry's lock only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

struct sqlite3;

namespace ks::registry_detail {

inline constexpr std::int64_t kNoKeyId = -1;

// The store id of a root key.
std::int64_t RootId(RegKey root);
// A name as keys and values are matched: folded case, UTF-8.
std::string Folded(std::u16string_view name);
// The elements of a backslash path; empty elements are dropped.
std::vector<std::u16string> SplitPath(std::u16string_view path);

struct ValueRow {
    std::u16string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

// Values of one key by folded name.
using ValueMap = std::map<std::string, ValueRow, std::less<>>;

class RegistryStore {
  public:
    RegistryStore() = default;
    ~RegistryStore() { Close(); }
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // Opens the database at path (":memory:" for one that lives as long as the connection).
    // Stays closed when nothing usable is there; opens read-only where it cannot be written.
    void Open(const std::string& path);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    // The path that Open succeeded with; empty while closed.
    const std::string& OpenPath() const { return openPath_; }

    // The id of the key at path below root, respectively below the key id, or kNoKeyId.
    std::int64_t Lookup(RegKey root, const std::vector<std::u16string>& path);
    std::int64_t LookupBelow(std::int64_t id, const std::vector<std::u16string>& path);
    // Inside a transaction: the key at path below root, with the keys on its way, created
    // when missing; kNoKeyId when that fails.
    std::int64_t Ensure(RegKey root, const std::vector<std::u16string>& path);
    // The subkey element of the key id, created when missing.
    std::int64_t Ensure(std::int64_t id, const std::u16string& element);
    // The key id with everything below it.
    bool DeleteTree(std::int64_t id);

    bool SetValue(std::int64_t key, const std::u16string& name, std::uint32_t type,
                  const std::vector<std::uint8_t>& data);
    bool DeleteValue(std::int64_t key, const std::u16string& name);
    std::optional<ValueRow> GetValue(std::int64_t key, std::u16string_view name);
    // In the order of their folded names.
    std::vector<ValueRow> Values(std::int64_t key);
    ValueMap ValuesByFolded(std::int64_t key);
    // In the order of their folded names.
    std::vector<std::u16string> SubkeyNames(std::int64_t id);

    // Runs body inside one write transaction, all or nothing: committed when body returns
    // kRegOk, rolled back otherwise. body's result, or kRegStorageFailed when the
    // transaction cannot begin or commit.
    template <typename Body>
    long Transaction(Body body) {
        if (!Exec("BEGIN IMMEDIATE")) {
            return kRegStorageFailed;
        }
        long result = body();
        if (result == kRegOk && !Exec("COMMIT")) {
            result = kRegStorageFailed;
        }
        if (result != kRegOk) {
            Exec("ROLLBACK");
        }
        return result;
    }

  private:
    bool Exec(const char* sql);
    bool OpenDatabase(const std::string& path, bool readOnly);

    sqlite3* db_ = nullptr;
    std::string openPath_;
};

}  // namespace ks::registry_detail
