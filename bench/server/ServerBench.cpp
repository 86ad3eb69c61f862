// velnari-server under load over loopback, driven from this process (LoadDriver) while the
// server runs as its own process, with 100,000 players and 1,000,000 best results stored:
//
// - StaticReply: a fixed reply of getRanking.php's size from the same HTTP layer (Beast, the same
//   I/O threads), the ceiling the game's endpoints are measured against (vs_static);
// - GetRanking and SubmitResult on SQLite and PostgreSQL; with VELNARI_BASELINE_SERVER naming an
//   older velnari-server, the same on SQLite for it (vs_baseline, on the SQLite rows);
// - SubmitVerified on SQLite and PostgreSQL: submissions that carry the replay of a play of the
//   longest packaged Hard chart (25-3, recorded by the game's autoplay at start), each re-simulated
//   by the server before it is kept (vs_unverified: against SubmitResult on the same database);
// - Hostile: getRanking.php while 500 slow-head and 10,000 idle connections are held, with the
//   server's resident memory (rss_mb);
// - ScaleOut/N: getRanking.php through HAProxy in front of N servers on one PostgreSQL
//   (server/deploy/velnari-cluster), against one server's figure (vs_one_server).
//
// Counters: req_per_s, p50_ms, p99_ms, failures. Run with --benchmark_repetitions=3 for medians.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <picojson.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "HostileLoad.h"
#include "LoadDriver.h"
#include "PostgresCluster.h"
#include "ProgramRun.h"
#include "ServerProcess.h"
#include "http/HttpServer.h"
#include "replay/ReplayBase64.h"
#include "rules/SecretHasher.h"
#include "storage/postgres/PostgresStorage.h"
#include "storage/sqlite/SqliteStorage.h"

