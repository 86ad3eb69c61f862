/*
 * Wraps the SQLite C API so that failures are thrown as StorageError and statements and
 * transactions end with their scope. A connection prepares an SQL literal on first use and keeps
 * the statement until it closes; a Query borrows that statement and resets it when it goes away. A
 * transaction object issues its BEGIN on construction, and a ROLLBACK on destruction unless the
 * commit succeeded.
 */
#include "storage/sqlite/SqliteConnection.h"

#include "storage/Storage.h"

namespace server {

namespace {

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw StorageError("sqlite: " + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

SqliteConnection::Query& SqliteConnection::Query::bind(int index, int64_t value) {
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) {
        fail(sqlite3_db_handle(statement_), "bind");
    }
    return *this;
}

SqliteConnection::Query& SqliteConnection::Query::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's view need not live until
    // step().
    if (sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
        fail(sqlite3_db_handle(statement_), "bind");
    }
    return *this;
}

bool SqliteConnection::Query::step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    fail(sqlite3_db_handle(statement_), "step");
}

std::string SqliteConnection::Query::text(int column) const {
    // The text is fetched before its size, so that the size counts the bytes of the UTF-8 form. A
    // NULL column gives an empty string.
    const auto* data = sqlite3_column_text(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return data ? std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
}

SqliteConnection::SqliteConnection(const std::string& file) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        const std::string message = "cannot open " + file;
        sqlite3* db = db_;
        db_ = nullptr;
        // The message belongs to the handle, so it is copied before the close. The handle is
        // closed here because the destructor does not run when the constructor throws.
        const std::string detail = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw StorageError("sqlite: " + message + ": " + detail);
    }
    // Set first, so that the statements below already wait up to 10 seconds for a lock held by
    // another connection.
    sqlite3_busy_timeout(db_, 10000);
    run("PRAGMA journal_mode=WAL");
    run("PRAGMA synchronous=FULL");
    run("PRAGMA foreign_keys=ON");
    // Readers share the operating system's copy of the file instead of each filling a page cache
    // of its own with a read call per page.
    run("PRAGMA mmap_size=1073741824");
}

SqliteConnection::~SqliteConnection() {
    // sqlite3_close refuses to close a connection that still has unfinalized statements.
    for (auto& [sql, statement] : statements_) {
        sqlite3_finalize(statement);
    }
    sqlite3_close(db_);
}

SqliteConnection::Query SqliteConnection::query(const char* sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
            fail(db_, std::string("prepare ") + sql);
        }
        it = statements_.emplace(sql, statement).first;
    }
    // Two live queries from the same literal would share one statement, so the first must end
    // before the second begins.
    return Query(it->second);
}

void SqliteConnection::run(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string detail = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        throw StorageError(std::string("sqlite: ") + sql + ": " + detail);
    }
}

SqliteTransaction::SqliteTransaction(SqliteConnection& connection, const char* begin)
    : connection_(connection) {
    connection_.run(begin);
}

SqliteTransaction::~SqliteTransaction() {
    if (open_) {
        try {
            connection_.run("ROLLBACK");
        } catch (const StorageError&) {
            // The transaction is already gone (SQLite rolls back on some errors by itself).
        }
    }
}

void SqliteTransaction::commit() {
    connection_.run("COMMIT");
    // Reached only when COMMIT succeeded; after a failure open_ stays true and the destructor
    // rolls back.
    open_ = false;
}

}  // namespace server
