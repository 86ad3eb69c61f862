#pragma once

#include <string>

#include "storage/ConnectionPool.h"
#include "storage/RankingCache.h"
#include "storage/Storage.h"

namespace server {

class PostgresConnection;

// PostgreSQL through libpq, for several servers behind a load balancer: everything a request
// needs is in the database, and each operation is one statement or one transaction, so the
// servers never need to talk to each other. It opens exactly `connections` connections.
class PostgresStorage : public Storage {
  public:
    // Connects, creates or migrates the schema, opens the pool; throws StorageError.
    PostgresStorage(const std::string& url, size_t connections);
    ~PostgresStorage() override;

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
    void bumpVersions(PostgresConnection& db, const std::string& update);

    ConnectionPool<PostgresConnection> pool_;
    RankingCache cache_;
};

}  // namespace server
