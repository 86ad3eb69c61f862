#include "storage/postgres/PostgresConnection.h"

#include <cstdlib>

#include "storage/Storage.h"

namespace server {

int64_t PostgresConnection::Rows::integer(int row, int column) const {
    return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10);
}

int64_t PostgresConnection::Rows::changed() const {
    return std::strtoll(PQcmdTuples(result_), nullptr, 10);
}

PostgresConnection::PostgresConnection(const std::string& url, const std::vector<Statement>& statements)
    : url_(url), statements_(statements) {
    connect();
}

PostgresConnection::~PostgresConnection() {
    PQfinish(db_);
}

void PostgresConnection::connect() {
    PQfinish(db_);
    db_ = PQconnectdb(url_.c_str());
    if (PQstatus(db_) != CONNECTION_OK) {
        // The message names host and database, never the password of the URL.
        throw StorageError(std::string("postgresql: cannot connect: ") + PQerrorMessage(db_));
    }
    // A statement that takes longer than this is cut off, so that a stuck database holds a
    // database thread, and a stop, only so long.
    check(PQexec(db_, "SET client_min_messages = warning; SET statement_timeout = '30s'"), "settings");
    for (const auto& statement : statements_) {
        // Preparing fails before the schema exists; those are prepared again after the migration.
        PGresult* prepared = PQprepare(db_, statement.name, statement.sql, 0, nullptr);
        PQclear(prepared);
    }
}

PostgresConnection::Rows PostgresConnection::check(PGresult* result, const std::string& what) {
    const auto status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_IN) {
        return Rows(result);
    }
    // Copied before connect() below replaces db_, which owns the error text.
    const std::string message = "postgresql: " + what + ": " + PQerrorMessage(db_);
    PQclear(result);
    if (PQstatus(db_) != CONNECTION_OK) {
        try {
            connect();
        } catch (const StorageError&) {
            // Still down; the next use tries again.
        }
    }
    // Thrown even after a reconnect: a transaction open on the old connection is gone, so
    // repeating this one statement would not restore it.
    throw StorageError(message);
}

PostgresConnection::Rows PostgresConnection::run(const char* name, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    for (const auto& p : params) {
        // These point into params, which outlives the call, so no text is copied here.
        values.push_back(p.c_str());
    }
    return check(
        PQexecPrepared(db_, name, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0), name);
}

PostgresConnection::Rows PostgresConnection::exec(const std::string& sql) {
    return check(PQexec(db_, sql.c_str()), sql);
}

void PostgresConnection::copyIn(const std::string& copySql, const std::string& data) {
    check(PQexec(db_, copySql.c_str()), copySql);
    if (PQputCopyData(db_, data.data(), static_cast<int>(data.size())) != 1 ||
        PQputCopyEnd(db_, nullptr) != 1) {
        throw StorageError(std::string("postgresql: copy: ") + PQerrorMessage(db_));
    }
    // The server reports the outcome of the whole copy only now, so a rejected row shows up here.
    check(PQgetResult(db_), copySql);
    // libpq takes no new command until PQgetResult has returned null.
    while (PGresult* rest = PQgetResult(db_)) {
        PQclear(rest);
    }
}

}  // namespace server
