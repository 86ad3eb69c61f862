/*
 * Keeps players, best results and unranked plays in one SQLite file. Writes go as lambdas to
 * writer_, which runs them on the one writing connection; reads borrow a connection from readers_
 * and see only what is committed. The checks and changes of one lambda are therefore one unit, and
 * a throw takes back all of them. A stored result also moves its chart's version on, and ranking
 * compares that version with the one in cache_ to know whether the rows there still hold. The
 * schema is brought up to date before a reader opens, and backup uses connections of its own.
 */
#include "storage/sqlite/SqliteStorage.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>

#include "storage/sqlite/SqliteConnection.h"

namespace server {

namespace {

// Each step takes the schema from the version before it to the next one.
const char* const kMigrations[] = {
    R"sql(
    CREATE TABLE players (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        pass_hash TEXT NOT NULL UNIQUE,
        entry TEXT NOT NULL,
        name TEXT NOT NULL,
        os TEXT NOT NULL,
        lang INTEGER NOT NULL,
        lcode TEXT NOT NULL,
        session_hash TEXT,
        version TEXT,
        created_at INTEGER NOT NULL
    );
    CREATE TABLE best (
        player INTEGER NOT NULL REFERENCES players(id),
        mid INTEGER NOT NULL,
        diff INTEGER NOT NULL,
        clear INTEGER NOT NULL,
        score INTEGER NOT NULL,
        total INTEGER NOT NULL,
        perfect INTEGER NOT NULL,
        great INTEGER NOT NULL,
        good INTEGER NOT NULL,
        miss INTEGER NOT NULL,
        chain INTEGER NOT NULL,
        seq INTEGER NOT NULL,
        at INTEGER NOT NULL,
        PRIMARY KEY (player, mid, diff)
    ) WITHOUT ROWID;
    CREATE INDEX best_by_rank ON best (mid, diff, score DESC, seq);
    CREATE TABLE counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL);
    INSERT INTO counters VALUES ('seq', 0);
    )sql",
    // A ranking reads only the index: no lookup in the table for each of its 100 rows.
    R"sql(
    DROP INDEX best_by_rank;
    CREATE INDEX best_by_rank_covering ON best (mid, diff, score DESC, seq, player, at);
    )sql",
    // A version per chart, so that a write to one chart leaves the others' cached rankings be;
    // and a row that /health rewrites to learn whether the database takes writes.
    R"sql(
    CREATE TABLE chart_versions (
        mid INTEGER NOT NULL,
        diff INTEGER NOT NULL,
        version INTEGER NOT NULL,
        PRIMARY KEY (mid, diff)
    ) WITHOUT ROWID;
    INSERT INTO chart_versions SELECT DISTINCT mid, diff, 1 FROM best;
    CREATE TABLE health (id INTEGER PRIMARY KEY, at INTEGER NOT NULL);
    )sql",
    // Each best with the replay that proves it; every best from before is kept, unverified. The
    // ranking index covers the mark too. Plays that are never ranked (autoplay) are kept apart.
    R"sql(
    ALTER TABLE best ADD COLUMN verified INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE best ADD COLUMN replay TEXT;
    DROP INDEX best_by_rank_covering;
    CREATE INDEX best_by_rank_verified ON best (mid, diff, score DESC, seq, player, at, verified);
    CREATE TABLE unranked_plays (
        player INTEGER NOT NULL REFERENCES players(id),
        mid INTEGER NOT NULL,
        diff INTEGER NOT NULL,
        score INTEGER NOT NULL,
        at INTEGER NOT NULL,
        replay TEXT NOT NULL,
        PRIMARY KEY (player, mid, diff)
    );
    )sql",
};

// OR REPLACE works through the primary key (player, mid, diff): the old row goes as a whole, with
// its replay and its verified mark. It compares no scores, so that is up to the caller.
constexpr const char* kInsertBest =
    "INSERT OR REPLACE INTO best (player, mid, diff, clear, score, total, perfect, great, good, miss, chain, "
    "seq, at, verified, replay) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";
constexpr const char* kKeepUnranked =
    "INSERT OR REPLACE INTO unranked_plays (player, mid, diff, score, at, replay) VALUES (?1, ?2, ?3, ?4, "
    "?5, ?6)";
