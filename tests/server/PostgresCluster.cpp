/*
 * Sets up a throwaway PostgreSQL server in a folder of its own and hands out connection URLs for
 * new databases in it. start() has to succeed before createDatabase() can connect; stop() or the
 * destructor ends the server. The shell commands go through run(), which collects their output in
 * one log that start() prints on failure.
 */
#include "PostgresCluster.h"

#include <glob.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace servertest {

namespace {

constexpr const char* kUser = "velnari";
// No TCP port is opened: the number only forms part of the socket's file name, so clusters in
// different folders do not clash.
constexpr const char* kPort = "5432";

// Debian keeps the server programs out of PATH, under /usr/lib/postgresql/VERSION/bin.
std::string findBinaries() {
    // Zeroed so that globfree() below is valid even when nothing matched.
    glob_t found{};
    std::vector<std::string> dirs;
    if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            std::string path = found.gl_pathv[i];
            dirs.push_back(path.substr(0, path.size() - std::string("/initdb").size()));
        }
    }
    ::globfree(&found);
    std::sort(dirs.begin(), dirs.end(), [](const std::string& a, const std::string& b) {
        return std::atoi(a.c_str() + 19) < std::atoi(b.c_str() + 19);
    });
    return dirs.empty() ? "" : dirs.back();
}

}  // namespace

PostgresCluster::PostgresCluster() = default;

PostgresCluster::~PostgresCluster() {
    stop();
}

bool PostgresCluster::run(const std::string& command) {
    std::string line = "cd '" + folder_.path() + "' && ";
    // PostgreSQL refuses to run as root, so as root the command is run as the user nobody.
    if (::geteuid() == 0) {
        line += "setpriv --reuid=nobody --regid=nogroup --clear-groups -- ";
    }
    line += command + " >>'" + folder_.path() + "/setup.log' 2>&1";
    return std::system(line.c_str()) == 0;
}

bool PostgresCluster::start(bool durable) {
    bin_ = findBinaries();
    if (bin_.empty()) {
        std::fprintf(
            stderr,
            "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb); run scripts/setup-deps\n");
        return false;
    }
    if (::geteuid() == 0) {
        // The folder must belong to nobody as well, or initdb could not create the data directory
        // in it.
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || ::chown(folder_.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            std::fprintf(stderr, "cannot hand %s to the user nobody\n", folder_.path().c_str());
            return false;
        }
    }
    const std::string data = folder_.path() + "/data";
    // Without these two settings a crash of the machine can ruin the data, in return for faster
    // writes; `durable` keeps the server's defaults.
    const std::string syncing = durable ? "" : " -c fsync=off -c full_page_writes=off";
    // The server is started only if initdb succeeded. -w waits up to 60 seconds until it accepts
    // connections, and -k puts its socket in the folder.
    const bool made = run(bin_ + "/initdb -D '" + data + "' -U " + kUser +
                          " --auth=trust --no-sync --encoding=UTF8 --locale=C") &&
                      run(bin_ + "/pg_ctl -D '" + data + "' -l '" + folder_.path() +
                          "/postgres.log' -w -t 60 -o \"-k '" + folder_.path() + "' -p " + kPort +
                          " -c listen_addresses='' -c max_connections=300" + syncing + "\" start");
    if (!made) {
        std::string log;
        if (FILE* f = std::fopen((folder_.path() + "/setup.log").c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
                log.append(buffer, n);
            }
            std::fclose(f);
        }
        std::fprintf(stderr, "the PostgreSQL cluster did not start:\n%s\n", log.c_str());
        return false;
    }
    running_ = true;
    return true;
}

void PostgresCluster::stop() {
    if (running_) {
        // Immediate mode ends the server without a final checkpoint, so a later start on this data
        // would have to recover first.
        run(bin_ + "/pg_ctl -D '" + folder_.path() + "/data' -m immediate -w stop");
        running_ = false;
    }
}

// Returns an empty string on failure, with the reason on stderr. It connects to the database
// postgres, which initdb creates, because CREATE DATABASE needs an existing connection.
std::string PostgresCluster::createDatabase(const std::string& name) {
    const std::string conninfo =
        "host=" + folder_.path() + " port=" + kPort + " user=" + kUser + " dbname=postgres";
    PGconn* db = PQconnectdb(conninfo.c_str());
    std::string url;
    if (PQstatus(db) == CONNECTION_OK) {
        // The name is the test's own ("t" and a number), never outside input.
        PGresult* made = PQexec(db, ("CREATE DATABASE " + name).c_str());
        if (PQresultStatus(made) == PGRES_COMMAND_OK) {
            url = "postgresql:///" + name + "?host=" + folder_.path() + "&port=" + kPort + "&user=" + kUser;
        } else {
            std::fprintf(stderr, "CREATE DATABASE failed: %s\n", PQerrorMessage(db));
        }
        PQclear(made);
    } else {
        std::fprintf(stderr, "cannot connect to the test cluster: %s\n", PQerrorMessage(db));
    }
    // Needed after a failed connection too, since libpq still allocates the object.
    PQfinish(db);
    return url;
}

}  // namespace servertest