namespace {

constexpr int kPlayers = 100000;
constexpr int kDrivers = 64;  // players 1..64 submit; the others hold the stored results
constexpr int kCharts = 24;   // 8 songs, 3 difficulties
constexpr int kReadConnections = 32;
constexpr int kWriteConnections = 64;
constexpr int kBalancedConnections = 64;
constexpr double kSeconds = 4.0;
constexpr int kSlowHeads = 500;
constexpr int kIdle = 10000;
// Song 1 on Normal's note count, read from the packaged catalogue at start.
int notes = 0;

// For players up to 100,000 the sum has exactly seven digits: player 1 gives "benchcode1000001".
// seed() stores the hash of this text and submission() sends the text itself, so both must build
// it here.
std::string code(int player) {
    return "benchcode" + std::to_string(1000000 + player).substr(0, 7);
}

// 100,000 players and 1,000,000 results: every player above the drivers has 10 charts, the first
// 64 of them 10 more.
void seed(server::Storage& storage, const server::SecretHasher& hasher) {
    std::vector<server::NewPlayer> players;
    players.reserve(kPlayers);
    for (int id = 1; id <= kPlayers; ++id) {
        char pass[48];
        // 9 letters and 31 zero-padded digits make 40 characters, which fit the buffer with their
        // terminator.
        std::snprintf(pass, sizeof pass, "benchpass%031d", id);
        players.push_back(
            {hasher.hash(pass), "20260101000000", "p" + std::to_string(id), "other", 1, "en", 0});
    }
    std::vector<server::SeedResult> results;
    results.reserve(1000000);
    // A fixed start value gives both databases the same results, so their figures can be compared.
    uint32_t random = 12345;
    for (int id = kDrivers + 1; id <= kPlayers; ++id) {
        // Players 65 to 128 get 20 charts and the remaining 99,872 get 10: 1,280 + 998,720 =
        // 1,000,000 results.
        const int charts = id <= 2 * kDrivers ? 20 : 10;
        for (int j = 0; j < charts; ++j) {
            // 5 and 24 share no factor, so up to 24 steps of j give different charts and no player
            // holds two results for one chart. Player 65 starts at 455 % 24 = 23, song 8 on
            // difficulty 3, then goes to chart 4, song 2 on difficulty 2.
            const int chart = (id * 7 + j * 5) % kCharts;
            random = random * 1103515245u + 12345u;
            // The low bits of this generator repeat quickly, so they are dropped. The 24 left
            // reach beyond 1,000,000, so the whole score range can occur.
            const int64_t score = (random >> 8) % 1000001;
            server::PlayResult r{chart / 3 + 1, chart % 3 + 1, 3, score, 0, 0, 0, 0, 0, 0};
            results.push_back({id, r, 1767225600 + id});
        }
    }
    // Players go in first because the sessions below refer to them by id.
    storage.bulkLoad(players, results);
    for (int id = 1; id <= kDrivers; ++id) {
        storage.startSession(id, hasher.hash(code(id)), "bench");
    }
}

std::string rankingQuery(int, uint64_t n) {
    // Uses the same chart numbering as seed(), so each query asks for a chart with stored results:
    // n = 7 gives difficulty 2 of song 3. The connection is ignored, so every connection walks the
    // 24 charts in the same order.
    const int chart = static_cast<int>(n % kCharts);
    return servertest::gameBody({{"code", "x"},
                                 {"diff", std::to_string(chart % 3 + 1)},
                                 {"mid", std::to_string(chart / 3 + 1)},
                                 {"player", "0"},
                                 {"room", "1"}});
}

// A rising score, so every submission is a new best and is written.
std::string submission(int connection, uint64_t n) {
    const int player = connection + 1;
    return servertest::gameBody({{"chain", std::to_string(notes)},
                                 {"clear", "6"},
                                 {"code", code(player)},
                                 {"diff", "2"},
                                 {"good", "0"},
                                 {"great", "0"},
                                 {"mid", "1"},
                                 {"miss", "0"},
                                 {"perfect", std::to_string(notes)},
                                 {"player", std::to_string(player)},
                                 {"score", std::to_string(1 + n % 1000000)},
                                 {"total", std::to_string(3 * notes)}});
}

// A play recorded by the game: the fields of its RESULT line as a submission takes them, and its
// replay as base64.
struct RecordedPlay {
    std::map<std::string, std::string> fields;
};
RecordedPlay recorded;

// The game's autoplay on song 25 Hard, recorded in folder; false when it gave no replay.
bool recordLongestHardPlay(const std::string& folder) {
    const std::string data = folder + "/game";
    const auto run = testsupport::runProgram(
        "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy GALLIUM_NOOP=1 '" +
        std::string(VELNARI_GAME_PROGRAM) + "' --headless --play 25:3 --autoplay --data '" + data +
        "' --server http://127.0.0.1:9/ 2>/dev/null");
    const auto at = run.output.find("RESULT {");
    if (at == std::string::npos) {
        return false;
    }
    picojson::value line;
    if (!picojson::parse(line, run.output.substr(at + 7, run.output.find('\n', at) - at - 7)).empty() ||
        !line.is<picojson::object>() || !line.get("replay").is<std::string>()) {
        return false;
    }
    const std::pair<const char*, const char*> keys[] = {
        {"mid", "songId"},       {"diff", "difficulty"}, {"clear", "clearState"}, {"score", "score"},
        {"total", "judgeTotal"}, {"perfect", "perfect"}, {"great", "great"},      {"good", "good"},
        {"miss", "miss"},        {"chain", "maxChain"}};
    for (const auto& [field, key] : keys) {
        recorded.fields[field] = std::to_string(line.get(key).get<int64_t>());
    }
    const std::string replay = servertest::readFile(data + "/" + line.get("replay").get<std::string>());
    recorded.fields["replay"] = ReplayBase64::encode(replay);
    return !replay.empty();
}

std::string verifiedSubmission(int connection, uint64_t) {
    const int player = connection + 1;
    std::map<std::string, std::string> fields = recorded.fields;
    fields["player"] = std::to_string(player);
    fields["code"] = code(player);
    return servertest::gameBody(fields);
}

struct Target {
    std::unique_ptr<servertest::ServerProcess> server;
    // Rising scores must keep rising across repetitions of a write benchmark.
    uint64_t writeBase = 0;
    double readPerSecond = 0, writePerSecond = 0;
};

struct Setup {
    servertest::TempFolder folder;
    servertest::PostgresCluster cluster;
    std::string postgresUrl;
    Target sqlite, baseline, postgres;
    pid_t staticPid = -1;
    int staticPort = 0;
    double staticPerSecond = 0;
    double oneServerPerSecond = 0;
};

Setup* setup = nullptr;

bool startTarget(Target& target, const std::string& program, const std::vector<std::string>& options,
                 const std::string& name) {
    target.server = std::make_unique<servertest::ServerProcess>();
    return target.server->start(program, options, setup->folder.path() + "/" + name + ".log");
}

// The same HTTP layer answering every request with the same bytes at once, on its I/O threads.
class StaticHandler : public server::HttpHandler {
  public:
    explicit StaticHandler(size_t bytes) : reply_(bytes, 'x') {}
    size_t bodyLimit(std::string_view, std::string_view) const override { return 16 * 1024; }
    void handle(server::HttpRequest, server::HttpRespond respond) override {
        respond(server::HttpResponse{200, "application/json", reply_, {}});
    }
    void answered(const server::HttpRequest&, int, double, std::string_view) override {}

