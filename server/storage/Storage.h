#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "rules/ResultRules.h"

namespace server {

// A database that cannot answer (gone, full, broken). The request gets a 503 and nothing else
// happens; the server goes on with the next one.
class StorageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Secrets arrive here only as keyed hashes (SecretHasher): the database never holds a pass or a
// session code.
struct NewPlayer {
    std::string passHash;
    std::string entry;
    std::string name;
    std::string os;
    int64_t lang = 0;
    std::string lcode;
    int64_t createdAt = 0;  // Unix seconds
};

struct StoredPlayer {
    int64_t id = 0;
    std::string entry;
};

enum class Registration { kCreated, kExisting, kPassTaken };
struct RegisterOutcome {
    Registration kind = Registration::kCreated;
    int64_t id = 0;
};

enum class Submission {
    kStored,     // a new best, kept
    kNotBetter,  // a valid result that does not beat the player's best, so nothing changed
    kRefused,    // player and session code do not match, so nothing changed
};

struct RankingRow {
    int64_t player = 0;
    std::string name;
    int64_t score = 0;
    int64_t at = 0;  // Unix seconds of the result
    // The server re-simulated the play's replay and it gave exactly this result; the replay is
    // kept with it. Results from before the server checked replays, or taken without one, are not.
    bool verified = false;
};

// What stands behind a submitted result: its replay as the submission carried it (base64), and
// whether the server's re-simulation of it gave exactly that result. An empty replay: none came.
struct ResultEvidence {
    std::string replay;
    bool verified = false;
};

// A chart's ranking. While it has not changed, a storage hands out the same rows again, so that
// a caller may keep what it makes of them (a reply) beside them.
using Ranking = std::shared_ptr<const std::vector<RankingRow>>;

// One best result for a bulk load (benchmarks, imports).
struct SeedResult {
    int64_t player = 0;
    PlayResult result;
    int64_t at = 0;
};

// Everything the server keeps: players, their current sessions, their best results. Every
// method is safe to call from many threads at once, and each one is a single transaction, so
// several server processes can share one database.
class Storage {
  public:
    virtual ~Storage() = default;

    // Creates the player, or finds the one with this pass hash: a registration resent after a
    // lost reply (same entry) gets the same player; another entry gets kPassTaken.
    virtual RegisterOutcome registerPlayer(const NewPlayer& player) = 0;
    virtual std::optional<StoredPlayer> playerByPass(const std::string& passHash) = 0;
    // Makes codeHash the player's only valid session.
    virtual void startSession(int64_t player, const std::string& codeHash, const std::string& version) = 0;
    // Renames the player if codeHash is the player's current session; false changes nothing.
    virtual bool rename(int64_t player, const std::string& codeHash, const std::string& name) = 0;
    // Keeps the result if codeHash is the player's current session and it beats their best.
    virtual Submission submit(int64_t player, const std::string& codeHash, const PlayResult& result,
                              const ResultEvidence& evidence, int64_t at) = 0;
    // Keeps a play that is never ranked (autoplay) with its replay, the player's latest of the
    // chart; kRefused when codeHash is not the player's current session, else kStored.
    virtual Submission keepUnranked(int64_t player, const std::string& codeHash, const PlayResult& result,
                                    const std::string& replay, int64_t at) = 0;
    // The replay (base64) kept with the player's ranked best of a chart; nothing when there is
    // no such best or it came without one.
    virtual std::optional<std::string> bestReplay(int64_t player, int64_t mid, int64_t diff) = 0;
    // Best results of one chart: best score first, the earlier result first among equal scores.
    virtual Ranking ranking(int64_t mid, int64_t diff, int limit) = 0;
    virtual int64_t playerCount() = 0;
    // Why the database takes no writes now (full, read-only, gone); empty when it does. Makes a
    // small write of its own to find out (for /health).
    virtual std::string writeProblem() = 0;
    // Players (numbered from 1 in order) and their best results in one transaction.
    virtual void bulkLoad(const std::vector<NewPlayer>& players, const std::vector<SeedResult>& results) = 0;
};

// "sqlite:" (a file in dataDir), "sqlite:FILE", "postgresql://..." or "postgres://...".
std::unique_ptr<Storage> openStorage(const std::string& url, const std::string& dataDir, size_t connections);
// The SQLite file a database URL names; nothing for any other database.
std::optional<std::string> sqliteFile(const std::string& url, const std::string& dataDir);
// A consistent copy of the live SQLite database the URL names, written to target; throws
// StorageError (also for a database that is not SQLite).
void backupDatabase(const std::string& url, const std::string& dataDir, const std::string& target);

}  // namespace server
