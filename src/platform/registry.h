#pragma once
// The device registry: two roots, keys named by backslash paths (without regard to case, as on
// the device), typed values. Kept in SQLite at "<device root>/registry.db" (mode 0600).
//
// A key opened for writing collects its changes and commits them in one transaction when it is
// closed: a save that dies halfway leaves the previous values, a completed one survives a crash.
// Other handles see a writer's changes only after that close; the writing handle itself sees
// them at once. A key opened for reading takes all its values in one read at its first query
// and keeps them until this process commits a change (an open reader does not follow another
// process's writes). Results are the platform's integers; nothing is thrown.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ks {

// Key handles: the two roots, or keys opened below them. 0 is no key.
using RegKey = std::uint32_t;
inline constexpr RegKey kRegNoKey = 0;
inline constexpr RegKey kHkeyCurrentUser = 0x80000001u;
inline constexpr RegKey kHkeyLocalMachine = 0x80000002u;

// Value types.
inline constexpr std::uint32_t kRegSz = 1;      // UTF-16 text with its terminating zero
inline constexpr std::uint32_t kRegBinary = 3;  // raw bytes
inline constexpr std::uint32_t kRegDword = 4;   // 4 bytes, little-endian

// The largest value the registry keeps (1 MiB).
inline constexpr std::uint32_t kRegMaxValueBytes = 1u << 20;

// Results.
inline constexpr long kRegOk = 0;
inline constexpr long kRegNotFound = 2;       // no such key or value
inline constexpr long kRegAccessDenied = 5;   // a change through a key opened for reading
inline constexpr long kRegInvalidHandle = 6;  // not an open key
inline constexpr long kRegInvalidArgument = 87;
inline constexpr long kRegMoreData = 234;        // the caller's buffer is too small
inline constexpr long kRegNoMoreItems = 259;     // enumeration index past the end
inline constexpr long kRegStorageFailed = 1009;  // the database cannot be opened or written

enum class RegAccess { kRead, kWrite };

// Opens the key subkey below parent ("Software\Kerbsentry Software\Kerbsentry"); an empty subkey
// opens parent itself again. The key must exist.
[[nodiscard]] long RegOpenKey(RegKey parent, std::u16string_view subkey, RegAccess access,
                              RegKey* result);
// Opens subkey for writing, creating it and the keys on its way (when it is closed).
[[nodiscard]] long RegCreateKey(RegKey parent, std::u16string_view subkey, RegKey* result);
// Releases the handle; for a key opened for writing, commits its changes first. The handle is
// released even when the commit fails (kRegStorageFailed: nothing of it was stored).
long RegCloseKey(RegKey key);

// Reads a value. type and data may be null. With data null, size receives the value's size.
// Otherwise *size is the capacity of data on entry; a value larger than that fails with
// kRegMoreData, copies nothing and reports the size needed in *size. On success *size is the
// value's size. An empty name is the key's default value.
[[nodiscard]] long RegQueryValue(RegKey key, std::u16string_view name, std::uint32_t* type,
                                 void* data, std::uint32_t* size);
// Sets a value (any type number is kept as given; kRegDword needs size 4).
[[nodiscard]] long RegSetValue(RegKey key, std::u16string_view name, std::uint32_t type,
                               const void* data, std::uint32_t size);
[[nodiscard]] long RegDeleteValue(RegKey key, std::u16string_view name);
// Deletes subkey below parent with everything below it, in its own transaction. A root
// cannot be deleted.
[[nodiscard]] long RegDeleteKey(RegKey parent, std::u16string_view subkey);

// The index-th subkey name, respectively value name and type, in the order of their names
// without regard to case; kRegNoMoreItems past the end.
[[nodiscard]] long RegEnumKey(RegKey key, std::uint32_t index, std::u16string* name);
[[nodiscard]] long RegEnumValue(RegKey key, std::uint32_t index, std::u16string* name,
                                std::uint32_t* type);

// A batch of changes stored in one transaction: all of it or nothing (the text import uses it).
struct RegChange {
    enum class Kind { kCreateKey, kDeleteKey, kSetValue, kDeleteValue };
    Kind kind = Kind::kCreateKey;
    RegKey root = kHkeyCurrentUser;
    std::u16string path;  // below root
    std::u16string name;  // values only
    std::uint32_t type = kRegBinary;
    std::vector<std::uint8_t> data;
};
[[nodiscard]] long RegApplyChanges(const std::vector<RegChange>& changes);

// Where the registry lives. By default it follows the current file system: "registry.db" in the
// host folder of the device root, reopened when the device root changes (keys still open on
// the old one become invalid).
// SetRegistryDatabase fixes a host path instead (":memory:" for a registry that lives only as
// long as the connection, for tests); an empty path returns to the default.
void SetRegistryDatabase(std::string hostPath);
// The host path of the database in use (or that would be used).
std::string RegistryDatabasePath();
// Closes the database connection; open handles become invalid. The next call reopens it.
void CloseRegistry();

// Names of the roots in text form: "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE".
std::u16string_view RegRootName(RegKey root);
// The root with that name (without regard to case), or kRegNoKey.
[[nodiscard]] RegKey RegRootByName(std::u16string_view name);

}  // namespace ks
