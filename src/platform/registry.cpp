// The key API over the store: open handles, the changes a write handle holds until it is
// closed, and the values a read handle took at its first read.

#include "platform/registry.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "platform/device_fs.h"
#include "platform/registry_batch.h"
#include "platform/registry_store.h"
#include "platform/text.h"

namespace ks {
namespace {

using registry_detail::BatchWriter;
using registry_detail::Folded;
using registry_detail::kNoKeyId;
using registry_detail::RegistryStore;
using registry_detail::RootId;
using registry_detail::SplitPath;
using registry_detail::ValueMap;
using registry_detail::ValueRow;

constexpr std::u16string_view kCurrentUserName = u"HKEY_CURRENT_USER";
constexpr std::u16string_view kLocalMachineName = u"HKEY_LOCAL_MACHINE";

bool IsRoot(RegKey key) {
    return key == kHkeyCurrentUser || key == kHkeyLocalMachine;
}

struct PendingValue {
    std::u16string name;
    bool erase = false;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

struct ValueName {
    std::u16string name;
    std::uint32_t type = 0;
};

// What an enumeration lists, taken once at its index 0 and kept for the indexes after it:
// stepping through a big key costs one pass, not one pass per entry.
struct Listing {
    std::optional<std::vector<std::u16string>> subkeys;
    std::optional<std::vector<ValueName>> values;
};

struct Handle {
    RegKey root = kHkeyCurrentUser;
    std::vector<std::u16string> path;
    bool write = false;
    bool create = false;
    std::int64_t keyId = kNoKeyId;  // read handles: the key as opened
    std::vector<PendingValue> pending;
    // Read handles: every value of the key, taken in one query at the first read, as a read
    // transaction would see them. Dropped whenever this process commits anything.
    std::optional<ValueMap> snapshot;
    Listing listing;  // dropped with the snapshot and by this handle's own changes
};

class Registry {
  public:
    std::mutex mu;
    RegistryStore store;

    ~Registry() { Close(); }

    // Locks, and follows a change of the device root first: handles of the old one end.
    std::unique_lock<std::mutex> Lock() {
        std::unique_lock lock(mu);
        std::string path = Path();
        if (store.IsOpen() && path != store.OpenPath()) {
            Close();
        }
        if (!store.IsOpen() && !path.empty()) {
            store.Open(path);
        }
        return lock;
    }

    void Close() {
        store.Close();
        handles_.clear();
        rootListings_.clear();
    }

    std::string Path() {
        if (!fixedPath_.empty()) {
            return fixedPath_;
        }
        auto root = Fs().HostPath(u"\\");
        return root ? *root + "/registry.db" : std::string();
    }

    void SetFixedPath(std::string path) {
        fixedPath_ = std::move(path);
        Close();
    }

    Handle* Find(RegKey key) {
        auto it = handles_.find(key);
        return it == handles_.end() ? nullptr : &it->second;
    }

    RegKey Add(Handle h) {
        do {
            ++nextHandle_;
            if (nextHandle_ >= 0x80000000u) {
                nextHandle_ = 1;
            }
        } while (handles_.count(nextHandle_) != 0);
        handles_.emplace(nextHandle_, std::move(h));
        return nextHandle_;
    }

    void Remove(RegKey key) { handles_.erase(key); }

    // The listing of an open key, or of a root (which has no handle).
    Listing& ListingOf(RegKey key, Handle* h) {
        return h != nullptr ? h->listing : rootListings_[key];
    }

    // A write transaction of the store; after its commit, read handles read afresh.
    template <typename Body>
    long Transaction(Body body) {
        long result = store.Transaction(body);
        if (result == kRegOk) {
            ForgetSnapshots();
        }
        return result;
    }

  private:
    void ForgetSnapshots() {
        for (auto& [key, handle] : handles_) {
            handle.snapshot.reset();
            handle.listing = Listing{};
        }
        rootListings_.clear();
    }

