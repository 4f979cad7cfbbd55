#include "platform/registry_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/registry_statements.h"
#include "platform/text.h"

namespace ks::registry_detail {
namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr std::string_view kInMemory = ":memory:";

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

}  // namespace

std::int64_t RootId(RegKey root) {
    return root == kHkeyCurrentUser ? 1 : 2;
}

std::string Folded(std::u16string_view name) {
    // Names are nearly always ASCII: folded and narrowed in one pass.
    if (std::all_of(name.begin(), name.end(), [](char16_t c) { return c < 0x80; })) {
        std::string ascii(name.size(), '\0');
        std::transform(name.begin(), name.end(), ascii.begin(),
                       [](char16_t c) { return static_cast<char>(FoldCaseLatin1(c)); });
        return ascii;
    }
    std::u16string folded(name);
    // The rule the stored folded names were made with; a wider one would lose their keys.
    for (char16_t& c : folded) {
        c = FoldCaseLatin1(c);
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

void RegistryStore::Open(const std::string& path) {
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

void RegistryStore::Close() {
    if (db_ != nullptr) {
        ForgetStatements(db_);
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    openPath_.clear();
}

bool RegistryStore::OpenDatabase(const std::string& path, bool readOnly) {
    sqlite3* db = nullptr;
    // On read-only media nothing can change the file, and the write-ahead log's index
    // cannot be made: SQLite reads it as immutable.
    const std::string name = readOnly ? ImmutableUri(path) : path;
    const int access = readOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI : SQLITE_OPEN_READWRITE;
    if (sqlite3_open_v2(name.c_str(), &db, access | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return false;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    db_ = db;
    // WAL with full syncs: a committed transaction is on disk before the commit returns.
    // Read-only, every change fails at its commit and reads go on.
    if (!readOnly &&
        (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=FULL") || !Exec(kSchema))) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return false;
    }
    openPath_ = path;
    return true;
}

bool RegistryStore::Exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::int64_t RegistryStore::Lookup(RegKey root, const std::vector<std::u16string>& path) {
    return LookupBelow(RootId(root), path);
}

std::int64_t RegistryStore::LookupBelow(std::int64_t id, const std::vector<std::u16string>& path) {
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

std::int64_t RegistryStore::Ensure(RegKey root, const std::vector<std::u16string>& path) {
    std::int64_t id = RootId(root);
    for (const auto& element : path) {
        id = Ensure(id, element);
        if (id == kNoKeyId) {
            return kNoKeyId;
        }
    }
    return id;
}

std::int64_t RegistryStore::Ensure(std::int64_t id, const std::u16string& element) {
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

bool RegistryStore::DeleteTree(std::int64_t id) {
    static constexpr const char* kSub =
        "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL"
        " SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id) ";
    Statement v(db_, (std::string(kSub) + "DELETE FROM vals WHERE key IN sub").c_str());
    v.Bind(1, id);
    Statement k(db_, (std::string(kSub) + "DELETE FROM keys WHERE id IN sub").c_str());
    k.Bind(1, id);
    return v.Run() && k.Run();
}

bool RegistryStore::SetValue(std::int64_t key, const std::u16string& name, std::uint32_t type,
                             const std::vector<std::uint8_t>& data) {
    Statement s(db_,
                "INSERT INTO vals(key, name, folded, type, data) VALUES (?1, ?2, ?3, ?4, ?5)"
                " ON CONFLICT(key, folded) DO UPDATE SET name = excluded.name,"
                " type = excluded.type, data = excluded.data");
    s.Bind(1, key).Bind(2, Utf16ToUtf8(name)).Bind(3, Folded(name)).Bind(4, type).BindBlob(5, data);
    return s.Run();
}

bool RegistryStore::DeleteValue(std::int64_t key, const std::u16string& name) {
    Statement s(db_, "DELETE FROM vals WHERE key = ?1 AND folded = ?2");
    s.Bind(1, key).Bind(2, Folded(name));
    return s.Run();
}

std::optional<ValueRow> RegistryStore::GetValue(std::int64_t key, std::u16string_view name) {
    Statement s(db_, "SELECT name, type, data FROM vals WHERE key = ?1 AND folded = ?2");
    s.Bind(1, key).Bind(2, Folded(name));
    if (s.Step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return ValueRow{s.Text(0), static_cast<std::uint32_t>(s.Int(1)), s.Blob(2)};
}

std::vector<ValueRow> RegistryStore::Values(std::int64_t key) {
    std::vector<ValueRow> rows;
    Statement s(db_, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY folded");
    s.Bind(1, key);
    while (s.Step() == SQLITE_ROW) {
        rows.push_back({s.Text(0), static_cast<std::uint32_t>(s.Int(1)), s.Blob(2)});
    }
    return rows;
}

ValueMap RegistryStore::ValuesByFolded(std::int64_t key) {
    ValueMap rows;
    Statement s(db_, "SELECT folded, name, type, data FROM vals WHERE key = ?1");
    s.Bind(1, key);
    while (s.Step() == SQLITE_ROW) {
        rows.emplace(s.Utf8(0),
                     ValueRow{s.Text(1), static_cast<std::uint32_t>(s.Int(2)), s.Blob(3)});
    }
    return rows;
}

std::vector<std::u16string> RegistryStore::SubkeyNames(std::int64_t id) {
    std::vector<std::u16string> names;
    Statement s(db_, "SELECT name FROM keys WHERE parent = ?1 ORDER BY folded");
    s.Bind(1, id);
    while (s.Step() == SQLITE_ROW) {
        names.push_back(s.Text(0));
    }
    return names;
}

}  // namespace ks::registry_detail
