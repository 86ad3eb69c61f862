/*
 * Picks the database backend from the prefix of the URL and hands it the connection count; an
 * unknown prefix throws.
 */
#include "storage/Storage.h"
#include "storage/postgres/PostgresStorage.h"
#include "storage/sqlite/SqliteStorage.h"

namespace server {

std::unique_ptr<Storage> openStorage(const std::string& url, const std::string& dataDir, size_t connections) {
    if (url == "sqlite:" || url.empty()) {
        return std::make_unique<SqliteStorage>(dataDir + "/velnari.db", connections);
    }
    // The bare "sqlite:" is handled above, so the file name after these 7 characters is not empty.
    if (url.rfind("sqlite:", 0) == 0) {
        return std::make_unique<SqliteStorage>(url.substr(7), connections);
    }
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
        return std::make_unique<PostgresStorage>(url, connections);
    }
    throw StorageError("unknown database URL (use sqlite: or postgresql://...)");
}

}  // namespace server