    std::string fixedPath_;
    std::map<RegKey, Handle> handles_;
    std::map<RegKey, Listing> rootListings_;
    RegKey nextHandle_ = 0;
};

Registry& Reg() {
    static Registry registry;
    return registry;
}

// What a call does with the key it is given.
enum class KeyUse {
    kName,    // names a root or an open key
    kRead,    // reads a root or an open key: the database must be open
    kChange,  // changes a key: only one opened for writing
};

// A call's hold on the registry: its lock, and the open key it was given (none for a root).
// status is kRegOk when the key serves the use.
struct KeyHold {
    std::unique_lock<std::mutex> lock;
    Handle* handle = nullptr;
    long status = kRegOk;
};

KeyHold HoldKey(Registry& reg, RegKey key, KeyUse use) {
    KeyHold hold{reg.Lock()};
    hold.handle = reg.Find(key);
    if (use == KeyUse::kChange) {
        if (hold.handle == nullptr) {
            hold.status = IsRoot(key) ? kRegAccessDenied : kRegInvalidHandle;
        } else if (!hold.handle->write) {
            hold.status = kRegAccessDenied;
        }
    } else if (hold.handle == nullptr && !IsRoot(key)) {
        hold.status = kRegInvalidHandle;
    } else if (use == KeyUse::kRead && !reg.store.IsOpen()) {
        hold.status = kRegStorageFailed;
    }
    return hold;
}

// The root and path that parent (its open handle h, none for a root) + subkey stand for.
void Target(RegKey parent, const Handle* h, std::u16string_view subkey, RegKey& root,
            std::vector<std::u16string>& path) {
    if (h != nullptr) {
        root = h->root;
        path = h->path;
    } else {
        root = parent;
        path.clear();
    }
    for (auto& element : SplitPath(subkey)) {
        path.push_back(std::move(element));
    }
}

// The key id a handle reads from now (write handles follow their path).
std::int64_t ReadId(Registry& reg, RegKey key, const Handle* h) {
    if (h == nullptr) {
        return RootId(key);
    }
    return h->write ? reg.store.Lookup(h->root, h->path) : h->keyId;
}

const PendingValue* PendingFor(const Handle* h, std::u16string_view name) {
    if (h == nullptr) {
        return nullptr;
    }
    const std::string folded = Folded(name);
    for (auto it = h->pending.rbegin(); it != h->pending.rend(); ++it) {
        if (Folded(it->name) == folded) {
            return &*it;
        }
    }
    return nullptr;
}

// A change through a write handle, kept until the handle is closed.
void AddPending(Handle& h, PendingValue change) {
    h.listing.values.reset();
    h.pending.push_back(std::move(change));
}

// The values a read handle took at its first read.
const ValueMap& Snapshot(Registry& reg, Handle& h) {
    if (!h.snapshot) {
        h.snapshot = reg.store.ValuesByFolded(h.keyId);
    }
    return *h.snapshot;
}

bool ValidValue(std::uint32_t type, std::size_t size) {
    return size <= kRegMaxValueBytes && (type != kRegDword || size == 4);
}

long OpenImpl(RegKey parent, std::u16string_view subkey, bool write, bool create, RegKey* result) {
    if (result == nullptr) {
        return kRegInvalidArgument;
    }
    *result = kRegNoKey;
    Registry& reg = Reg();
    KeyHold hold = HoldKey(reg, parent, KeyUse::kRead);
    if (hold.status != kRegOk) {
        return hold.status;
    }
    Handle h;
    Target(parent, hold.handle, subkey, h.root, h.path);
    h.write = write;
    h.create = create;
    if (!create) {
        // Below a key opened for reading the search starts at that key, not at the root.
        const Handle* readParent =
            hold.handle != nullptr && !hold.handle->write ? hold.handle : nullptr;
        h.keyId = readParent != nullptr
                      ? reg.store.LookupBelow(readParent->keyId, SplitPath(subkey))
                      : reg.store.Lookup(h.root, h.path);
        if (h.keyId == kNoKeyId) {
            return kRegNotFound;
        }
    }
    *result = reg.Add(std::move(h));
    return kRegOk;
}

// The value name of the key (its open handle h, none for a root) as the caller sees it now: a
// read handle's from its snapshot, a write handle's own change before the stored value. A value
// not kept by the handle is fetched into fetched. Null when there is none.
const ValueRow* FindValue(Registry& reg, RegKey key, Handle* h, std::u16string_view name,
                          std::optional<ValueRow>& fetched) {
    if (h != nullptr && !h->write) {
        const ValueMap& values = Snapshot(reg, *h);
        auto found = values.find(Folded(name));
        return found != values.end() ? &found->second : nullptr;
    }
    if (const PendingValue* p = PendingFor(h, name)) {
        if (!p->erase) {
            fetched = ValueRow{p->name, p->type, p->data};
        }
    } else if (std::int64_t id = ReadId(reg, key, h); id != kNoKeyId) {
        fetched = reg.store.GetValue(id, name);
    }
    return fetched ? &*fetched : nullptr;
}

std::vector<ValueName> ListValues(Registry& reg, RegKey key, Handle* h) {
    std::map<std::string, ValueName> merged;
    if (h != nullptr && !h->write) {
        for (const auto& [folded, row] : Snapshot(reg, *h)) {
            merged.emplace(folded, ValueName{row.name, row.type});
        }
    } else if (std::int64_t id = ReadId(reg, key, h); id != kNoKeyId) {
        for (auto& row : reg.store.Values(id)) {
            std::string folded = Folded(row.name);
            merged.emplace(std::move(folded), ValueName{std::move(row.name), row.type});
        }
    }
    if (h != nullptr) {
        for (const PendingValue& p : h->pending) {
            if (p.erase) {
                merged.erase(Folded(p.name));
            } else {
                merged[Folded(p.name)] = ValueName{p.name, p.type};
            }
        }
    }
    std::vector<ValueName> names;
    names.reserve(merged.size());
    for (auto& [folded, value] : merged) {
        names.push_back(std::move(value));
    }
    return names;
}

std::vector<std::u16string> ListSubkeys(Registry& reg, RegKey key, Handle* h) {
    std::int64_t id = ReadId(reg, key, h);
    return id == kNoKeyId ? std::vector<std::u16string>() : reg.store.SubkeyNames(id);
}

// Hands the index-th entry of a listing of key to take, under the registry's lock. The listing
// (member of the key's Listing) is made afresh by list at index 0.
template <typename Entry, typename List, typename Take>
long EnumEntry(RegKey key, std::uint32_t index, std::optional<std::vector<Entry>> Listing::*member,
               List list, Take take) {
    Registry& reg = Reg();
    KeyHold hold = HoldKey(reg, key, KeyUse::kRead);
    if (hold.status != kRegOk) {
        return hold.status;
    }
    auto& entries = reg.ListingOf(key, hold.handle).*member;
    if (index == 0 || !entries) {
        entries = list(reg, key, hold.handle);
    }
    if (index >= entries->size()) {
        return kRegNoMoreItems;
    }
    take((*entries)[index]);
    return kRegOk;
}

}  // namespace

long RegOpenKey(RegKey parent, std::u16string_view subkey, RegAccess access, RegKey* result) {
    return OpenImpl(parent, subkey, access == RegAccess::kWrite, false, result);
}

long RegCreateKey(RegKey parent, std::u16string_view subkey, RegKey* result) {
    return OpenImpl(parent, subkey, true, true, result);
}

long RegCloseKey(RegKey key) {
    if (IsRoot(key)) {
        return kRegOk;
    }
    Registry& reg = Reg();
    KeyHold hold = HoldKey(reg, key, KeyUse::kName);
    if (hold.status != kRegOk) {
        return hold.status;
    }
    Handle h = std::move(*hold.handle);
    reg.Remove(key);
    if (!h.write || (!h.create && h.pending.empty())) {
        return kRegOk;
    }
    if (!reg.store.IsOpen()) {
        return kRegStorageFailed;
    }
    return reg.Transaction([&]() -> long {
        std::int64_t id = reg.store.Ensure(h.root, h.path);
        if (id == kNoKeyId) {
            return kRegStorageFailed;
        }
        for (const PendingValue& v : h.pending) {
            bool ok = v.erase ? reg.store.DeleteValue(id, v.name)
                              : reg.store.SetValue(id, v.name, v.type, v.data);
            if (!ok) {
                return kRegStorageFailed;
            }
        }
        return kRegOk;
    });
}

long RegQueryValue(RegKey key, std::u16string_view name, std::uint32_t* type, void* data,
                   std::uint32_t* size) {
    if (data != nullptr && size == nullptr) {
        return kRegInvalidArgument;
    }
    Registry& reg = Reg();
    KeyHold hold = HoldKey(reg, key, KeyUse::kRead);
    if (hold.status != kRegOk) {
        return hold.status;
    }
    std::optional<ValueRow> fetched;
    const ValueRow* row = FindValue(reg, key, hold.handle, name, fetched);
    if (row == nullptr) {
        return kRegNotFound;
    }
    if (type != nullptr) {
        *type = row->type;
    }
    auto needed = static_cast<std::uint32_t>(row->data.size());
    if (data != nullptr) {
        if (*size < needed) {
            *size = needed;
            return kRegMoreData;
        }
        if (needed > 0) {
            std::memcpy(data, row->data.data(), needed);
        }
    }
    if (size != nullptr) {
        *size = needed;
    }
    return kRegOk;
}

long RegSetValue(RegKey key, std::u16string_view name, std::uint32_t type, const void* data,
                 std::uint32_t size) {
    if ((data == nullptr && size != 0) || !ValidValue(type, size)) {
        return kRegInvalidArgument;
    }
    Registry& reg = Reg();
    KeyHold hold = HoldKey(reg, key, KeyUse::kChange);
    if (hold.status != kRegOk) {
        return hold.status;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    AddPending(*hold.handle,
               {std::u16string(name), false, type, std::vector<std::uint8_t>(bytes, bytes + size)});
    return kRegOk;
}

long RegDeleteValue(RegKey key, std::u16string_view name) {
    Registry& reg = Reg();
    KeyHold hold = HoldKey(reg, key, KeyUse::kChange);
    if (hold.status != kRegOk) {
        return hold.status;
    }
    Handle* h = hold.handle;
    bool exists = false;
    if (const PendingValue* p = PendingFor(h, name)) {
        exists = !p->erase;
    } else if (reg.store.IsOpen()) {
        std::int64_t id = reg.store.Lookup(h->root, h->path);
        exists = id != kNoKeyId && reg.store.GetValue(id, name).has_value();
    }
    if (!exists) {
        return kRegNotFound;
    }
    AddPending(*h, {std::u16string(name), true, 0, {}});
    return kRegOk;
}

long RegDeleteKey(RegKey parent, std::u16string_view subkey) {
    Registry& reg = Reg();
    KeyHold hold = HoldKey(reg, parent, KeyUse::kName);
    if (hold.status != kRegOk) {
        return hold.status;
    }
    RegKey root = kRegNoKey;
    std::vector<std::u16string> path;
    Target(parent, hold.handle, subkey, root, path);
    if (path.empty() || SplitPath(subkey).empty()) {
        return kRegInvalidArgument;
    }
    if (!reg.store.IsOpen()) {
        return kRegStorageFailed;
    }
    return reg.Transaction([&]() -> long {
        std::int64_t id = reg.store.Lookup(root, path);
        if (id == kNoKeyId) {
            return kRegNotFound;
        }
        return reg.store.DeleteTree(id) ? kRegOk : kRegStorageFailed;
    });
}

long RegEnumKey(RegKey key, std::uint32_t index, std::u16string* name) {
    if (name == nullptr) {
        return kRegInvalidArgument;
    }
    return EnumEntry(key, index, &Listing::subkeys, ListSubkeys,
                     [&](const std::u16string& found) { *name = found; });
}

long RegEnumValue(RegKey key, std::uint32_t index, std::u16string* name, std::uint32_t* type) {
    if (name == nullptr) {
        return kRegInvalidArgument;
    }
    return EnumEntry(key, index, &Listing::values, ListValues, [&](const ValueName& found) {
        *name = found.name;
        if (type != nullptr) {
            *type = found.type;
        }
    });
}

long RegApplyChanges(const std::vector<RegChange>& changes) {
    for (const RegChange& c : changes) {
        if (!IsRoot(c.root) ||
            (c.kind == RegChange::Kind::kSetValue && !ValidValue(c.type, c.data.size())) ||
            (c.kind == RegChange::Kind::kDeleteKey && SplitPath(c.path).empty())) {
            return kRegInvalidArgument;
        }
    }
    Registry& reg = Reg();
    auto lock = reg.Lock();
    if (!reg.store.IsOpen()) {
        return kRegStorageFailed;
    }
    return reg.Transaction([&]() -> long {
        BatchWriter writer(reg.store);
        for (const RegChange& c : changes) {
            if (!writer.Apply(c)) {
                return kRegStorageFailed;
            }
        }
        return kRegOk;
    });
}

void SetRegistryDatabase(std::string hostPath) {
    Registry& reg = Reg();
    std::lock_guard lock(reg.mu);
    reg.SetFixedPath(std::move(hostPath));
}

std::string RegistryDatabasePath() {
    Registry& reg = Reg();
    std::lock_guard lock(reg.mu);
    return reg.Path();
}

void CloseRegistry() {
    Registry& reg = Reg();
    std::lock_guard lock(reg.mu);
    reg.Close();
}

std::u16string_view RegRootName(RegKey root) {
    if (root == kHkeyCurrentUser) {
        return kCurrentUserName;
    }
    if (root == kHkeyLocalMachine) {
        return kLocalMachineName;
    }
    return {};
}

RegKey RegRootByName(std::u16string_view name) {
    if (EqualsNoCase(name, kCurrentUserName)) {
        return kHkeyCurrentUser;
    }
    if (EqualsNoCase(name, kLocalMachineName)) {
        return kHkeyLocalMachine;
    }
    return kRegNoKey;
}

}  // namespace ks