  private:
    std::string reply_;
};

int startStaticServer(size_t bytes, pid_t& pid) {
    int ports[2];
    if (::pipe(ports) != 0) {
        return 0;
    }
    pid = ::fork();
    if (pid == 0) {
        ::close(ports[0]);
        StaticHandler handler(bytes);
        server::HttpServer http(server::HttpSettings{}, handler);
        std::string error;
        int port = http.bind(error) ? http.port() : 0;
        if (::write(ports[1], &port, sizeof port) != sizeof port) {
            ::_exit(1);
        }
        ::close(ports[1]);
        http.serve();
        ::_exit(0);
    }
    ::close(ports[1]);
    int port = 0;
    if (::read(ports[0], &port, sizeof port) != sizeof port) {
        port = 0;
    }
    ::close(ports[0]);
    return port;
}

void report(benchmark::State& state, const serverbench::LoadFigures& f) {
    state.counters["req_per_s"] = f.perSecond;
    state.counters["p50_ms"] = f.p50Ms;
    state.counters["p99_ms"] = f.p99Ms;
    state.counters["failures"] = static_cast<double>(f.failures);
}

void StaticReply(benchmark::State& state) {
    for (auto _ : state) {
        const auto f =
            serverbench::drive(setup->staticPort, "/static", kReadConnections, kSeconds, rankingQuery);
        setup->staticPerSecond = f.perSecond;
        report(state, f);
    }
}

void GetRanking(benchmark::State& state, Target* target) {
    for (auto _ : state) {
        const auto f = serverbench::drive(target->server->port(), "/php/getRanking.php", kReadConnections,
                                          kSeconds, rankingQuery);
        target->readPerSecond = f.perSecond;
        report(state, f);
        state.counters["vs_static"] = f.perSecond / std::max(1.0, setup->staticPerSecond);
        if (target == &setup->sqlite && setup->baseline.readPerSecond > 0) {
            state.counters["vs_baseline"] = f.perSecond / setup->baseline.readPerSecond;
        }
    }
}

void SubmitResult(benchmark::State& state, Target* target) {
    for (auto _ : state) {
        const uint64_t base = target->writeBase;
        const auto f =
            serverbench::drive(target->server->port(), "/php/ranking.php", kWriteConnections, kSeconds,
                               [base](int c, uint64_t n) { return submission(c, base + n); });
        target->writeBase += 1000000 / 8;
        target->writePerSecond = f.perSecond;
        report(state, f);
        if (target == &setup->sqlite && setup->baseline.writePerSecond > 0) {
            state.counters["vs_baseline"] = f.perSecond / setup->baseline.writePerSecond;
        }
    }
}

void SubmitVerified(benchmark::State& state, Target* target) {
    for (auto _ : state) {
        const auto f = serverbench::drive(target->server->port(), "/php/ranking.php", kReadConnections,
                                          kSeconds, verifiedSubmission);
        report(state, f);
        if (target->writePerSecond > 0) {
            state.counters["vs_unverified"] = f.perSecond / target->writePerSecond;
        }
    }
}

void Hostile(benchmark::State& state, Target* target) {
    for (auto _ : state) {
        serverbench::HostileLoad hostile(target->server->port(), kSlowHeads, kIdle);
        // Let the server take them in before the players come.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto f = serverbench::drive(target->server->port(), "/php/getRanking.php", kReadConnections,
                                          kSeconds, rankingQuery);
        report(state, f);
        state.counters["held"] = static_cast<double>(hostile.opened());
        state.counters["rss_mb"] = serverbench::residentMb(target->server->pid());
        state.counters["peak_rss_mb"] = serverbench::peakResidentMb(target->server->pid());
    }
}

