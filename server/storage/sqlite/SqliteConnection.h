#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace server {

// One SQLite connection with its prepared statements, each made once and reused; every value
// reaches SQL through a bound parameter.
class SqliteConnection {
  public:
    // A prepared statement in use: bind, step, read; reset when the use ends.
    class Query {
      public:
        explicit Query(sqlite3_stmt* statement) : statement_(statement) {}
        ~Query() {
            sqlite3_reset(statement_);
            sqlite3_clear_bindings(statement_);
        }
        Query(const Query&) = delete;
        Query& operator=(const Query&) = delete;

        Query& bind(int index, int64_t value);
        Query& bind(int index, std::string_view text);
        // True while there is a row; throws StorageError on failure.
        bool step();
        int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
        std::string text(int column) const;

      private:
        sqlite3_stmt* statement_;
    };

    // Opens file with the server's settings; throws StorageError.
    explicit SqliteConnection(const std::string& file);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // sql is a string literal: its address is the key of the statement cache.
    Query query(const char* sql);
    // Statements without parameters or rows (BEGIN, COMMIT, schema).
    void run(const char* sql);

  private:
    sqlite3* db_ = nullptr;
    std::map<const char*, sqlite3_stmt*> statements_;
};

// Runs a transaction on a connection and rolls it back unless it was committed.
class SqliteTransaction {
  public:
    SqliteTransaction(SqliteConnection& connection, const char* begin);
    ~SqliteTransaction();
    void commit();

  private:
    SqliteConnection& connection_;
    bool open_ = true;
};

}  // namespace server
