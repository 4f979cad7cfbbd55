#include "platform/registry.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "platform/device_fs.h"
#include "platform/text.h"

namespace ks {
namespace {

constexpr std::uint32_t kMaxValueBytes = 1u << 20;
constexpr int kBusyTimeoutMs = 5000;
constexpr std::int64_t kNoKeyId = -1;
constexpr std::string_view kInMemory = ":memory:";

constexpr std::u16string_view kCurrentUserName = u"HKEY_CURRENT_USER";
constexpr std::u16string_view kLocalMachineName = u"HKEY_LOCAL_MACHINE";

// Database ids of the two root keys.
std::int64_t RootId(RegKey root) {
    return root == kHkeyCurrentUser ? 1 : 2;
}

bool IsRoot(RegKey key) {
    return key == kHkeyCurrentUser || key == kHkeyLocalMachine;
}

std::string Folded(std::u16string_view name) {
    // Names are nearly always ASCII: folded and narrowed in one pass.
    if (std::all_of(name.begin(), name.end(), [](char16_t c) { return c < 0x80; })) {
        std::string ascii(name.size(), '\0');
        std::transform(name.begin(), name.end(), ascii.begin(),
                       [](char16_t c) { return static_cast<char>(FoldCase(c)); });
        return ascii;
    }
    std::u16string folded(name);
    for (char16_t& c : folded) {
        c = FoldCase(c);
    }
    return Utf16ToUtf8(folded);
}

std::vector<std::u16string> SplitPath(std::u16string_view path) {
    std::vector<std::u16string> elements;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) {
            end = path.size();
        }
        if (end > start) {
            elements.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return elements;
}

struct PendingValue {
    std::u16string name;
    bool erase = false;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

struct ValueRow {
    std::u16string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

// Values of one key by folded name.
using ValueMap = std::map<std::string, ValueRow, std::less<>>;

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

// Prepared statements are kept per connection and reused: preparing costs far more than
// running the small statements of the registry. Used under the registry's lock only.
struct CachedStatement {
    sqlite3* db;
    std::string sql;
    sqlite3_stmt* stmt;
    bool busy;
};

// Never destroyed: the registry closes its connection from its own static destructor.
std::vector<CachedStatement>& StatementCache() {
    static auto* cache = new std::vector<CachedStatement>();
    return *cache;
}

// Finalizes the cached statements of db; before the connection closes.
void ForgetStatements(sqlite3* db) {
    auto& cache = StatementCache();
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->db == db) {
            sqlite3_finalize(it->stmt);
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
}

class Statement {
  public:
    Statement(sqlite3* db, const char* sql) {
        auto& cache = StatementCache();
        bool known = false;
        for (std::size_t i = 0; i < cache.size(); ++i) {
            if (cache[i].db == db && cache[i].sql == sql) {
                known = true;
                if (!cache[i].busy) {
                    cache[i].busy = true;
                    stmt_ = cache[i].stmt;
                    cached_ = static_cast<int>(i);
                    return;
                }
            }
        }
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
            return;
        }
        if (!known) {
            cache.push_back({db, sql, stmt_, true});
            cached_ = static_cast<int>(cache.size() - 1);
        }
    }
    ~Statement() {
        if (cached_ < 0) {
            sqlite3_finalize(stmt_);
            return;
        }
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        StatementCache()[static_cast<std::size_t>(cached_)].busy = false;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return stmt_ != nullptr; }
    Statement& Bind(int i, std::int64_t v) {
        if (stmt_)
            sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    Statement& Bind(int i, const std::string& s) {
        if (stmt_)
            sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& BindBlob(int i, const std::vector<std::uint8_t>& b) {
        // A zero-length blob must not bind as NULL.
        static const std::uint8_t kEmpty = 0;
        if (stmt_)
            sqlite3_bind_blob(stmt_, i, b.empty() ? &kEmpty : b.data(), static_cast<int>(b.size()),
                              SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
    bool Run() { return Step() == SQLITE_DONE; }
    std::int64_t Int(int col) { return sqlite3_column_int64(stmt_, col); }
    sqlite3_stmt* Raw() { return stmt_; }
    std::u16string Text(int col) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return p ? Utf8ToUtf16(std::string_view(
                       p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))))
                 : std::u16string();
    }
    std::vector<std::uint8_t> Blob(int col) {
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, col));
        int n = sqlite3_column_bytes(stmt_, col);
        return p ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>();
    }