int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
    socklen_t size = sizeof at;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) == 0) {
        port = ntohs(at.sin_port);
    }
    ::close(fd);
    return port;
}

void ScaleOut(benchmark::State& state) {
    const int servers = static_cast<int>(state.range(0));
    // A folder of its own for every run, and another port when one is taken meanwhile.
    static int runs = 0;
    const std::string stateDir =
        setup->folder.path() + "/cluster-" + std::to_string(servers) + "-" + std::to_string(++runs);
    const std::string script = VELNARI_DEPLOY_SCRIPT;
    ::mkdir(stateDir.c_str(), 0700);
    ::mkdir((stateDir + "/data").c_str(), 0700);
    std::filesystem::copy_file(setup->folder.path() + "/data/server.key", stateDir + "/data/server.key",
                               std::filesystem::copy_options::overwrite_existing);
    int port = 0;
    for (int attempt = 0; attempt < 3 && port == 0; ++attempt) {
        const int candidate = freePort();
        const std::string start = "'" + script + "' start --state '" + stateDir + "' --database '" +
                                  setup->postgresUrl + "' --servers " + std::to_string(servers) +
                                  " --listen 127.0.0.1:" + std::to_string(candidate) + " --program '" +
                                  VELNARI_SERVER_PROGRAM + "' >>'" + stateDir + ".out' 2>&1";
        port = std::system(start.c_str()) == 0 ? candidate : 0;
    }
    if (port == 0) {
        // Skipping inside repeated runs upsets the statistics; the run says it instead.
        for (auto _ : state) {
            state.counters["did_not_start"] = 1;
        }
        return;
    }
    // HAProxy marks each server up after its first health check.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    for (auto _ : state) {
        const auto f =
            serverbench::drive(port, "/php/getRanking.php", kBalancedConnections, kSeconds, rankingQuery);
        report(state, f);
        if (servers == 1) {
            setup->oneServerPerSecond = f.perSecond;
        } else if (setup->oneServerPerSecond > 0) {
            state.counters["vs_one_server"] = f.perSecond / setup->oneServerPerSecond;
        }
    }
    const std::string stop = "'" + script + "' stop --state '" + stateDir + "' >/dev/null 2>&1";
    if (std::system(stop.c_str()) != 0) {
        std::fprintf(stderr, "stopping the cluster of %d failed\n", servers);
    }
}

// An older server reads only the schema it knows: the seeded copy is taken back to it.
bool downgradeForBaseline(const std::string& file) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, "DROP TABLE chart_versions; DROP TABLE health; PRAGMA user_version = 2",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

