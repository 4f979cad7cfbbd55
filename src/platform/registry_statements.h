#pragma once
// Prepared statements of the registry's database, kept per connection and reused: preparing
// costs far more than running the registry's small statements. Used under the registry's lock
// only.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace ks::registry_detail {

// Finalizes the cached statements of db; before the connection closes.
void ForgetStatements(sqlite3* db);

// One run of a statement: taken from the cache (or prepared) on construction, reset and given
// back on destruction. A statement that fails to prepare makes every step fail.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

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
    std::string Utf8(int col) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
                 : std::string();
    }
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

}  // namespace ks::registry_detail