  private:
    sqlite3_stmt* stmt_ = nullptr;
    int cached_ = -1;
};

// Opens path without following a link and without blocking on a pipe, and makes the regular
// file there owner-only. False when nothing usable is there.
bool MakeOwnerOnly(const std::string& path, int createFlag) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | createFlag, 0600);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular) {
        ::fchmod(fd, 0600);
    }
    ::close(fd);
    return regular;
}

bool IsRegularFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

std::string ImmutableUri(const std::string& path) {
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7F) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        } else {
            uri += static_cast<char>(c);
        }
    }
    return uri + "?immutable=1";
}

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL, folded TEXT NOT NULL,"
    " UNIQUE(parent, folded));"
    "CREATE TABLE IF NOT EXISTS vals("
    " key INTEGER NOT NULL, name TEXT NOT NULL, folded TEXT NOT NULL, type INTEGER NOT NULL,"
    " data BLOB NOT NULL, PRIMARY KEY(key, folded));"
    "INSERT OR IGNORE INTO keys(id, parent, name, folded) VALUES"
    " (1, 0, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER'),"
    " (2, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE');";

class Registry {
  public:
    std::mutex mu;

    ~Registry() { Close(); }

    // Locks, and follows a change of the device root first: handles of the old one end.
    std::unique_lock<std::mutex> Lock() {
        std::unique_lock lock(mu);
        Db();
        return lock;
    }

