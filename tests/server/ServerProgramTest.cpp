// velnari-server as an operator runs it: its command line, a clean stop on SIGTERM, and a
// SIGKILL in the middle of a stream of result writes, after which every result that got its
// reply is still there and the SQLite file is intact.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "ApiFixture.h"

namespace servertest {
namespace {

TEST(ServerCommandLine, ABadOptionIsNamedAndExitsWithStatus2) {
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--listen"}, "--listen"},
        {{"--listen", "localhost"}, "--listen"},
        {{"--listen", "127.0.0.1:70000"}, "--listen"},
        {{"--threads", "0"}, "--threads"},
        {{"--attempt-limit", "30"}, "--attempt-limit"},
        {{"--attempt-limit", "0/60"}, "--attempt-limit"},
        {{"--attempt-limit", "30/-1"}, "--attempt-limit"},
        {{"--tls-cert", "cert.pem"}, "--tls-key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        const auto run = runServerProgram(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.output.find(c.named), std::string::npos) << run.output;
    }
    const auto help = runServerProgram({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--database URL"), std::string::npos) << help.output;
    const auto version = runServerProgram({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("velnari-server ", 0), 0u) << version.output;
}

TEST(ServerCommandLine, WhatItCannotServeStopsItWithAReason) {
    TempFolder folder;
    // The closing brace of the object is missing, so the file exists and can be read but does not
    // parse.
    writeFile(folder.path() + "/broken.json", "{\"artists\":[]");
    const auto catalogue = runServerProgram({"--listen", "127.0.0.1:0", "--data", folder.path() + "/data",
                                             "--catalogue", folder.path() + "/broken.json"});
    EXPECT_EQ(catalogue.status, 1);
    EXPECT_NE(catalogue.output.find("broken.json"), std::string::npos) << catalogue.output;

    // A good catalogue from here on, so that the next two refusals can come only from the key file
    // and the database URL.
    writeFile(folder.path() + "/catalogue.json", testCatalogue());
    ::mkdir((folder.path() + "/open").c_str(), 0700);
    // The mode is set with chmod afterwards because the mode of a newly created file depends on
    // the umask of whoever runs the test. The key has a data folder of its own, so it does not
    // disturb the database case below, which uses another.
    writeFile(folder.path() + "/open/server.key", std::string(32, 'k'));
    ::chmod((folder.path() + "/open/server.key").c_str(), 0644);
    const auto key = runServerProgram({"--listen", "127.0.0.1:0", "--data", folder.path() + "/open",
                                       "--catalogue", folder.path() + "/catalogue.json"});
    EXPECT_EQ(key.status, 1);
    EXPECT_NE(key.output.find("server.key is readable by other users"), std::string::npos) << key.output;

    // The URL is well formed but its scheme is not one the server knows, and the message has to
    // say so.
    const auto database =
        runServerProgram({"--listen", "127.0.0.1:0", "--data", folder.path() + "/data", "--catalogue",
                          folder.path() + "/catalogue.json", "--database", "mysql://nowhere"});
    EXPECT_EQ(database.status, 1);
    EXPECT_NE(database.output.find("unknown database URL"), std::string::npos) << database.output;
}

// Writers that each submit a rising score for their own player until the server goes away,
// remembering the last score the server acknowledged.
class ResultStream : public ApiFixture {
  protected:
    // Enough at once that the writer commits them in groups, as under load.
    static constexpr int kWriters = 16;
    static constexpr int kMaxWrites = 3000;

    void startWriters() {
        for (int w = 0; w < kWriters; ++w) {
            // Each from an address of its own, within the attempt limit.
            players_[w] = newPlayer("w" + std::to_string(w), static_cast<unsigned>(w + 1),
                                    "127.0.5." + std::to_string(w + 1));
        }
        for (int w = 0; w < kWriters; ++w) {
            writers_.emplace_back([this, w] {
                for (int i = 1; i <= kMaxWrites && !stopping_; ++i) {
                    const auto reply = server_.post("ranking.php", result(players_[w], 10, 10, i));
                    if (reply.status == 0) {
                        break;  // the server is gone
                    }
                    if (reply.status != 200 || reply.body != "{\"stored\":true}") {
                        std::lock_guard<std::mutex> lock(badMutex_);
                        badReply_ = std::to_string(reply.status) + " " + reply.body;
                        bad_ = true;
                        break;
                    }
                    acknowledged_[w] = i;
                    ++writes_;
                }
            });
        }
        // Let the stream get going before the server is stopped.
        while (writes_ < 200 && !bad_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void joinWriters() {
        stopping_ = true;
        // All threads are joined before the assertion, since a failed ASSERT returns at once and
        // destroying a thread that was not joined ends the program. After the joins badReply_ can
        // be read without the lock.
        for (auto& t : writers_) {
            t.join();
        }
        ASSERT_FALSE(bad_) << "a write got a reply other than stored: " << badReply_;
    }

    // Restarts the server on the same data and checks each writer's best against what it was told.
    void checkAcknowledgedResultsAreStored() {
        ASSERT_TRUE(server_.start(
            {"--no-require-replay", "--data", data_, "--catalogue", catalogue_, "--database", database_},
            log_))
            << readFile(log_);
        const std::string ranking = rankingOf(1, 2).body;
        for (int w = 0; w < kWriters; ++w) {
            SCOPED_TRACE(w);
            const std::string key = "{\"player\":" + std::to_string(players_[w].id) + ",";
            const auto at = ranking.find(key);
            ASSERT_NE(at, std::string::npos) << ranking;
            const long stored = std::atol(ranking.c_str() + ranking.find("\"score\":", at) + 8);
            // The last write may have been committed with its reply lost, never the other way.
            EXPECT_GE(stored, acknowledged_[w]);
            EXPECT_LE(stored, acknowledged_[w] + 1);
        }
    }

    void checkIntegrity() {
        sqlite3* db = nullptr;
        // Opened read-only so that the check cannot alter the file. In both tests the restarted
        // server has the same database open at this point.
        ASSERT_EQ(sqlite3_open_v2((data_ + "/velnari.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* check = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
        // SQLite answers a sound database with a single row saying ok, and otherwise with rows
        // describing the damage, so the first row decides.
        ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
        // The column text belongs to the statement and is gone after this, so it is compared
        // first. The statement also has to be finalized before sqlite3_close, which refuses while
        // one is open.
        sqlite3_finalize(check);
        sqlite3_close(db);
    }

    Player players_[kWriters];
    // Starts at zero, so a writer with nothing acknowledged is checked against 0.
    long acknowledged_[kWriters] = {};
    std::vector<std::thread> writers_;
    std::atomic<int> writes_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> bad_{false};
    std::mutex badMutex_;
    std::string badReply_;
};

TEST_F(ResultStream, SigkillMidStreamKeepsEveryAcknowledgedResult) {
    startWriters();
    // 137 shows that the signal ended the server, not an exit of its own. stop() returns after the
    // process is reaped, so the writers' next connections fail and their loops end.
    EXPECT_EQ(server_.stop(SIGKILL), 128 + SIGKILL);
    joinWriters();
    checkAcknowledgedResultsAreStored();
    checkIntegrity();
}

TEST_F(ResultStream, SigtermFinishesTheRequestsInFlightAndStopsCleanly) {
    startWriters();
    EXPECT_EQ(server_.stop(SIGTERM), 0) << readFile(log_);
    joinWriters();
    // Read after stop(), when the process has gone and can add nothing more.
    const std::string log = readFile(log_);
    EXPECT_NE(log.find("finishing the requests in flight"), std::string::npos) << log;
    EXPECT_NE(log.find("velnari-server: stopped"), std::string::npos);
    checkAcknowledgedResultsAreStored();
    checkIntegrity();
}

}  // namespace
}  // namespace servertest

namespace servertest {
namespace {

// The packaged catalogue carries the note count of every chart, so the real game's result is
// accepted and the same result with a note more or less is not.
// A SIGTERM at any moment of start-up, before the server listens or just as it begins to, ends
// it: by the signal itself while it is too early to be caught, or cleanly once it is.
TEST(ServerSignals, SigtermAtAnyMomentOfStartUpStopsTheServer) {
    TempFolder folder;
    writeFile(folder.path() + "/catalogue.json", testCatalogue());
    const std::string log = folder.path() + "/log";
    ServerProcess server;
    for (int delayUs = 0; delayUs <= 40000; delayUs += 500) {
        SCOPED_TRACE(delayUs);
        ASSERT_TRUE(server.launch({"--no-require-replay", "--data", folder.path() + "/data", "--catalogue",
                                   folder.path() + "/catalogue.json"},
                                  log));
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        const int status = server.stop(SIGTERM);
        EXPECT_TRUE(status == 0 || status == 128 + SIGTERM) << status << "\n" << readFile(log);
    }
}

TEST(PackagedCatalogue, TheGamesOwnResultPassesTheNoteCountCheck) {
    TempFolder folder;
    const auto play = testsupport::runProgram(
        "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy GALLIUM_NOOP=1 timeout 240 '" VELNARI_GAME_PROGRAM
        "' --headless --play 1:2 --autoplay --server http://127.0.0.1:9/ --data '" +
        folder.path() + "/game' 2>/dev/null");
    const auto line = play.output.find("RESULT {");
    ASSERT_NE(line, std::string::npos) << play.output;
    const std::string record = play.output.substr(line + 7, play.output.find('\n', line) - line - 7);
    const auto number = [&](const std::string& key) {
        const auto at = record.find("\"" + key + "\":");
        EXPECT_NE(at, std::string::npos) << key;
        return std::to_string(std::atol(record.c_str() + at + key.size() + 3));
    };

    ServerProcess server;
    ASSERT_TRUE(server.start({"--no-require-replay", "--data", folder.path() + "/data"},
                             folder.path() + "/server.log"))
        << readFile(folder.path() + "/server.log");
    const Player p{token(40, 1), "20261224000000", "player", token(16, 2), 1};
    ASSERT_EQ(server
                  .post("setEntry.php", {{"entry", p.entry},
                                         {"lang", "1"},
                                         {"lcode", "en"},
                                         {"name", p.name},
                                         {"os", "other"},
                                         {"pass", p.pass}})
                  .status,
              200);
    ASSERT_EQ(server
                  .post("login.php", {{"code", p.code},
                                      {"entry", p.entry},
                                      {"name", p.name},
                                      {"pass", p.pass},
                                      {"version", "0.1.0"}})
                  .body,
              "{\"id\":1}");
    std::map<std::string, std::string> submission = {
        {"player", "1"},
        {"code", p.code},
        {"mid", number("songId")},
        {"diff", number("difficulty")},
        {"clear", number("clearState")},
        {"score", number("score")},
        {"total", number("judgeTotal")},
        {"perfect", number("perfect")},
        {"great", number("great")},
        {"good", number("good")},
        {"miss", number("miss")},
        {"chain", number("maxChain")},
    };
    auto oneMore = submission;
    oneMore["miss"] = std::to_string(std::atol(submission["miss"].c_str()) + 1);
    EXPECT_EQ(server.post("ranking.php", oneMore).status, 422);
    auto oneLess = submission;
    oneLess["perfect"] = std::to_string(std::atol(submission["perfect"].c_str()) - 1);
    oneLess["total"] = std::to_string(std::atol(submission["total"].c_str()) - 3);
    oneLess["chain"] = oneLess["perfect"];
    EXPECT_EQ(server.post("ranking.php", oneLess).status, 422);
    EXPECT_EQ(server.post("ranking.php", submission).body, "{\"stored\":true}") << record;
    EXPECT_EQ(server.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace servertest