template <typename... Args>
void add(const char* name, Args&&... args) {
    benchmark::RegisterBenchmark(name, std::forward<Args>(args)...)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    raiseDescriptorLimit();
    ::signal(SIGPIPE, SIG_IGN);
    // Whatever ends the run, the servers and the database it started end with it.
    const std::unique_ptr<Setup> owner(setup = new Setup());
    const std::string data = setup->folder.path() + "/data";
    const std::string baseData = setup->folder.path() + "/base";
    ::mkdir(data.c_str(), 0700);
    ::mkdir(baseData.c_str(), 0700);
    std::string error;
    const auto hasher = server::SecretHasher::open(data, error);
    if (!hasher) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const char* baseline = std::getenv("VELNARI_BASELINE_SERVER");
    try {
        std::fprintf(stderr, "seeding SQLite...\n");
        {
            server::SqliteStorage storage(data + "/velnari.db", 1);
            seed(storage, *hasher);
        }
        if (baseline) {
            std::filesystem::copy_file(data + "/velnari.db", baseData + "/velnari.db");
            std::filesystem::copy_file(data + "/server.key", baseData + "/server.key");
            ::chmod((baseData + "/server.key").c_str(), 0600);
            if (!downgradeForBaseline(baseData + "/velnari.db")) {
                std::fprintf(stderr, "cannot make the baseline's copy\n");
                return 1;
            }
        }
        std::fprintf(stderr, "seeding PostgreSQL...\n");
        if (!setup->cluster.start(true)) {
            return 1;
        }
        setup->postgresUrl = setup->cluster.createDatabase("bench");
        {
            server::PostgresStorage storage(setup->postgresUrl, 1);
            seed(storage, *hasher);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    picojson::value catalogue;
    if (!picojson::parse(catalogue, servertest::readFile(VELNARI_DEFAULT_CATALOGUE)).empty() ||
        !catalogue.get("songs").get(0).get("note_counts").get(1).is<int64_t>()) {
        std::fprintf(stderr, "the packaged catalogue has no note counts\n");
        return 1;
    }
    notes = static_cast<int>(catalogue.get("songs").get(0).get("note_counts").get(1).get<int64_t>());
    if (!recordLongestHardPlay(setup->folder.path())) {
        std::fprintf(stderr, "the game recorded no replay of song 25 on Hard\n");
        return 1;
    }
    const std::string ours = VELNARI_SERVER_PROGRAM;
    if (!startTarget(setup->sqlite, ours, {"--no-require-replay", "--data", data}, "sqlite") ||
        !startTarget(setup->postgres, ours,
                     {"--no-require-replay", "--data", data, "--database", setup->postgresUrl}, "postgres") ||
        (baseline &&
         !startTarget(setup->baseline, baseline, {"--data", baseData, "--threads", "64"}, "baseline"))) {
        std::fprintf(stderr, "velnari-server did not start\n");
        return 1;
    }
    const auto sample = setup->sqlite.server->post(
        "getRanking.php", {{"code", "x"}, {"diff", "2"}, {"mid", "1"}, {"player", "0"}, {"room", "1"}});
    std::fprintf(stderr, "a getRanking.php reply: %zu bytes\n", sample.body.size());
    setup->staticPort = startStaticServer(sample.body.size(), setup->staticPid);

    add("StaticReply", StaticReply);
    if (baseline) {
        add("GetRanking/sqlite/baseline", GetRanking, &setup->baseline);
    }
    add("GetRanking/sqlite", GetRanking, &setup->sqlite);
    if (baseline) {
        add("SubmitResult/sqlite/baseline", SubmitResult, &setup->baseline);
    }
    add("SubmitResult/sqlite", SubmitResult, &setup->sqlite);
    add("SubmitVerified/sqlite", SubmitVerified, &setup->sqlite);
    add("GetRanking/postgresql", GetRanking, &setup->postgres);
    add("SubmitResult/postgresql", SubmitResult, &setup->postgres);
    add("SubmitVerified/postgresql", SubmitVerified, &setup->postgres);
    if (baseline) {
        add("Hostile/sqlite/baseline", Hostile, &setup->baseline);
    }
    add("Hostile/sqlite", Hostile, &setup->sqlite);
    benchmark::RegisterBenchmark("ScaleOut", ScaleOut)
        ->Arg(1)
        ->Arg(2)
        ->Arg(4)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    ::kill(setup->staticPid, SIGTERM);
    ::waitpid(setup->staticPid, nullptr, 0);
    for (Target* t : {&setup->sqlite, &setup->postgres, &setup->baseline}) {
        if (t->server) {
            t->server->stop(SIGTERM);
        }
    }
    return 0;
}
