#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace server {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string dataDir;  // default: $XDG_DATA_HOME/velnari-server
    std::string database = "sqlite:";
    std::string catalogue;  // default: the packaged catalogue
    std::string tlsCert, tlsKey;
    // I/O threads: they read and write every connection and never wait for the database.
    int threads = 4;
    // Threads doing database work, and so the most database connections a server opens (on
    // PostgreSQL, each of them one connection; on SQLite, one reader each and one writer that
    // commits what they write together). 0: kDefaultPostgresPool or kDefaultSqlitePool.
    int databasePool = 0;
    static constexpr int kDefaultPostgresPool = 8;
    static constexpr int kDefaultSqlitePool = 32;
    size_t maxConnections = 20000;
    size_t maxConnectionsPerAddress = 256;
    // Registration and login attempts per client address: a burst, then so many a minute. The
    // default is generous for a household behind one address.
    int attemptBurst = 30;
    int attemptsPerMinute = 60;
    // Peers whose X-Forwarded-For names the client (a load balancer of ours); empty: none.
    std::vector<std::string> trustedProxies;
    // Submitted plays are re-simulated on these charts (default: the packaged assets), at most
    // verifyThreads at once.
    std::string charts;
    int verifyThreads = 0;  // 0: one for each core
    bool requireReplay = true;
    bool rankAutoplay = false;
    bool help = false;

    // Nothing, with a message naming the bad option in error, for a command line we cannot run.
    static std::optional<ServerOptions> parse(const std::vector<std::string>& args, std::string& error);
    static const char* usage();
    // The database pool's size for this database.
    int poolSize() const;
    int verifyPoolSize() const;
};

}  // namespace server