// A player who has not started a session has a NULL session_hash, which equals nothing, so no code
// matches.
constexpr const char* kSessionCheck = "SELECT 1 FROM players WHERE id = ?1 AND session_hash = ?2";
// Takes ?1 numbers at once and returns the last of them: with the counter at 40, a step of 1
// returns 41 and a step of 3 returns 43.
constexpr const char* kNextSeq = "UPDATE counters SET value = value + ?1 WHERE name = 'seq' RETURNING value";
constexpr const char* kChartVersion = "SELECT version FROM chart_versions WHERE mid = ?1 AND diff = ?2";
// The first result on a chart makes version 1. A chart without a row counts as version 0 in
// ranking, so an empty ranking cached before that result goes stale like any other.
constexpr const char* kBumpChart =
    "INSERT INTO chart_versions (mid, diff, version) VALUES (?1, ?2, 1) "
    "ON CONFLICT (mid, diff) DO UPDATE SET version = version + 1";
// A rename changes every ranking the player is on.
constexpr const char* kBumpPlayersCharts =
    "UPDATE chart_versions SET version = version + 1 "
    "WHERE (mid, diff) IN (SELECT mid, diff FROM best WHERE player = ?1)";
constexpr const char* kInsertPlayer =
    "INSERT INTO players (pass_hash, entry, name, os, lang, lcode, created_at) VALUES (?1, ?2, ?3, ?4, ?5, "
    "?6, ?7)";

// Fills ?1 to ?14 and leaves ?15, the replay, to the caller. Bindings are cleared when a Query
// ends, so a replay bound for an earlier result cannot turn up in this one.
void bindResult(SqliteConnection::Query& q, int64_t player, const PlayResult& r, int64_t seq, int64_t at,
                bool verified = false) {
    q.bind(1, player).bind(2, r.mid).bind(3, r.diff).bind(4, r.clear).bind(5, r.score).bind(6, r.total);
    q.bind(7, r.perfect).bind(8, r.great).bind(9, r.good).bind(10, r.miss).bind(11, r.chain);
    q.bind(12, seq).bind(13, at).bind(14, verified ? 1 : 0);
}

bool hasSession(SqliteConnection& db, int64_t player, const std::string& codeHash) {
    auto q = db.query(kSessionCheck);
    q.bind(1, player).bind(2, codeHash);
    return q.step();
}

void bindPlayer(SqliteConnection::Query& q, const NewPlayer& p) {
    q.bind(1, p.passHash).bind(2, p.entry).bind(3, p.name).bind(4, p.os).bind(5, p.lang).bind(6, p.lcode);
    q.bind(7, p.createdAt);
}

// Step i of kMigrations leads from version i to i + 1: a new file reports 0 and takes all four
// steps, a file at 2 takes steps 2 and 3 and ends at 4. New steps go at the end; a change to an
// old one would not reach databases that have already passed it. Steps and version number commit
// together, so a failure leaves the old schema with its old number.
void migrate(SqliteConnection& db) {
    // IMMEDIATE takes the write lock before the version is read, so two processes that start
    // together cannot both run the same step.
    SqliteTransaction transaction(db, "BEGIN IMMEDIATE");
    int64_t version;
    {
        auto q = db.query("PRAGMA user_version");
        q.step();
        version = q.integer(0);
    }
    constexpr int64_t known = sizeof kMigrations / sizeof kMigrations[0];
    // The tables of a later schema may not fit the statements here, so the server refuses to open
    // the file rather than write to it.
    if (version > known) {
        throw StorageError("sqlite: the database has schema version " + std::to_string(version) +
                           ", newer than this server knows (" + std::to_string(known) + ")");
    }
    for (; version < known; ++version) {
        db.run(kMigrations[version]);
    }
    // PRAGMA takes no parameters; the value is our own constant.
    db.run(("PRAGMA user_version = " + std::to_string(known)).c_str());
    transaction.commit();
}

}  // namespace

// The migration runs on the bare connection, before the commit group gets it and starts its
// thread.
std::unique_ptr<SqliteConnection> SqliteStorage::openWriter(const std::string& file) {
    auto writer = std::make_unique<SqliteConnection>(file);
    migrate(*writer);
    return writer;
}

