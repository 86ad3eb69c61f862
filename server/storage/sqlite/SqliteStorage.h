#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "storage/ConnectionPool.h"
#include "storage/Storage.h"

namespace server {

class SqliteConnection;

// The embedded database: one file, WAL so that readers never wait for the writer, synchronous
// FULL so that a reply is only sent for a write that is on the disk. One connection writes (SQLite
// takes one writer at a time anyway); the others read.
class SqliteStorage : public Storage {
  public:
    // Opens (and creates or migrates) the database in file; throws StorageError.
    SqliteStorage(const std::string& file, size_t readers);
    ~SqliteStorage() override;

    RegisterOutcome registerPlayer(const NewPlayer& player) override;
    std::optional<StoredPlayer> playerByPass(const std::string& passHash) override;
    void startSession(int64_t player, const std::string& codeHash, const std::string& version) override;
    bool rename(int64_t player, const std::string& codeHash, const std::string& name) override;
    Submission submit(int64_t player, const std::string& codeHash, const PlayResult& result,
                      int64_t at) override;
    std::vector<RankingRow> ranking(int64_t mid, int64_t diff, int limit) override;
    int64_t playerCount() override;
    bool healthy() override;
    void bulkLoad(const std::vector<NewPlayer>& players, const std::vector<SeedResult>& results) override;

  private:
    // A ranking as it stood at one value of the change counter, which every stored result and
    // every rename moves on (in this process or any other on the same file): while the counter
    // stands still the ranking cannot have changed, and one read of the counter replaces the
    // ranking's hundred lookups.
    struct CachedRanking {
        int64_t changes = -1;
        std::vector<RankingRow> rows;
    };

    ConnectionPool<SqliteConnection> writer_;
    ConnectionPool<SqliteConnection> readers_;
    std::mutex cacheMutex_;
    std::map<std::tuple<int64_t, int64_t, int>, CachedRanking> rankings_;
};

}  // namespace server
