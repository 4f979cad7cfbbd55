/*
 * Hands out prepared statements by connection and SQL text and takes them back for reuse. A
 * Statement marks its cache entry busy while it lives, and its destructor clears the mark; a copy
 * made for nested use belongs to that Statement alone and is finalized with it. Entries are found
 * again by index, so ForgetStatements must run while no Statement is alive.
 */
#include "platform/registry_statements.h"

namespace ks::registry_detail {
namespace {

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

}  // namespace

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

Statement::Statement(sqlite3* db, const char* sql) {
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
    // On failure cached_ stays -1 and stmt_ null, which sqlite3_finalize accepts in the
    // destructor.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        return;
    }
    // A statement already busy higher up (a nested use) runs on a copy of its own.
    if (!known) {
        cache.push_back({db, sql, stmt_, true});
        cached_ = static_cast<int>(cache.size() - 1);
    }
}

Statement::~Statement() {
    if (cached_ < 0) {
        sqlite3_finalize(stmt_);
        return;
    }
    // The reset ends the run, so the next user starts at the first row; clearing the bindings
    // releases the bound copies.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    StatementCache()[static_cast<std::size_t>(cached_)].busy = false;
}

}  // namespace ks::registry_detail
