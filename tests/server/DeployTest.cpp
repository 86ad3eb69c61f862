// server/deploy/velnari-cluster as an operator runs it: two servers on one throw-away PostgreSQL
// behind HAProxy, serving the game through the balancer, then stopped with nothing left running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

#include <picojson.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ApiFixture.h"
#include "PostgresCluster.h"
#include "RawConnection.h"

namespace servertest {
namespace {

// The shell's command -v exits 0 only when it finds haproxy on PATH, so the exit status alone
// answers the question.
bool haproxyInstalled() {
    return std::system("command -v haproxy >/dev/null 2>&1") == 0;
}

// Takes the first port that refuses a loopback connection. The search starts at an offset from the
// process id, so that test processes running side by side tend to begin apart: pid 45123 starts at
// 20000 + 5123 = 25123. The port is not reserved, only found without a listener at that moment.
int freePort() {
    for (int port = 20000 + static_cast<int>(::getpid() % 20000);; ++port) {
        RawConnection probe(port);
        if (!probe.ok()) {
            return port;
        }
    }
}

// A missing or empty file leaves pid empty, which alive() reports as not running.
std::string pidIn(const std::string& file) {
    std::ifstream in(file);
    std::string pid;
    in >> pid;
    return pid;
}

// The note count of song 1's Normal chart in the packaged catalogue the servers serve, which a
// submitted result must add up to.
std::string normalNotesOfSong1() {
    std::ifstream in(VELNARI_PACKAGED_CATALOGUE);
    std::stringstream text;
    text << in.rdbuf();
    picojson::value v;
    // picojson::parse returns its error text, so an empty string means the catalogue was read.
    if (!picojson::parse(v, text.str()).empty() || !v.get("songs").is<picojson::array>()) {
        return "";
    }
    for (const picojson::value& song : v.get("songs").get<picojson::array>()) {
        // JSON numbers are doubles in picojson, hence the comparison with 1 as a double and the
        // rounding below: std::to_string on the double itself would give "20.000000" where the
        // form field needs "20". Index 1 is the chart that the requests call diff 2.
        if (song.get("id").is<double>() && song.get("id").get<double>() == 1 &&
            song.get("note_counts").is<picojson::array>()) {
            return std::to_string(
                std::lround(song.get("note_counts").get<picojson::array>().at(1).get<double>()));
        }
    }
    return "";
}

// Signal 0 delivers nothing and only asks whether the process can be signalled. The empty check
// must come first: atoi would turn "" into 0, and kill(0, 0) addresses the test's own process
// group, which would look alive.
bool alive(const std::string& pid) {
    return !pid.empty() && ::kill(std::atoi(pid.c_str()), 0) == 0;
}

TEST(Deploy, TwoServersBehindHaproxyServeTheGameAndStop) {
    if (!haproxyInstalled()) {
        GTEST_SKIP() << "haproxy is not installed; run scripts/setup-deps";
    }
    // The cluster and the folder are declared before stopAtEnd, so they are destroyed after it:
    // the servers are told to stop while their database and state folder still exist.
    PostgresCluster cluster;
    ASSERT_TRUE(cluster.start());
    const std::string url = cluster.createDatabase("deployed");
    ASSERT_FALSE(url.empty());
    TempFolder folder;
    const std::string state = folder.path() + "/cluster";
    const int port = freePort();
    const std::string script = VELNARI_DEPLOY_SCRIPT;
    // Whatever fails below, nothing of the cluster outlives the test (stopping twice is harmless).
    struct StopAtEnd {
        std::string command;
        ~StopAtEnd() {
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "stopping the cluster failed\n");
            }
        }
    } stopAtEnd{"'" + script + "' stop --state '" + state + "' >/dev/null 2>&1"};
    // The results sent below carry no replay, hence --no-require-replay. Stderr is joined to
    // stdout so that a failure message shows both.
    const auto started =
        testsupport::runProgram("'" + script + "' start --state '" + state + "' --database '" + url +
                                "' --servers 2 --listen 127.0.0.1:" + std::to_string(port) + " --program '" +
                                serverProgram() + "' -- --no-require-replay 2>&1");
    ASSERT_EQ(started.status, 0) << started.output << readFile(state + "/haproxy.log")
                                 << readFile(state + "/server-1.log");
    EXPECT_NE(started.output.find("listening on http://127.0.0.1:" + std::to_string(port) + "/"),
              std::string::npos)
        << started.output;
    // Read while everything runs, so that the checks after the stop do not depend on the pid files
    // still being there.
    const std::string servers[] = {pidIn(state + "/server-1.pid"), pidIn(state + "/server-2.pid")};
    const std::string balancer = pidIn(state + "/haproxy.pid");
    for (const auto& pid : {servers[0], servers[1], balancer}) {
        EXPECT_TRUE(alive(pid)) << pid;
    }

