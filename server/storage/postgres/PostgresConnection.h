#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <string>
#include <vector>

namespace server {

// One libpq connection with the server's statements prepared on it. Values travel as text
// parameters of prepared statements, never inside SQL.
class PostgresConnection {
  public:
    // The rows of one statement; owns the libpq result.
    class Rows {
      public:
        explicit Rows(PGresult* result) : result_(result) {}
        ~Rows() { PQclear(result_); }
        Rows(Rows&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
        Rows(const Rows&) = delete;
        Rows& operator=(const Rows&) = delete;

        int count() const { return PQntuples(result_); }
        std::string text(int row, int column) const { return PQgetvalue(result_, row, column); }
        int64_t integer(int row, int column) const;
        // Rows changed by an INSERT, UPDATE or DELETE.
        int64_t changed() const;

      private:
        PGresult* result_;
    };

    struct Statement {
        const char* name;
        const char* sql;
    };

    // Connects and prepares statements; throws StorageError.
    PostgresConnection(const std::string& url, const std::vector<Statement>& statements);
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    // Runs a prepared statement; throws StorageError (and reconnects for the next use when the
    // connection was lost).
    Rows run(const char* name, const std::vector<std::string>& params);
    // Plain SQL without parameters (transactions, schema).
    Rows exec(const std::string& sql);
    // Streams rows in COPY text format into "COPY target FROM STDIN".
    void copyIn(const std::string& copySql, const std::string& data);

  private:
    void connect();
    Rows check(PGresult* result, const std::string& what);

    std::string url_;
    std::vector<Statement> statements_;
    PGconn* db_ = nullptr;
};

}  // namespace server