// writer_ is initialised before the body runs, so the readers open a file that already has its
// full schema. A count of 0 is raised to 1, since the reading methods need a connection to borrow.
SqliteStorage::SqliteStorage(const std::string& file, size_t readers) : writer_(openWriter(file)) {
    for (size_t i = 0; i < (readers ? readers : 1); ++i) {
        readers_.add(std::make_unique<SqliteConnection>(file));
    }
}

SqliteStorage::~SqliteStorage() = default;

RegisterOutcome SqliteStorage::registerPlayer(const NewPlayer& player) {
    return writer_.write([&](SqliteConnection& db) { return registerIn(db, player); });
}

// The look-up and the insert share one write transaction, so no other process can add the same
// pass hash between them. A repeated registration changes nothing: the stored name, os and
// language stay as they were.
RegisterOutcome SqliteStorage::registerIn(SqliteConnection& db, const NewPlayer& player) {
    RegisterOutcome outcome;
    {
        auto q = db.query("SELECT id, entry FROM players WHERE pass_hash = ?1");
        q.bind(1, player.passHash);
        if (q.step()) {
            outcome.id = q.integer(0);
            outcome.kind = q.text(1) == player.entry ? Registration::kExisting : Registration::kPassTaken;
            return outcome;
        }
    }
    {
        auto q = db.query(kInsertPlayer);
        bindPlayer(q, player);
        q.step();
    }
    {
        // The value belongs to this connection, and no other job runs on it between the insert and
        // this query, so it is the id of the player just added.
        auto q = db.query("SELECT last_insert_rowid()");
        q.step();
        outcome.id = q.integer(0);
    }
    return outcome;
}

std::optional<StoredPlayer> SqliteStorage::playerByPass(const std::string& passHash) {
    auto db = readers_.borrow();
    // q is declared after db and so destroyed before it: the statement is reset while the
    // connection is still held by this call. The other reading methods keep the same order.
    auto q = db->query("SELECT id, entry FROM players WHERE pass_hash = ?1");
    q.bind(1, passHash);
    if (!q.step()) {
        return std::nullopt;
    }
    return StoredPlayer{q.integer(0), q.text(1)};
}

// Overwriting the one session_hash column is what ends the previous session; its code fails
// hasSession from the next write on. An unknown id matches no row and passes silently.
void SqliteStorage::startSession(int64_t player, const std::string& codeHash, const std::string& version) {
    writer_.write([&](SqliteConnection& db) {
        auto q = db.query("UPDATE players SET session_hash = ?2, version = ?3 WHERE id = ?1");
        q.bind(1, player).bind(2, codeHash).bind(3, version);
        q.step();
    });
}

bool SqliteStorage::rename(int64_t player, const std::string& codeHash, const std::string& name) {
    return writer_.write([&](SqliteConnection& db) {
        {
            auto q = db.query("UPDATE players SET name = ?3 WHERE id = ?1 AND session_hash = ?2");
            q.bind(1, player).bind(2, codeHash).bind(3, name);
            q.step();
        }
        int64_t changed;
        {
            // changes() tells of the latest INSERT, UPDATE or DELETE on this connection, so it has
            // to be read before the versions are moved on. The id is unique, so it is 0 or 1, and
            // it is 1 even when the new name equals the old.
            auto q = db.query("SELECT changes()");
            q.step();
            changed = q.integer(0);
        }
        if (changed == 1) {
            // Cached rankings hold the player's name; without new versions for these charts they
            // would go on showing the old one.
            auto q = db.query(kBumpPlayersCharts);
            q.bind(1, player);
            q.step();
        }
        return changed == 1;
    });
}

Submission SqliteStorage::submit(int64_t player, const std::string& codeHash, const PlayResult& result,
                                 const ResultEvidence& evidence, int64_t at) {
    return writer_.write(
        [&](SqliteConnection& db) { return submitIn(db, player, codeHash, result, evidence, at); });
}

// The table has one row per player and chart, and a later play replaces it whatever its score. No
// chart version moves, because rankings read only the best table.
Submission SqliteStorage::keepUnranked(int64_t player, const std::string& codeHash, const PlayResult& result,
                                       const std::string& replay, int64_t at) {
    return writer_.write([&](SqliteConnection& db) {
        if (!hasSession(db, player, codeHash)) {
            return Submission::kRefused;
        }
        auto q = db.query(kKeepUnranked);
        q.bind(1, player).bind(2, result.mid).bind(3, result.diff).bind(4, result.score).bind(5, at);
        q.bind(6, replay);
        q.step();
        return Submission::kStored;
    });
}