    void Close() {
        if (db_ != nullptr) {
            ForgetStatements(db_);
            sqlite3_close_v2(db_);
            db_ = nullptr;
        }
        openPath_.clear();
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

    // The connection that Lock() settled; finding the device root again per call is costly.
    sqlite3* Connection() const { return db_; }

    // The connection for the current device root, opened when needed.
    sqlite3* Db() {
        std::string path = Path();
        if (db_ != nullptr && path != openPath_) {
            Close();
        }
        if (db_ == nullptr && !path.empty()) {
            Open(path);
        }
        return db_;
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

    // The id of the key at path below root, or kNoKeyId.
    std::int64_t Lookup(RegKey root, const std::vector<std::u16string>& path) {
        return LookupBelow(RootId(root), path);
    }

    // The id of the key at path below the key id, or kNoKeyId.
    std::int64_t LookupBelow(std::int64_t id, const std::vector<std::u16string>& path) {
        for (const auto& element : path) {
            Statement s(db_, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
            s.Bind(1, id).Bind(2, Folded(element));
            if (s.Step() != SQLITE_ROW) {
                return kNoKeyId;
            }
            id = s.Int(0);
        }
        return id;
    }

    // Creates the keys on the way; inside a transaction.
    std::int64_t Ensure(RegKey root, const std::vector<std::u16string>& path) {
        std::int64_t id = RootId(root);
        for (const auto& element : path) {
            id = Ensure(id, element);
            if (id == kNoKeyId) {
                return kNoKeyId;
            }
        }
        return id;
    }

    // The subkey element of the key id, created when missing; inside a transaction.
    std::int64_t Ensure(std::int64_t id, const std::u16string& element) {
        std::string folded = Folded(element);
        Statement s(db_, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
        s.Bind(1, id).Bind(2, folded);
        if (s.Step() == SQLITE_ROW) {
            return s.Int(0);
        }
        Statement ins(db_, "INSERT INTO keys(parent, name, folded) VALUES (?1, ?2, ?3)");
        ins.Bind(1, id).Bind(2, Utf16ToUtf8(element)).Bind(3, folded);
        if (!ins.Run()) {
            return kNoKeyId;
        }
        return sqlite3_last_insert_rowid(db_);
    }

    bool DeleteTree(std::int64_t id) {
        static constexpr const char* kSub =
            "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL"
            " SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id) ";
        Statement v(db_, (std::string(kSub) + "DELETE FROM vals WHERE key IN sub").c_str());
        v.Bind(1, id);
        Statement k(db_, (std::string(kSub) + "DELETE FROM keys WHERE id IN sub").c_str());
        k.Bind(1, id);
        return v.Run() && k.Run();
    }

    bool SetValue(std::int64_t key, const std::u16string& name, std::uint32_t type,
                  const std::vector<std::uint8_t>& data) {
        Statement s(db_,
                    "INSERT INTO vals(key, name, folded, type, data) VALUES (?1, ?2, ?3, ?4, ?5)"
                    " ON CONFLICT(key, folded) DO UPDATE SET name = excluded.name,"
                    " type = excluded.type, data = excluded.data");
        s.Bind(1, key)
            .Bind(2, Utf16ToUtf8(name))
            .Bind(3, Folded(name))
            .Bind(4, type)
            .BindBlob(5, data);
        return s.Run();
    }

    bool DeleteValue(std::int64_t key, const std::u16string& name) {
        Statement s(db_, "DELETE FROM vals WHERE key = ?1 AND folded = ?2");
        s.Bind(1, key).Bind(2, Folded(name));
        return s.Run();
    }

    std::optional<ValueRow> GetValue(std::int64_t key, std::u16string_view name) {
        Statement s(db_, "SELECT name, type, data FROM vals WHERE key = ?1 AND folded = ?2");
        s.Bind(1, key).Bind(2, Folded(name));
        if (s.Step() != SQLITE_ROW) {
            return std::nullopt;
        }
        return ValueRow{s.Text(0), static_cast<std::uint32_t>(s.Int(1)), s.Blob(2)};
    }

    std::vector<ValueRow> Values(std::int64_t key) {
        std::vector<ValueRow> rows;
        Statement s(db_, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY folded");
        s.Bind(1, key);
        while (s.Step() == SQLITE_ROW) {
            rows.push_back({s.Text(0), static_cast<std::uint32_t>(s.Int(1)), s.Blob(2)});
        }
        return rows;
    }

    ValueMap ValuesByFolded(std::int64_t key) {
        ValueMap rows;
        Statement s(db_, "SELECT folded, name, type, data FROM vals WHERE key = ?1");
        s.Bind(1, key);
        while (s.Step() == SQLITE_ROW) {
            const auto* folded = reinterpret_cast<const char*>(sqlite3_column_text(s.Raw(), 0));
            std::string foldedName =
                folded ? std::string(folded,
                                     static_cast<std::size_t>(sqlite3_column_bytes(s.Raw(), 0)))
                       : std::string();
            rows.emplace(std::move(foldedName),
                         ValueRow{s.Text(1), static_cast<std::uint32_t>(s.Int(2)), s.Blob(3)});
        }
        return rows;
    }

    // After a commit of this process, read handles read afresh.
    void ForgetSnapshots() {
        for (auto& [key, handle] : handles_) {
            handle.snapshot.reset();
            handle.listing = Listing{};
        }
        rootListings_.clear();
    }

    // The listing of an open key, or of a root (which has no handle).
    Listing& ListingOf(RegKey key, Handle* h) {
        return h != nullptr ? h->listing : rootListings_[key];
    }

    std::vector<std::u16string> SubkeyNames(std::int64_t id) {
        std::vector<std::u16string> names;
        Statement s(db_, "SELECT name FROM keys WHERE parent = ?1 ORDER BY folded");
        s.Bind(1, id);
        while (s.Step() == SQLITE_ROW) {
            names.push_back(s.Text(0));
        }
        return names;
    }

    bool Exec(const char* sql) {
        return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // Runs body inside one write transaction; all or nothing.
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
        } else {
            ForgetSnapshots();
        }
        return result;
    }

  private:
    void Open(const std::string& path) {
        // Created owner-only before SQLite sees it; SQLite gives its -wal and -shm files the
        // database's own mode. A link in its place is refused rather than followed: it would
        // hand the settings, and the mode change, to a file outside the device root.
        bool readOnly = false;
        if (path != kInMemory) {
            if (!MakeOwnerOnly(path, O_CREAT)) {
                // A device root on read-only media still has its settings to read.
                if ((errno != EROFS && errno != EACCES) || !IsRegularFile(path)) {
                    return;
                }
                readOnly = true;
            }
            for (const char* suffix : {"-wal", "-shm", "-journal"}) {
                MakeOwnerOnly(path + suffix, 0);
            }
        }
        if (OpenDatabase(path, readOnly) || readOnly || path == kInMemory) {
            return;
        }
        // A full disk has no room for the write-ahead log's index, but the settings are still
        // there: read them, and let every change fail, rather than run on defaults that a later
        // save would write over them.
        if (IsRegularFile(path)) {
            OpenDatabase(path, /*readOnly=*/true);
        }
    }

    bool OpenDatabase(const std::string& path, bool readOnly) {
        sqlite3* db = nullptr;
        // On read-only media nothing can change the file, and the write-ahead log's index
        // cannot be made: SQLite reads it as immutable.
        const std::string name = readOnly ? ImmutableUri(path) : path;
        const int access =
            readOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI : SQLITE_OPEN_READWRITE;
        if (sqlite3_open_v2(name.c_str(), &db, access | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                            nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db);
            return false;
        }
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        db_ = db;
        // WAL with full syncs: a committed transaction is on disk before the commit returns.
        // Read-only, every change fails at its commit and reads go on.
        if (!readOnly && (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=FULL") ||
                          !Exec(kSchema))) {
            sqlite3_close_v2(db_);
            db_ = nullptr;
            return false;
        }
        openPath_ = path;
        return true;
    }

    sqlite3* db_ = nullptr;
    std::string openPath_;
    std::string fixedPath_;
    std::map<RegKey, Handle> handles_;
    std::map<RegKey, Listing> rootListings_;
    RegKey nextHandle_ = 0;
};

Registry& Reg() {
    static Registry registry;
    return registry;
}

// The root and path that parent + subkey stand for.
bool Target(Registry& reg, RegKey parent, std::u16string_view subkey, RegKey& root,
            std::vector<std::u16string>& path) {
    if (IsRoot(parent)) {
        root = parent;
        path.clear();
    } else if (Handle* h = reg.Find(parent)) {
        root = h->root;
        path = h->path;
    } else {
        return false;
    }
    for (auto& element : SplitPath(subkey)) {
        path.push_back(std::move(element));
    }
    return true;
}

// The key id a handle reads from now (write handles follow their path).
std::int64_t ReadId(Registry& reg, RegKey key, const Handle* h) {
    if (h == nullptr) {
        return RootId(key);
    }
    return h->write ? reg.Lookup(h->root, h->path) : h->keyId;
}

const PendingValue* PendingFor(const Handle* h, std::u16string_view name) {
    if (h == nullptr) {
        return nullptr;
    }
    for (auto it = h->pending.rbegin(); it != h->pending.rend(); ++it) {
        if (EqualsNoCase(it->name, name)) {
            return &*it;
        }
    }
    return nullptr;
}

long ValidValue(std::uint32_t type, std::uint32_t size) {
    if (size > kMaxValueBytes || (type == kRegDword && size != 4)) {
        return kRegInvalidArgument;
    }
    return kRegOk;
}

long OpenImpl(RegKey parent, std::u16string_view subkey, bool write, bool create, RegKey* result) {
    if (result == nullptr) {
        return kRegInvalidArgument;
    }
    *result = kRegNoKey;
    Registry& reg = Reg();
    auto lock = reg.Lock();
    Handle h;
    if (!Target(reg, parent, subkey, h.root, h.path)) {
        return kRegInvalidHandle;
    }
    if (reg.Connection() == nullptr) {
        return kRegStorageFailed;
    }
    h.write = write;
    h.create = create;
    // Below a key opened for reading the search starts at that key, not at the root.
    const Handle* readParent = reg.Find(parent);
    if (readParent != nullptr && readParent->write) {
        readParent = nullptr;
    }
    if (!create) {
        h.keyId = readParent != nullptr ? reg.LookupBelow(readParent->keyId, SplitPath(subkey))
                                        : reg.Lookup(h.root, h.path);
        if (h.keyId == kNoKeyId) {
            return kRegNotFound;
        }
    }
    *result = reg.Add(std::move(h));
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
    auto lock = reg.Lock();
    Handle* found = reg.Find(key);
    if (found == nullptr) {
        return kRegInvalidHandle;
    }
    Handle h = std::move(*found);
    reg.Remove(key);
    if (!h.write || (!h.create && h.pending.empty())) {
        return kRegOk;
    }
    if (reg.Connection() == nullptr) {
        return kRegStorageFailed;
    }
    return reg.Transaction([&]() -> long {
        std::int64_t id = reg.Ensure(h.root, h.path);
        if (id == kNoKeyId) {
            return kRegStorageFailed;
        }
        for (const PendingValue& v : h.pending) {
            bool ok =
                v.erase ? reg.DeleteValue(id, v.name) : reg.SetValue(id, v.name, v.type, v.data);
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
    auto lock = reg.Lock();
    Handle* h = reg.Find(key);
    if (h == nullptr && !IsRoot(key)) {
        return kRegInvalidHandle;
    }
    if (reg.Connection() == nullptr) {
        return kRegStorageFailed;
    }
    std::optional<ValueRow> fetched;
    const ValueRow* row = nullptr;
    if (h != nullptr && !h->write) {
        if (!h->snapshot) {
            h->snapshot = reg.ValuesByFolded(h->keyId);
        }
        auto found = h->snapshot->find(Folded(name));
        row = found != h->snapshot->end() ? &found->second : nullptr;
    } else if (const PendingValue* p = PendingFor(h, name)) {
        if (!p->erase) {
            fetched = ValueRow{p->name, p->type, p->data};
        }
    } else if (std::int64_t id = ReadId(reg, key, h); id != kNoKeyId) {
        fetched = reg.GetValue(id, name);
    }
    if (fetched) {
        row = &*fetched;
    }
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
    if ((data == nullptr && size != 0) || ValidValue(type, size) != kRegOk) {
        return kRegInvalidArgument;
    }
    Registry& reg = Reg();
    auto lock = reg.Lock();
    Handle* h = reg.Find(key);
    if (h == nullptr) {
        return IsRoot(key) ? kRegAccessDenied : kRegInvalidHandle;
    }
    if (!h->write) {
        return kRegAccessDenied;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    h->listing.values.reset();
    h->pending.push_back(
        {std::u16string(name), false, type, std::vector<std::uint8_t>(bytes, bytes + size)});
    return kRegOk;
}

long RegDeleteValue(RegKey key, std::u16string_view name) {
    Registry& reg = Reg();
    auto lock = reg.Lock();
    Handle* h = reg.Find(key);
    if (h == nullptr) {
        return IsRoot(key) ? kRegAccessDenied : kRegInvalidHandle;
    }
    if (!h->write) {
        return kRegAccessDenied;
    }
    bool exists = false;
    if (const PendingValue* p = PendingFor(h, name)) {
        exists = !p->erase;
    } else if (reg.Connection() != nullptr) {
        std::int64_t id = reg.Lookup(h->root, h->path);
        exists = id != kNoKeyId && reg.GetValue(id, name).has_value();
    }
    if (!exists) {
        return kRegNotFound;
    }
    h->listing.values.reset();
    h->pending.push_back({std::u16string(name), true, 0, {}});
    return kRegOk;
}

long RegDeleteKey(RegKey parent, std::u16string_view subkey) {
    Registry& reg = Reg();
    auto lock = reg.Lock();
    RegKey root = kRegNoKey;
    std::vector<std::u16string> path;
    if (!Target(reg, parent, subkey, root, path)) {
        return kRegInvalidHandle;
    }
    if (path.empty() || SplitPath(subkey).empty()) {
        return kRegInvalidArgument;
    }
    if (reg.Connection() == nullptr) {
        return kRegStorageFailed;
    }
    return reg.Transaction([&]() -> long {
        std::int64_t id = reg.Lookup(root, path);
        if (id == kNoKeyId) {
            return kRegNotFound;
        }
        return reg.DeleteTree(id) ? kRegOk : kRegStorageFailed;
    });
}

// The open handle of key (none for a root) for listing its subkeys or values; the caller holds
// the registry's lock.
static long FindForEnumeration(Registry& reg, RegKey key, Handle*& h) {
    h = reg.Find(key);
    if (h == nullptr && !IsRoot(key)) {
        return kRegInvalidHandle;
    }
    return reg.Connection() == nullptr ? kRegStorageFailed : kRegOk;
}

static std::vector<ValueName> ListValues(Registry& reg, RegKey key, Handle* h) {
    std::map<std::string, ValueName> merged;
    if (h != nullptr && !h->write) {
        if (!h->snapshot) {
            h->snapshot = reg.ValuesByFolded(h->keyId);
        }
        for (const auto& [folded, row] : *h->snapshot) {
            merged.emplace(folded, ValueName{row.name, row.type});
        }
    } else if (std::int64_t id = ReadId(reg, key, h); id != kNoKeyId) {
        for (auto& row : reg.Values(id)) {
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

long RegEnumKey(RegKey key, std::uint32_t index, std::u16string* name) {
    if (name == nullptr) {
        return kRegInvalidArgument;
    }
    Registry& reg = Reg();
    auto lock = reg.Lock();
    Handle* h = nullptr;
    if (long status = FindForEnumeration(reg, key, h); status != kRegOk) {
        return status;
    }
    Listing& listing = reg.ListingOf(key, h);
    if (index == 0 || !listing.subkeys) {
        std::int64_t id = ReadId(reg, key, h);
        listing.subkeys = id == kNoKeyId ? std::vector<std::u16string>() : reg.SubkeyNames(id);
    }
    if (index >= listing.subkeys->size()) {
        return kRegNoMoreItems;
    }
    *name = (*listing.subkeys)[index];
    return kRegOk;
}

long RegEnumValue(RegKey key, std::uint32_t index, std::u16string* name, std::uint32_t* type) {
    if (name == nullptr) {
        return kRegInvalidArgument;
    }
    Registry& reg = Reg();
    auto lock = reg.Lock();
    Handle* h = nullptr;
    if (long status = FindForEnumeration(reg, key, h); status != kRegOk) {
        return status;
    }
    Listing& listing = reg.ListingOf(key, h);
    if (index == 0 || !listing.values) {
        listing.values = ListValues(reg, key, h);
    }
    if (index >= listing.values->size()) {
        return kRegNoMoreItems;
    }
    const ValueName& found = (*listing.values)[index];
    *name = found.name;
    if (type != nullptr) {
        *type = found.type;
    }
    return kRegOk;
}

long RegApplyChanges(const std::vector<RegChange>& changes) {
    for (const RegChange& c : changes) {
        if (!IsRoot(c.root)) {
            return kRegInvalidArgument;
        }
        if (c.kind == RegChange::Kind::kSetValue &&
            ValidValue(c.type, static_cast<std::uint32_t>(std::min<std::size_t>(
                                   c.data.size(), kMaxValueBytes + 1u))) != kRegOk) {
            return kRegInvalidArgument;
        }
        if (c.kind == RegChange::Kind::kDeleteKey && SplitPath(c.path).empty()) {
            return kRegInvalidArgument;
        }
    }
    Registry& reg = Reg();
    auto lock = reg.Lock();
    if (reg.Connection() == nullptr) {
        return kRegStorageFailed;
    }
    return reg.Transaction([&]() -> long {
        // Inside the transaction nothing else changes the database: each key is found once, its
        // stored values are read once, and a value that is already stored as given is not
        // written again (a save of an unchanged catalogue writes next to nothing).
        std::map<std::pair<RegKey, std::string>, std::int64_t> keyIds;
        std::map<std::int64_t, ValueMap> stored;
        auto ensure = [&](RegKey root, const std::vector<std::u16string>& path) {
            std::int64_t id = RootId(root);
            std::string prefix;
            for (const auto& element : path) {
                prefix += Folded(element);
                prefix += '\\';
                auto [it, added] = keyIds.try_emplace({root, prefix}, kNoKeyId);
                if (added) {
                    it->second = reg.Ensure(id, element);
                }
                id = it->second;
                if (id == kNoKeyId) {
                    keyIds.erase(it);
                    return kNoKeyId;
                }
            }
            return id;
        };
        // The key of the last value set, for the run of values that follows it.
        RegKey lastRoot = kRegNoKey;
        const std::u16string* lastPath = nullptr;
        std::int64_t lastId = kNoKeyId;
        ValueMap* lastValues = nullptr;
        auto setValue = [&](ValueMap& values, std::int64_t id, const RegChange& c) {
            std::string folded = Folded(c.name);
            auto found = values.find(folded);
            if (found != values.end() && found->second.name == c.name &&
                found->second.type == c.type && found->second.data == c.data) {
                return true;
            }
            if (!reg.SetValue(id, c.name, c.type, c.data)) {
                return false;
            }
            values[std::move(folded)] = ValueRow{c.name, c.type, c.data};
            return true;
        };
        for (const RegChange& c : changes) {
            if (c.kind == RegChange::Kind::kSetValue && lastValues != nullptr &&
                c.root == lastRoot && c.path == *lastPath) {
                if (!setValue(*lastValues, lastId, c)) {
                    return kRegStorageFailed;
                }
                continue;
            }
            lastValues = nullptr;
            auto path = SplitPath(c.path);
            bool ok = true;
            switch (c.kind) {
                case RegChange::Kind::kCreateKey:
                    ok = ensure(c.root, path) != kNoKeyId;
                    break;
                case RegChange::Kind::kDeleteKey:
                    keyIds.clear();
                    stored.clear();
                    if (std::int64_t id = reg.Lookup(c.root, path); id != kNoKeyId) {
                        ok = reg.DeleteTree(id);
                    }
                    break;
                case RegChange::Kind::kSetValue: {
                    std::int64_t id = ensure(c.root, path);
                    if (id == kNoKeyId) {
                        ok = false;
                        break;
                    }
                    auto [values, added] = stored.try_emplace(id);
                    if (added) {
                        values->second = reg.ValuesByFolded(id);
                    }
                    ok = setValue(values->second, id, c);
                    lastRoot = c.root;
                    lastPath = &c.path;
                    lastId = id;
                    lastValues = &values->second;
                    break;
                }
                case RegChange::Kind::kDeleteValue:
                    if (std::int64_t id = reg.Lookup(c.root, path); id != kNoKeyId) {
                        stored.erase(id);
                        ok = reg.DeleteValue(id, c.name);
                    }
                    break;
            }
            if (!ok) {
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
