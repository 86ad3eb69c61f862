// velnari-server under load over loopback, driven from this process (LoadDriver) while the server
// runs as its own process: getRanking.php and ranking.php on SQLite and on PostgreSQL, each with
// 100,000 players and 1,000,000 best results stored, beside a static reply of the same size served
// by the same HTTP library (cpp-httplib, same thread pool and keep-alive) in the same run.
//
// Counters: req_per_s, p50_ms, p99_ms, failures, and for the game's endpoints vs_static, the
// throughput as a share of the static reply's. The server logs every request to a file, as an
// operator would run it.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "LoadDriver.h"
#include "PostgresCluster.h"
#include "ServerProcess.h"
#include "rules/SecretHasher.h"
#include "storage/postgres/PostgresStorage.h"
#include "storage/sqlite/SqliteStorage.h"

namespace {

constexpr int kPlayers = 100000;
constexpr int kDrivers = 64;  // players 1..64 submit; the others hold the stored results
constexpr int kCharts = 24;   // 8 songs, 3 difficulties
constexpr int kReadConnections = 32;
constexpr int kWriteConnections = 32;
constexpr double kSeconds = 4.0;
// Song 1 on Normal has 293 notes in the packaged catalogue.
constexpr int kNotes = 293;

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
    // Each connection submits as its own player, so threads don't compete over one player's best.
    // Connections must stay below kDrivers, as only those players have a session.
    const int player = connection + 1;
    return servertest::gameBody({{"chain", std::to_string(kNotes)},
                                 {"clear", "6"},
                                 {"code", code(player)},
                                 {"diff", "2"},
                                 {"good", "0"},
                                 {"great", "0"},
                                 {"mid", "1"},
                                 {"miss", "0"},
                                 {"perfect", std::to_string(kNotes)},
                                 {"player", std::to_string(player)},
                                 {"score", std::to_string(1 + n % 1000000)},
                                 {"total", std::to_string(3 * kNotes)}});
}

// One running server and the database argument it was started with.
struct Target {
    std::unique_ptr<servertest::ServerProcess> server;
    std::string database;
};

// State shared by main and the benchmark functions. Members are destroyed in reverse order, so the
// server processes go before the cluster and the folder they use.
struct Setup {
    servertest::TempFolder folder;
    servertest::PostgresCluster cluster;
    Target sqlite, postgres;
    pid_t staticPid = -1;
    int staticPort = 0;
    // Written by StaticReply and read by report(); 0 until the baseline has run.
    double staticPerSecond = 0;
    // Rising scores must keep rising across repetitions of a write benchmark.
    uint64_t writeBase = 0;
};

Setup* setup = nullptr;

// Needs setup to exist. Both servers get the data folder on which main opened the hasher, because
// the seeded sessions hold that hasher's output. The 64 threads match the static server's pool.
bool startTarget(Target& target, const std::string& database, const std::string& name) {
    target.database = database;
    target.server = std::make_unique<servertest::ServerProcess>();
    return target.server->start(
        {"--data", setup->folder.path() + "/data", "--database", database, "--threads", "64"},
        setup->folder.path() + "/" + name + ".log");
}

// As velnari-server does, the baseline listens with a backlog of 1024, not the library's 5.
class WideServer : public httplib::Server {
  public:
    void widenBacklog() { ::listen(svr_sock_, 1024); }
};

// The baseline: the same library and settings answering every POST with the same bytes.
int startStaticServer(size_t bytes, pid_t& pid) {
    // The child binds to a free port that only it knows and sends the number back through this
    // pipe. The port is written after the socket listens, so the parent can connect as soon as
    // this function returns. A result of 0 means failure.
    int ports[2];
    if (::pipe(ports) != 0) {
        return 0;
    }
    // main calls this before drive() creates its threads; a forked child keeps only the calling
    // thread.
    pid = ::fork();
    if (pid == 0) {
        ::close(ports[0]);
        const std::string reply(bytes, 'x');
        WideServer http;
        http.new_task_queue = [] { return new httplib::ThreadPool(64); };
        // A connection ends after 1000 requests; the driver then opens another.
        http.set_keep_alive_max_count(1000);
        http.set_tcp_nodelay(true);
        http.set_payload_max_length(16 * 1024);
        // The handler holds reply by reference, which works because this frame lives as long as
        // the server runs.
        http.Post("/static", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content(reply, "application/json");
        });
        const int port = http.bind_to_any_port("127.0.0.1");
        http.widenBacklog();
        if (::write(ports[1], &port, sizeof port) != sizeof port) {
            ::_exit(1);
        }
        ::close(ports[1]);
        // Blocks until main sends SIGTERM. Should it return, _exit skips the exit handlers and
        // buffered output copied from the parent.
        http.listen_after_bind();
        ::_exit(0);
    }
    ::close(ports[1]);
    int port = 0;
    // The parent has already closed its own write end, so a child that dies early gives end of
    // file here; otherwise this read would wait for ever.
    if (::read(ports[0], &port, sizeof port) != sizeof port) {
        port = 0;
    }
    ::close(ports[0]);
    return port;
}

