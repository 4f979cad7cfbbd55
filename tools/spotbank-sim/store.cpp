/*
 * Keeps the simulated service's data in seven SQLite tables behind one connection, db_, which Open
 * must create before the other methods are of use. The public methods up to Uploads take mutex_,
 * run their SQL through a short-lived Statement or through Exec, and copy the results into plain
 * structs before the lock is released, so callers never hold anything tied to the database. Since
 * the Statement is made after the lock, it is also finalised before the unlock. Writers put rows
 * in by key, and the catalogue readers return them in order of first insertion.
 */
#include "store.h"

#include <algorithm>
#include <cctype>

namespace spotbank {
namespace {

// The seq columns record the order of first insertion, which the listing queries sort by; id is
// only UNIQUE, so a seed may use ids in any order. IF NOT EXISTS lets Open run this on a file that
// already has the tables and keep its rows.
const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS accounts (email TEXT PRIMARY KEY, code TEXT, state INTEGER);
CREATE TABLE IF NOT EXISTS countries (seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id INTEGER UNIQUE, name TEXT);
CREATE TABLE IF NOT EXISTS categories (seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id INTEGER UNIQUE, name TEXT, parent INTEGER);
CREATE TABLE IF NOT EXISTS types (seq INTEGER PRIMARY KEY AUTOINCREMENT, id INTEGER UNIQUE,
    name TEXT, category INTEGER, red INTEGER, speed INTEGER, section INTEGER,
    speed_limit INTEGER, described INTEGER);
CREATE TABLE IF NOT EXISTS overlays (country INTEGER, type INTEGER, bytes BLOB,
    PRIMARY KEY (country, type));
CREATE TABLE IF NOT EXISTS images (name TEXT PRIMARY KEY, bytes BLOB);
CREATE TABLE IF NOT EXISTS uploads (seq INTEGER PRIMARY KEY AUTOINCREMENT, batch INTEGER,
    email TEXT, country INTEGER, idx INTEGER, action INTEGER, type INTEGER, lon INTEGER,
    lat INTEGER);
)";

// One prepared statement, finalised when it goes; binds by position from 1.
class Statement {
  public:
    // When the SQL does not compile, SQLite sets st_ to null; Step tests for that, and finalising
    // null does nothing.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &st_, nullptr); }
    ~Statement() { sqlite3_finalize(st_); }
    // A copy would finalise the same sqlite3_stmt twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(long v) {
        // bound_ starts at 0 and is raised first, so the first call fills parameter 1. The calls
        // must therefore follow the order of the question marks in the SQL.
        sqlite3_bind_int64(st_, ++bound_, v);
        return *this;
    }
    Statement& Bind(const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the string need not outlive the
        // call. The length is passed, so a zero byte inside the text does not cut it.
        sqlite3_bind_text(st_, ++bound_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& BindBlob(const std::string& v) {
        sqlite3_bind_blob(st_, ++bound_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // True only when a row is ready to be read; the end of the rows and an error both give false.
    bool Step() { return st_ != nullptr && sqlite3_step(st_) == SQLITE_ROW; }
    // For statements that yield no rows: a completed INSERT ends in SQLITE_DONE, for which Step
    // gives false, so its result means nothing here.
    void Run() { Step(); }
    // Columns count from 0, unlike the parameters, which count from 1.
    long Int(int col) { return static_cast<long>(sqlite3_column_int64(st_, col)); }
    std::string Text(int col) {
        // Reads text and blob columns alike as raw bytes. The pointer is fetched before the size,
        // so that the size belongs to the same form of the value. SQLite gives a null pointer for
        // NULL and for a zero-length blob; both become an empty string.
        const void* p = sqlite3_column_blob(st_, col);
        const int n = sqlite3_column_bytes(st_, col);
        return p == nullptr ? std::string() : std::string(static_cast<const char*>(p), n);
    }

  private:
    sqlite3_stmt* st_ = nullptr;
    int bound_ = 0;
};

std::string Lower(std::string s) {
    // Taking each byte as unsigned char keeps values above 127 from reaching tolower as negative
    // numbers, which is undefined.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

bool Store::Open(const std::string& path, std::string& reason) {
    std::lock_guard lock(mutex_);
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and the message belongs to
        // it, so it is copied before the close. A null handle means there is none to ask.
        reason = db_ != nullptr ? sqlite3_errmsg(db_) : "cannot open";
        sqlite3_close(db_);
        // Cleared so that the destructor does not close the same handle again.
        db_ = nullptr;
        return false;
    }
    // On failure here the handle stays open and the destructor closes it.
    if (!Exec(kSchema)) {
        reason = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

Store::~Store() {
    // Closing needs every statement finalised first, which holds because no Statement outlives the
    // method that made it. A null db_ is accepted.
    sqlite3_close(db_);
}

// Takes no lock: the callers already hold mutex_, and locking a std::mutex twice in one thread is
// undefined.
bool Store::Exec(const char* sql) {
    return db_ != nullptr && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Empties the tables but keeps them. One lock covers all the deletes, so no other thread reads a
// half-cleared store.
void Store::Reset() {
    std::lock_guard lock(mutex_);
    Exec(
        "DELETE FROM accounts; DELETE FROM countries; DELETE FROM categories; DELETE FROM types;"
        "DELETE FROM overlays; DELETE FROM images; DELETE FROM uploads;");
}

void Store::PutAccount(const Account& a) {
    std::lock_guard lock(mutex_);
    Statement(db_, "INSERT OR REPLACE INTO accounts VALUES (?, ?, ?)")
        .Bind(a.email)
        .Bind(a.code)
        .Bind(static_cast<long>(a.state))
        .Run();
}

// Updates in place on a known id, so the row keeps its seq and its position in Countries(). INSERT
// OR REPLACE would delete the row and add it again at the end. PutCategory and PutType do the same
// for their lists.
void Store::PutCountry(const Country& c) {
    std::lock_guard lock(mutex_);
    Statement(db_,
              "INSERT INTO countries (id, name) VALUES (?, ?) "
              "ON CONFLICT (id) DO UPDATE SET name = excluded.name")
        .Bind(c.id)
        .Bind(c.name)
        .Run();
}

void Store::PutCategory(const Category& c) {
    std::lock_guard lock(mutex_);
    Statement(db_,
              "INSERT INTO categories (id, name, parent) VALUES (?, ?, ?) ON CONFLICT (id) "
              "DO UPDATE SET name = excluded.name, parent = excluded.parent")
        .Bind(c.id)
        .Bind(c.name)
        .Bind(c.parentId)
        .Run();
}

void Store::PutType(const OverlayType& t) {
    std::lock_guard lock(mutex_);
    Statement(db_,
              "INSERT INTO types (id, name, category, red, speed, section, speed_limit, "
              "described) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET "
              "name = excluded.name, category = excluded.category, red = excluded.red, "
              "speed = excluded.speed, section = excluded.section, "
              "speed_limit = excluded.speed_limit, described = excluded.described")
        .Bind(t.id)
        .Bind(t.name)
        .Bind(t.categoryId)
        .Bind(t.redLightCamera)
        .Bind(t.speedCamera)
        .Bind(t.sectionCamera)
        .Bind(t.speedLimit)
        .Bind(t.described)
        .Run();
}

// Replaces any file already held for the same pair. The catalogue is not consulted, so a file can
// be stored for a country or type that has no entry.
void Store::PutOverlay(long countryId, long typeId, const std::string& bytes) {
    std::lock_guard lock(mutex_);
    Statement(db_, "INSERT OR REPLACE INTO overlays VALUES (?, ?, ?)")
        .Bind(countryId)
        .Bind(typeId)
        .BindBlob(bytes)
        .Run();
}

void Store::RemoveOverlay(long countryId, long typeId) {
    std::lock_guard lock(mutex_);
    Statement(db_, "DELETE FROM overlays WHERE country = ? AND type = ?")
        .Bind(countryId)
        .Bind(typeId)
        .Run();
}

void Store::PutImage(const std::string& name, const std::string& bytes) {
    std::lock_guard lock(mutex_);
    Statement(db_, "INSERT OR REPLACE INTO images VALUES (?, ?)")
        .Bind(Lower(name))
        .BindBlob(bytes)
        .Run();
}

std::optional<Account> Store::FindAccount(const std::string& email) {
    std::lock_guard lock(mutex_);
    Statement st(db_, "SELECT email, code, state FROM accounts WHERE email = ?");
    st.Bind(email);
    if (!st.Step()) {
        return std::nullopt;
    }
    return Account{st.Text(0), st.Text(1), static_cast<AccountState>(st.Int(2))};
}

std::vector<Country> Store::Countries() {
    std::lock_guard lock(mutex_);
    std::vector<Country> out;
    Statement st(db_, "SELECT id, name FROM countries ORDER BY seq");
    while (st.Step()) {
        out.push_back({st.Int(0), st.Text(1)});
    }
    return out;
}

std::vector<Category> Store::Categories() {
    std::lock_guard lock(mutex_);
    std::vector<Category> out;
    Statement st(db_, "SELECT id, name, parent FROM categories ORDER BY seq");
    while (st.Step()) {
        out.push_back({st.Int(0), st.Text(1), st.Int(2)});
    }
    return out;
}

std::vector<OverlayType> Store::Types() {
    std::lock_guard lock(mutex_);
    std::vector<OverlayType> out;
    Statement st(db_,
                 "SELECT id, name, category, red, speed, section, speed_limit, described "
                 "FROM types ORDER BY seq");
    while (st.Step()) {
        // The values fill OverlayType by position, so the SELECT's columns must keep the order of
        // its fields. Most are long, and a swap would still compile.
        out.push_back({st.Int(0), st.Text(1), st.Int(2), st.Int(3), st.Int(4), st.Int(5), st.Int(6),
                       st.Int(7)});
    }
    return out;
}

bool Store::HasCountry(long id) {
    std::lock_guard lock(mutex_);
    return Statement(db_, "SELECT 1 FROM countries WHERE id = ?").Bind(id).Step();
}

bool Store::HasType(long id) {
    std::lock_guard lock(mutex_);
    return Statement(db_, "SELECT 1 FROM types WHERE id = ?").Bind(id).Step();
}

bool Store::HasOverlay(long countryId, long typeId) {
    std::lock_guard lock(mutex_);
    return Statement(db_, "SELECT 1 FROM overlays WHERE country = ? AND type = ?")
        .Bind(countryId)
        .Bind(typeId)
        .Step();
}

// No row gives nullopt, while a row with a zero-length file gives an empty string, so the two
// cases stay apart.
std::optional<std::string> Store::Overlay(long countryId, long typeId) {
    std::lock_guard lock(mutex_);
    Statement st(db_, "SELECT bytes FROM overlays WHERE country = ? AND type = ?");
    st.Bind(countryId).Bind(typeId);
    if (!st.Step()) {
        return std::nullopt;
    }
    return st.Text(0);
}

std::optional<std::string> Store::Image(const std::string& name) {
    std::lock_guard lock(mutex_);
    Statement st(db_, "SELECT bytes FROM images WHERE name = ?");
    st.Bind(name);
    if (!st.Step()) {
        return std::nullopt;
    }
    return st.Text(0);
}

long Store::AddUploads(const std::string& email, long countryId, std::vector<UploadedPoi> pois) {
    std::lock_guard lock(mutex_);
    Statement max(db_, "SELECT COALESCE(MAX(batch), 0) FROM uploads");
    // One above the highest batch stored: with batches 1 and 2 present the next is 3, and after
    // Reset it is 1 again. The lock is held from here to the inserts, so two uploads cannot get
    // the same number.
    const long batch = max.Step() ? max.Int(0) + 1 : 1;
    // One transaction for the batch, so a file database is not synced to disk for each row.
    Exec("BEGIN");
    // The batch, e-mail address and country come from the arguments; those fields inside each
    // UploadedPoi are not read.
    for (const UploadedPoi& p : pois) {
        Statement(db_,
                  "INSERT INTO uploads (batch, email, country, idx, action, type, lon, lat) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
            .Bind(batch)
            .Bind(email)
            .Bind(countryId)
            .Bind(p.index)
            .Bind(p.action)
            .Bind(p.typeId)
            .Bind(p.longitude)
            .Bind(p.latitude)
            .Run();
    }
    Exec("COMMIT");
    return batch;
}

std::vector<UploadedPoi> Store::Uploads() {
    std::lock_guard lock(mutex_);
    std::vector<UploadedPoi> out;
    // Rows come in the order they were added, so the entries of one batch stay together and in
    // their given order.
    Statement st(db_,
                 "SELECT batch, email, country, idx, action, type, lon, lat FROM uploads "
                 "ORDER BY seq");
    while (st.Step()) {
        out.push_back({st.Int(0), st.Text(1), st.Int(2), st.Int(3), st.Int(4), st.Int(5), st.Int(6),
                       st.Int(7)});
    }
    return out;
}

}  // namespace spotbank