    // Wait for HAProxy's health checks to find both servers up.
    HttpReply health;
    // At most 100 tries with 100 ms between them, so about 10 seconds plus the time the requests
    // take.
    for (int i = 0; i < 100 && health.status != 200; ++i) {
        health = httpExchange(port, "GET", "/health", "");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(health.status, 200) << readFile(state + "/haproxy.log");
    const std::string pass = token(40, 1), code = token(16, 2);
    const auto post = [&](const std::string& endpoint, const std::map<std::string, std::string>& fields) {
        return httpExchange(port, "POST", "/php/" + endpoint, gameBody(fields));
    };
    // The database is new, so the first registration gets id 1, and the requests below can name
    // player 1 outright.
    ASSERT_EQ(post("setEntry.php", {{"entry", "20261224100001"},
                                    {"lang", "1"},
                                    {"lcode", "en"},
                                    {"name", "balanced"},
                                    {"os", "other"},
                                    {"pass", pass}})
                  .body,
              "{\"id\":1}");
    ASSERT_EQ(post("login.php", {{"code", code},
                                 {"entry", "20261224100001"},
                                 {"name", "balanced"},
                                 {"pass", pass},
                                 {"version", "1"}})
                  .body,
              "{\"id\":1}");
    // Whichever server takes each request, the ranking shows the result at once.
    const std::string notes = normalNotesOfSong1();
    ASSERT_FALSE(notes.empty());
    // The scores rise from 1 to 6, so the newest result is also the best one and the expected
    // ranking is a single row with the score just sent. All notes are counted as misses, which
    // makes the four judgement counts add up to the chart's total.
    for (int score = 1; score <= 6; ++score) {
        ASSERT_EQ(post("ranking.php", {{"player", "1"},
                                       {"code", code},
                                       {"mid", "1"},
                                       {"diff", "2"},
                                       {"clear", "2"},
                                       {"score", std::to_string(score)},
                                       {"total", "0"},
                                       {"perfect", "0"},
                                       {"great", "0"},
                                       {"good", "0"},
                                       {"miss", notes},
                                       {"chain", "0"}})
                      .body,
                  "{\"stored\":true}");
        // Read straight after the write, with no retry: a server answering from an outdated copy
        // of its own would fail here.
        EXPECT_EQ(post("getRanking.php",
                       {{"code", "x"}, {"diff", "2"}, {"mid", "1"}, {"player", "0"}, {"room", "1"}})
                      .body,
                  R"([{"player":1,"name":"balanced","score":)" + std::to_string(score) + "}]");
    }
    // Round robin: both servers answered some of it.
    for (int i = 1; i <= 2; ++i) {
        // The balancer has passed on 14 POSTs by now, two to register and log in and two for each
        // of the six scores, so a log without any means that server got no share.
        EXPECT_NE(readFile(state + "/server-" + std::to_string(i) + ".log").find("POST /php/"),
                  std::string::npos)
            << i;
    }

    // Stopped here as well as in stopAtEnd, because only here does the script's exit status decide
    // the test.
    const auto stopped = testsupport::runProgram("'" + script + "' stop --state '" + state + "' 2>&1");
    EXPECT_EQ(stopped.status, 0) << stopped.output;
    for (const auto& pid : {servers[0], servers[1], balancer}) {
        // A process may take a moment to go after the script returns, so each gets up to 100
        // checks 50 ms apart, about 5 seconds.
        for (int i = 0; i < 100 && alive(pid); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_FALSE(alive(pid)) << pid << " still runs";
    }
    // A vanished process could also have been killed; the closing line in the log shows that the
    // server reached the end of its own shutdown.
    for (int i = 1; i <= 2; ++i) {
        EXPECT_NE(readFile(state + "/server-" + std::to_string(i) + ".log").find("velnari-server: stopped"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace servertest