void report(benchmark::State& state, const serverbench::LoadFigures& f, bool vsStatic) {
    state.counters["req_per_s"] = f.perSecond;
    state.counters["p50_ms"] = f.p50Ms;
    state.counters["p99_ms"] = f.p99Ms;
    state.counters["failures"] = static_cast<double>(f.failures);
    state.counters["reply_bytes"] = static_cast<double>(f.replyBytes);
    // When a filter leaves StaticReply out there is no baseline, and the counter is omitted to
    // avoid a division by zero.
    if (vsStatic && setup->staticPerSecond > 0) {
        state.counters["vs_static"] = f.perSecond / setup->staticPerSecond;
    }
}

void StaticReply(benchmark::State& state) {
    for (auto _ : state) {
        // Sends the same bodies as GetRanking, so the two differ in the server's work and not in
        // the request.
        const auto f = serverbench::drive(setup->staticPort, "/static", kReadConnections, kSeconds,
                                          [](int c, uint64_t n) { return rankingQuery(c, n); });
        setup->staticPerSecond = f.perSecond;
        report(state, f, false);
    }
}

void GetRanking(benchmark::State& state, Target* target) {
    // One iteration is a complete drive of kSeconds.
    for (auto _ : state) {
        report(state,
               serverbench::drive(target->server->port(), "/php/getRanking.php", kReadConnections, kSeconds,
                                  rankingQuery),
               true);
    }
}

void SubmitResult(benchmark::State& state, Target* target) {
    for (auto _ : state) {
        // Copied before the drive so that every thread counts from the same base.
        const uint64_t base = setup->writeBase;
        const auto f =
            serverbench::drive(target->server->port(), "/php/ranking.php", kWriteConnections, kSeconds,
                               [base](int c, uint64_t n) { return submission(c, base + n); });
        // Moves on by 125,000. A connection would need over 31,000 submissions a second for 4
        // seconds to run past that into the next run's scores.
        setup->writeBase += 1000000 / 8;
        report(state, f, true);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    setup = new Setup();
    const std::string data = setup->folder.path() + "/data";
    ::mkdir(data.c_str(), 0700);
    std::string error;
    const auto hasher = server::SecretHasher::open(data, error);
    if (!hasher) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    try {
        std::fprintf(stderr, "seeding SQLite...\n");
        {
            // The inner scope closes this storage before a server process starts on the data.
            server::SqliteStorage storage(data + "/velnari.db", 1);
            seed(storage, *hasher);
        }
        std::fprintf(stderr, "seeding PostgreSQL...\n");
        if (!setup->cluster.start(true)) {
            return 1;
        }
        const std::string url = setup->cluster.createDatabase("bench");
        {
            // Seeds through the same URL that the server is given below.
            server::PostgresStorage storage(url, 1);
            seed(storage, *hasher);
        }
        if (!startTarget(setup->sqlite, "sqlite:", "sqlite") ||
            !startTarget(setup->postgres, url, "postgres")) {
            std::fprintf(stderr, "velnari-server did not start\n");
            return 1;
        }
    } catch (const server::StorageError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // The baseline needs a real reply's size, so the servers must be seeded and running by now.
    // This one chart stands for all 24.
    const auto sample = setup->sqlite.server->post(
        "getRanking.php", {{"code", "x"}, {"diff", "2"}, {"mid", "1"}, {"player", "0"}, {"room", "1"}});
    std::fprintf(stderr, "a getRanking.php reply: %zu bytes\n", sample.body.size());
    setup->staticPort = startStaticServer(sample.body.size(), setup->staticPid);

    // Registration order matters: the baseline comes first so vs_static can be computed, and each
    // database is read before it is written to. Real time is used because the work happens in
    // other threads and processes.
    benchmark::RegisterBenchmark("StaticReply", StaticReply)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("GetRanking/sqlite", GetRanking, &setup->sqlite)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("SubmitResult/sqlite", SubmitResult, &setup->sqlite)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("GetRanking/postgresql", GetRanking, &setup->postgres)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("SubmitResult/postgresql", SubmitResult, &setup->postgres)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    ::kill(setup->staticPid, SIGTERM);
    ::waitpid(setup->staticPid, nullptr, 0);
    // The servers stop before delete setup takes down the cluster and the folder.
    setup->sqlite.server->stop(SIGTERM);
    setup->postgres.server->stop(SIGTERM);
    delete setup;
    return 0;
}
