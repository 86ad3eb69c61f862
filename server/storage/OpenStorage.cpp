/*
 * The URL picks the storage here: openStorage and backupDatabase both ask sqliteFile first, and
 * without a file the one goes on to the PostgreSQL prefixes while the other refuses.
 */
#include "storage/Storage.h"
#include "storage/postgres/PostgresStorage.h"
#include "storage/sqlite/SqliteStorage.h"

namespace server {

std::optional<std::string> sqliteFile(const std::string& url, const std::string& dataDir) {
    if (url == "sqlite:" || url.empty()) {
        return dataDir + "/velnari.db";
    }
    if (url.rfind("sqlite:", 0) == 0) {
        // The prefix is 7 characters long, so "sqlite:data/a.db" gives "data/a.db", which is
        // relative to the working directory and not to dataDir.
        return url.substr(7);
    }
    return std::nullopt;
}

std::unique_ptr<Storage> openStorage(const std::string& url, const std::string& dataDir, size_t connections) {
    if (const auto file = sqliteFile(url, dataDir)) {
        return std::make_unique<SqliteStorage>(*file, connections);
    }
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
        return std::make_unique<PostgresStorage>(url, connections);
    }
    throw StorageError("unknown database URL (use sqlite: or postgresql://...)");
}

void backupDatabase(const std::string& url, const std::string& dataDir, const std::string& target) {
    const auto file = sqliteFile(url, dataDir);
    if (!file) {
        throw StorageError("backup copies a SQLite database; back up PostgreSQL with pg_dump");
    }
    SqliteStorage::backup(*file, target);
}

}  // namespace server
