#pragma once

#include <memory>
#include <string>

#include "storage/ConnectionPool.h"
#include "storage/RankingCache.h"
#include "storage/Storage.h"
#include "storage/sqlite/SqliteCommitGroup.h"

namespace server {

class SqliteConnection;

// The embedded database: one file, WAL so that readers never wait for the writer, synchronous
// FULL so that a reply is only sent for a write that is on the disk. One connection writes (SQLite
// takes one writer at a time anyway), committing the writes that arrive together as one
// transaction; the others read.
class SqliteStorage : public Storage {
  public:
    // Opens (and creates or migrates) the database in file; throws StorageError.
    SqliteStorage(const std::string& file, size_t readers);
    // A consistent copy of the database in file, taken while servers may be writing to it, to
    // target (replaced whole, never left half written); throws StorageError.
    static void backup(const std::string& file, const std::string& target);
    ~SqliteStorage() override;

    RegisterOutcome registerPlayer(const NewPlayer& player) override;
    std::optional<StoredPlayer> playerByPass(const std::string& passHash) override;
    void startSession(int64_t player, const std::string& codeHash, const std::string& version) override;
    bool rename(int64_t player, const std::string& codeHash, const std::string& name) override;
    Submission submit(int64_t player, const std::string& codeHash, const PlayResult& result,
                      const ResultEvidence& evidence, int64_t at) override;
    Submission keepUnranked(int64_t player, const std::string& codeHash, const PlayResult& result,
                            const std::string& replay, int64_t at) override;
    std::optional<std::string> bestReplay(int64_t player, int64_t mid, int64_t diff) override;
    Ranking ranking(int64_t mid, int64_t diff, int limit) override;
    int64_t playerCount() override;
    std::string writeProblem() override;
    void bulkLoad(const std::vector<NewPlayer>& players, const std::vector<SeedResult>& results) override;

  private:
    static std::unique_ptr<SqliteConnection> openWriter(const std::string& file);
    static RegisterOutcome registerIn(SqliteConnection& db, const NewPlayer& player);
    static Submission submitIn(SqliteConnection& db, int64_t player, const std::string& codeHash,
                               const PlayResult& result, const ResultEvidence& evidence, int64_t at);

    SqliteCommitGroup writer_;
    ConnectionPool<SqliteConnection> readers_;
    RankingCache cache_;
};

}  // namespace server