std::optional<std::string> SqliteStorage::bestReplay(int64_t player, int64_t mid, int64_t diff) {
    auto db = readers_.borrow();
    // The NULL test makes a best without a replay look like no best at all, so both end as nullopt
    // and not as an empty string.
    auto q = db->query(
        "SELECT replay FROM best WHERE player = ?1 AND mid = ?2 AND diff = ?3 AND replay IS NOT NULL");
    q.bind(1, player).bind(2, mid).bind(3, diff);
    if (!q.step()) {
        return std::nullopt;
    }
    return q.text(0);
}

Submission SqliteStorage::submitIn(SqliteConnection& db, int64_t player, const std::string& codeHash,
                                   const PlayResult& result, const ResultEvidence& evidence, int64_t at) {
    if (!hasSession(db, player, codeHash)) {
        return Submission::kRefused;
    }
    {
        auto q = db.query("SELECT score FROM best WHERE player = ?1 AND mid = ?2 AND diff = ?3");
        q.bind(1, player).bind(2, result.mid).bind(3, result.diff);
        // An equal score is not better: with a best of 900, another 900 changes nothing and 901 is
        // stored. The earlier result so keeps its seq and its place among equals.
        if (q.step() && q.integer(0) >= result.score) {
            return Submission::kNotBetter;
        }
    }
    int64_t seq;
    {
        // The number is taken only after the score check, so a result that is not kept uses none
        // up. Rankings order equal scores by seq and not by the time in at, which may be the same
        // for two results.
        auto q = db.query(kNextSeq);
        q.bind(1, 1);
        q.step();
        seq = q.integer(0);
    }
    {
        auto q = db.query(kInsertBest);
        bindResult(q, player, result, seq, at, evidence.verified);
        // Left unbound, the replay is NULL: the result came without one.
        if (!evidence.replay.empty()) {
            q.bind(15, evidence.replay);
        }
        q.step();
    }
    {
        // This is in the same transaction as the new best, so a reader sees both or neither and
        // cannot take old rows for those of the new version.
        auto q = db.query(kBumpChart);
        q.bind(1, result.mid).bind(2, result.diff);
        q.step();
    }
    return Submission::kStored;
}

Ranking SqliteStorage::ranking(int64_t mid, int64_t diff, int limit) {
    auto db = readers_.borrow();
    // Read up to twice: first alone, so that a cache hit costs one small look-up, then again
    // inside the snapshot, because a write may have been committed in between. If the first look
    // gave 7 and the second gives 8, the rows are read and kept as 8.
    const auto version = [&] {
        auto q = db->query(kChartVersion);
        q.bind(1, mid).bind(2, diff);
        return q.step() ? q.integer(0) : 0;
    };
    if (auto cached = cache_.find(mid, diff, limit, version())) {
        return cached;
    }
    // The version and the rows from one snapshot, so the rows kept belong to the version kept.
    SqliteTransaction snapshot(*db, "BEGIN");
    const int64_t seen = version();
    auto q = db->query(
        "SELECT b.player, p.name, b.score, b.at, b.verified FROM best b JOIN players p ON p.id = b.player "
        "WHERE b.mid = ?1 AND b.diff = ?2 ORDER BY b.score DESC, b.seq LIMIT ?3");
    q.bind(1, mid).bind(2, diff).bind(3, limit);
    auto rows = std::make_shared<std::vector<RankingRow>>();
    while (q.step()) {
        rows->push_back(RankingRow{q.integer(0), q.text(1), q.integer(2), q.integer(3), q.integer(4) != 0});
    }
    snapshot.commit();
    // The cache and the callers share this one vector, so it must not change from here on. If
    // another thread has stored a later version meanwhile, the cache keeps that and this caller
    // still gets the rows it read.
    cache_.store(mid, diff, limit, seen, rows);
    return rows;
}

int64_t SqliteStorage::playerCount() {
    auto db = readers_.borrow();
    auto q = db->query("SELECT count(*) FROM players");
    q.step();
    return q.integer(0);
}

