/*
 * Turns the command line into a ServerOptions and works out the defaults that depend on the
 * environment or the machine. parse() walks the arguments once, checks each value as it is read,
 * and leaves until after the loop what depends on several options or on one being absent. The two
 * pool sizes stay 0 when not given, and poolSize() and verifyPoolSize() replace that 0 when asked.
 * An empty catalogue or charts path is left for main() to fill in.
 */
#include "http/ServerOptions.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "rules/TextRules.h"

namespace server {

// The defaults in this text are typed by hand, so a change to one in ServerOptions.h, or to a
// limit in parse(), has to be repeated here.
const char* ServerOptions::usage() {
    return "usage: velnari-server [options]\n"
           "       velnari-server backup FILE [--data DIR] [--database sqlite:FILE]\n"
           "  --listen HOST:PORT   where to accept requests (default 127.0.0.1:8080; port 0 picks a free "
           "one)\n"
           "  --data DIR           the SQLite database and the server key (default "
           "$XDG_DATA_HOME/velnari-server)\n"
           "  --database URL       sqlite: (default, a file under --data) or postgresql://...\n"
           "  --catalogue FILE     artists, songs, packs and app version to serve (default: the packaged "
           "one)\n"
           "  --tls-cert FILE      serve HTTPS with this certificate (needs --tls-key)\n"
           "  --tls-key FILE       the certificate's private key\n"
           "  --threads N          I/O threads that read and write the connections (default 4)\n"
           "  --db-pool N          threads doing database work, and so database connections (default 8 on\n"
           "                       PostgreSQL, 32 on SQLite)\n"
           "  --max-connections N  open connections in all (default 20000); more are closed at once\n"
           "  --max-connections-per-address N\n"
           "                       open connections from one address (default 256; not for --trusted-proxy)\n"
           "  --trusted-proxy ADDR a load balancer whose X-Forwarded-For names the client (repeatable)\n"
           "  --attempt-limit B/M  registration and login attempts per address: a burst of B, then M a\n"
           "                       minute (default 30/60)\n"
           "  --charts DIR         the charts submitted replays are re-simulated on (default: the packaged\n"
           "                       assets)\n"
           "  --verify-threads N   re-simulations at once (default: one for each core)\n"
           "  --require-replay     refuse a result that comes without its replay (the default)\n"
           "  --no-require-replay  keep such a result, marked unverified\n"
           "  --rank-autoplay      rank plays made by the autoplay too (a local demo server)\n"
           "  --help               this text\n"
           "  --version            print the version\n";
}

// A repeated option overwrites the earlier value, except --trusted-proxy, which adds to a list.
// The first bad option ends the parse, and what was read so far is dropped. The backup command
// sends its arguments after FILE through here too, so it accepts the same options.
std::optional<ServerOptions> ServerOptions::parse(const std::vector<std::string>& args, std::string& error) {
    ServerOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument as the value and moves i onto it, so the loop does not read it
        // again as an option. It is taken whatever it looks like: "--data --help" sets the folder
        // to "--help".
        const auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--listen") {
            if (!value(text)) {
                return std::nullopt;
            }
            // Splits at the last colon, because an IPv6 host has colons of its own: "[::1]:8080"
            // gives port 8080 and host "[::1]". No colon leaves port empty, and a colon at index 0
            // means an empty host; both are refused below.
            const auto colon = text.rfind(':');
            const auto port =
                colon == std::string::npos ? std::nullopt : parseDecimal(text.substr(colon + 1));
            if (!port || *port < 0 || *port > 65535 || colon == 0) {
                error = "--listen wants HOST:PORT, not " + text;
                return std::nullopt;
            }
            options.host = text.substr(0, colon);
            // The brackets only set the address apart from the port, so "[::1]" is stored as
            // "::1".
            if (options.host.size() > 2 && options.host.front() == '[' && options.host.back() == ']') {
                options.host = options.host.substr(1, options.host.size() - 2);
            }
            options.port = static_cast<int>(*port);
        } else if (arg == "--data") {
            if (!value(options.dataDir)) {
                return std::nullopt;
            }
        } else if (arg == "--database") {
            if (!value(options.database)) {
                return std::nullopt;
            }
        } else if (arg == "--catalogue") {
            if (!value(options.catalogue)) {
                return std::nullopt;
            }
        } else if (arg == "--tls-cert") {
            if (!value(options.tlsCert)) {
                return std::nullopt;
            }
        } else if (arg == "--tls-key") {
            if (!value(options.tlsKey)) {
                return std::nullopt;
            }
        } else if (arg == "--charts") {
            if (!value(options.charts)) {
                return std::nullopt;
            }
        } else if (arg == "--require-replay" || arg == "--no-require-replay") {
            options.requireReplay = arg == "--require-replay";
        } else if (arg == "--rank-autoplay") {
            options.rankAutoplay = true;
        } else if (arg == "--trusted-proxy") {
            if (!value(text)) {
                return std::nullopt;
            }
            options.trustedProxies.push_back(text);
        } else if (arg == "--attempt-limit") {
            if (!value(text)) {
                return std::nullopt;
            }
            const auto slash = text.find('/');
            const auto burst =
                slash == std::string::npos ? std::nullopt : parseDecimal(text.substr(0, slash));
            const auto perMinute =
                slash == std::string::npos ? std::nullopt : parseDecimal(text.substr(slash + 1));
            // The two ranges differ at the bottom: "30/0" is accepted, "0/60" is refused.
            if (!burst || !perMinute || *burst < 1 || *burst > 1000000 || *perMinute < 0 ||
                *perMinute > 1000000) {
                error = "--attempt-limit wants BURST/PER_MINUTE (1 to 1000000 and 0 to 1000000), not " + text;
                return std::nullopt;
            }
            options.attemptBurst = static_cast<int>(*burst);
            options.attemptsPerMinute = static_cast<int>(*perMinute);
        } else if (arg == "--threads" || arg == "--db-pool" || arg == "--max-connections" ||
                   arg == "--max-connections-per-address" || arg == "--verify-threads") {
            if (!value(text)) {
                return std::nullopt;
            }
            // The last value is the cap for both connection options. A new numeric option needs
            // its name in the condition above, its cap here and its own branch below, or it would
            // be stored as maxConnectionsPerAddress.
            const int64_t most = arg == "--threads" || arg == "--verify-threads" ? 256
                                 : arg == "--db-pool"                            ? 1024
                                                                                 : 1000000;
            const auto n = parseDecimal(text);
            // Starting at 1 keeps 0 free to mean "not given" for the two pool sizes.
            if (!n || *n < 1 || *n > most) {
                error = arg + " wants a number from 1 to " + std::to_string(most) + ", not " + text;
                return std::nullopt;
            }
            if (arg == "--threads") {
                options.threads = static_cast<int>(*n);
            } else if (arg == "--db-pool") {
                options.databasePool = static_cast<int>(*n);
            } else if (arg == "--verify-threads") {
                options.verifyThreads = static_cast<int>(*n);
            } else if (arg == "--max-connections") {
                options.maxConnections = static_cast<size_t>(*n);
            } else {
                options.maxConnectionsPerAddress = static_cast<size_t>(*n);
            }
        } else {
            error = "unknown option " + arg;
            return std::nullopt;
        }
    }
    // Checked only after the loop, since the two options may come in either order.
    if (options.tlsCert.empty() != options.tlsKey.empty()) {
        error = "--tls-cert and --tls-key go together";
        return std::nullopt;
    }
    // An empty XDG_DATA_HOME counts as unset. With XDG_DATA_HOME=/srv the folder is
    // /srv/velnari-server; without it the path goes under HOME, and with neither it is relative to
    // the working directory.
    if (options.dataDir.empty()) {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        options.dataDir = xdg && *xdg ? std::string(xdg) + "/velnari-server"
                          : home      ? std::string(home) + "/.local/share/velnari-server"
                                      : std::string("velnari-server-data");
    }
    return options;
}

int ServerOptions::poolSize() const {
    if (databasePool > 0) {
        return databasePool;
    }
    // rfind with position 0 can match only at the start, so this is a prefix test. Both PostgreSQL
    // spellings count; the default "sqlite:" and everything else get the SQLite size.
    const bool postgres = database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
    return postgres ? kDefaultPostgresPool : kDefaultSqlitePool;
}

int ServerOptions::verifyPoolSize() const {
    if (verifyThreads > 0) {
        return verifyThreads;
    }
    // hardware_concurrency() may return 0 when the count is unknown, so the floor of 2 also covers
    // that: 0 or 1 gives 2, 16 gives 16.
    return static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
}

}  // namespace server