std::string SqliteStorage::writeProblem() {
    try {
        // The write takes the same path as a player's, through the queue to a commit, so it meets
        // the same errors. The id is fixed at 1, so the table stays at one row however often this
        // runs.
        writer_.write([](SqliteConnection& db) {
            auto q = db.query("INSERT OR REPLACE INTO health (id, at) VALUES (1, strftime('%s', 'now'))");
            q.step();
        });
        return {};
    } catch (const StorageError& e) {
        return e.what();
    }
}

void SqliteStorage::bulkLoad(const std::vector<NewPlayer>& players, const std::vector<SeedResult>& results) {
    writer_.write([&](SqliteConnection& db) {
        for (const auto& player : players) {
            // The ids are given out by the database, while the results name their players by
            // number; the two agree only if the players table has never held a row before.
            auto q = db.query(kInsertPlayer);
            bindPlayer(q, player);
            q.step();
        }
        int64_t seq;
        {
            auto q = db.query(kNextSeq);
            q.bind(1, static_cast<int64_t>(results.size()));
            q.step();
            // The counter moves once for the whole batch, and this steps back to the value before
            // it: with 40 in the counter and 3 results it returns 43, seq starts at 40, and the
            // results get 41, 42 and 43 in input order.
            seq = q.integer(0) - static_cast<int64_t>(results.size());
        }
        for (const auto& seed : results) {
            auto q = db.query(kInsertBest);
            bindResult(q, seed.player, seed.result, ++seq, seed.at);
            q.step();
        }
        // Charts new to the table enter at 0 and the next statement lifts them to 1, while a chart
        // at 5 goes to 6. Every chart's cached ranking is stale after a load, also where no result
        // was added.
        db.run("INSERT OR IGNORE INTO chart_versions SELECT DISTINCT mid, diff, 0 FROM best");
        db.run("UPDATE chart_versions SET version = version + 1");
    });
}

// The copy grows under a name of its own beside the target and takes the target's name only when
// it is complete, so a failed backup leaves an earlier one in place.
void SqliteStorage::backup(const std::string& file, const std::string& target) {
    const std::string partial = target + ".partial";
    sqlite3* source = nullptr;
    sqlite3* copy = nullptr;
    // The message is copied before the closing, since it belongs to the connection. Closing a null
    // handle does nothing, so this serves at each stage, as long as handles closed earlier have
    // been set to null.
    const auto fail = [&](const std::string& what, sqlite3* db) {
        const std::string detail = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(source);
        sqlite3_close(copy);
        std::remove(partial.c_str());
        throw StorageError("sqlite: " + what + ": " + detail);
    };
    if (::access(file.c_str(), R_OK) != 0) {
        throw StorageError("sqlite: there is no database at " + file);
    }
    // A run that was cut off may have left its partial file, which SQLite would otherwise open as
    // an existing database.
    std::remove(partial.c_str());
    if (sqlite3_open_v2(file.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        fail("cannot open " + file, source);
    }
    sqlite3_busy_timeout(source, 10000);
    if (sqlite3_open_v2(partial.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        fail("cannot create " + partial, copy);
    }
    // All pages in one step: one read snapshot, so the copy is the database at one moment while
    // the writers go on.
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source, "main");
    if (!backup) {
        fail("cannot back up " + file, copy);
    }
    const int stepped = sqlite3_backup_step(backup, -1);
    // The backup has to be finished before its connections can close, also after a failed step;
    // the error stays on the destination, which is why fail is given copy.
    sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE) {
        fail("backing up " + file, copy);
    }
    sqlite3_close(source);
    source = nullptr;
    if (sqlite3_close(copy) != SQLITE_OK) {
        copy = nullptr;
        fail("closing " + partial, nullptr);
    }
    copy = nullptr;
    const int fd = ::open(partial.c_str(), O_RDONLY | O_CLOEXEC);
    // The copy is flushed to the disk before the rename, so that the target's name does not come
    // to stand for data that is not written yet.
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!synced || std::rename(partial.c_str(), target.c_str()) != 0) {
        std::remove(partial.c_str());
        throw StorageError("sqlite: cannot write the copy to " + target);
    }
}

}  // namespace server
