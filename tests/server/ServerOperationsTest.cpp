// What an operator relies on: a SIGTERM that ends the server within its deadline whatever its
// clients do, a backup of the live database, and /health telling a full disk from a working one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "ApiFixture.h"
#include "RawConnection.h"

namespace servertest {
namespace {

using Clock = std::chrono::steady_clock;

// The server's stop deadline, and what a stop may take beyond it on a busy machine.
constexpr auto kStopDeadline = std::chrono::seconds(10);
// Added to the deadline in the tests, so a stop counts as late only after 15 seconds.
constexpr auto kStopSlack = std::chrono::seconds(5);

// Adds nothing to the fixture; the type of its own gives these tests their own suite name in
// GoogleTest.
class Operations : public ApiFixture {};

TEST_F(Operations, SigtermWithSlowClientsEndsWithinItsDeadline) {
    // Owned by pointer, so growing the vector never moves a connection. All of them stay open
    // until the test ends and so are still there during the stop.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 50; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server_.port(), "127.0.0.3"));
        // The head breaks off inside a header without the blank line that ends it, so the server
        // never has a complete request from these clients.
        slow.back()->send("POST /php/getRanking.php HTTP/1.1\r\nHost: x\r\nX-Slow: ");
    }
    for (int i = 0; i < 100; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server_.port(), "127.0.0.4"));
    }
    // A request in flight: its head is in, its body is coming slowly.
    const std::string body =
        gameBody({{"code", "x"}, {"diff", "2"}, {"mid", "1"}, {"player", "0"}, {"room", "1"}});
    RawConnection inFlight(server_.port());
    // Content-Length announces the whole body but only 10 bytes follow, so the server has to wait
    // for the rest.
    inFlight.send("POST /php/getRanking.php HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 10));
    // Let the server read the heads before the signal.
    ASSERT_EQ(rankingOf(1, 2).status, 200);

    const auto start = Clock::now();
    std::atomic<int> status{-1};
    // The stop runs in a thread of its own, because this one has to watch the connections and
    // finish the open request meanwhile. status is atomic as both threads use it, and -1 marks a
    // stop that has not returned.
    std::thread stopper([&] { status = server_.stop(SIGTERM); });
    // Those that asked nothing are closed at once; the one in flight is answered when its body ends.
    EXPECT_TRUE(slow.front()->closedWithin(3000));
    // The first connection has sent half a head, the last one nothing; both kinds must be closed
    // without waiting for the deadline.
    EXPECT_TRUE(slow.back()->closedWithin(3000));
    // The pause comes after the others were closed, so the stop is known to be under way while the
    // open request still waits for its body.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    inFlight.send(body.substr(10));
    const std::string reply = inFlight.receive(5000);
    EXPECT_EQ(statusOf(reply), 200) << reply;
    // Tells the client not to send another request on a connection that is about to close.
    EXPECT_NE(reply.find("Connection: close"), std::string::npos) << reply;
    stopper.join();
    EXPECT_EQ(status, 0) << readFile(log_);
    EXPECT_LT(Clock::now() - start, kStopDeadline + kStopSlack);
}

TEST_F(Operations, SigtermCutsOffARequestThatDoesNotFinishInTime) {
    RawConnection stalled(server_.port());
    // 100 bytes are announced and 4 are sent, and the rest never comes.
    stalled.send("POST /php/getRanking.php HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"a\"");
    ASSERT_EQ(rankingOf(1, 2).status, 200);
    const auto start = Clock::now();
    // Cutting off the stalled request is still an orderly end, so the exit status is 0.
    EXPECT_EQ(server_.stop(SIGTERM), 0) << readFile(log_);
    const auto took = Clock::now() - start;
    // At least 9 seconds, with one second allowed for timing. A quicker end would mean the request
    // was dropped before its time was up.
    EXPECT_GE(took, kStopDeadline - std::chrono::seconds(1)) << "the request in flight had its deadline";
    EXPECT_LT(took, kStopDeadline + kStopSlack);
}

// Returns the first column of the first row as a number, or -1 when the file does not open, the
// SQL fails or no row comes, so a broken file is never mistaken for an empty table. integrity, if
// given, receives the first line of SQLite's own check, which is ok for a sound file, and stays
// unchanged if the check cannot run.
int64_t countRows(const std::string& file, const char* sql, std::string* integrity = nullptr) {
    sqlite3* db = nullptr;
    int64_t count = -1;
    // Opened read-only, so a missing file is an error and is not created by the check itself.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW) {
            count = sqlite3_column_int64(q, 0);
        }
        sqlite3_finalize(q);
        // Cleared because the second prepare is skipped when integrity is null; the finalize below
        // would otherwise release the first statement twice. Finalizing null does nothing.
        q = nullptr;
        if (integrity && sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &q, nullptr) == SQLITE_OK &&
            sqlite3_step(q) == SQLITE_ROW) {
            *integrity = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
        }
        sqlite3_finalize(q);
    }
    // Outside the branch, since SQLite usually hands out a handle even when opening fails, and
    // that has to be closed too.
    sqlite3_close(db);
    return count;
}

TEST_F(Operations, BackupCopiesTheLiveDatabaseWhileItIsWritten) {
    if (database_.rfind("sqlite:", 0) != 0) {
        GTEST_SKIP() << "a SQLite matter; PostgreSQL is backed up with pg_dump";
    }
    std::vector<Player> players;
    for (int i = 0; i < 8; ++i) {
        players.push_back(newPlayer("b" + std::to_string(i), static_cast<unsigned>(i + 1)));
    }
    std::atomic<bool> stop{false};
    std::atomic<int> stored{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 8; ++w) {
        // w is captured by value because the loop goes on changing it; everything else is shared
        // by reference and outlives the threads, which are joined below.
        writers.emplace_back([&, w] {
            // The score is i, so it rises with each post and each one is a new best that has to be
            // written, not a repeat that changes nothing.
            for (int i = 1; i < 2000 && !stop; ++i) {
                if (server_.post("ranking.php", result(players[w], 10, 10, i)).status == 200) {
                    ++stored;
                }
            }
        });
    }
    // Waits until 100 posts have been answered, so the backup starts in the middle of the writing.
    while (stored < 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string copy = folder_.path() + "/copy.db";
    const auto run = runServerProgram({"backup", copy, "--data", data_});
    // Set only after the backup has returned, so the writers may keep posting for as long as it
    // runs.
    stop = true;
    for (auto& t : writers) {
        t.join();
    }
    ASSERT_EQ(run.status, 0) << run.output;
    std::string integrity;
    EXPECT_EQ(countRows(copy, "SELECT count(*) FROM players", &integrity), 8);
    EXPECT_EQ(integrity, "ok");
    // All results go to one chart and each player keeps one best there, so 8 rows remain however
    // many posts were made.
    EXPECT_EQ(countRows(copy, "SELECT count(*) FROM best", nullptr), 8);
    // At least 100 results were answered before the backup began; a copy of an earlier state would
    // fall short of this figure.
    EXPECT_GT(countRows(copy, "SELECT value FROM counters WHERE name = 'seq'", nullptr), 90);
    struct stat info {};
    // A stat that fails means that the partial file is gone.
    EXPECT_NE(::stat((copy + ".partial").c_str(), &info), 0) << "nothing half written is left";

    const auto postgres = runServerProgram({"backup", copy, "--database", "postgresql:///velnari"});
    EXPECT_EQ(postgres.status, 1);
    EXPECT_NE(postgres.output.find("pg_dump"), std::string::npos) << postgres.output;
    const auto missing = runServerProgram({"backup", copy, "--data", folder_.path() + "/nowhere"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("no database"), std::string::npos) << missing.output;
    // Status 2 stands for a command line without a target, apart from 1 for a backup that could
    // not be made.
    EXPECT_EQ(runServerProgram({"backup"}).status, 2);
}

// A small tmpfs holds the database; filling it must turn /health to 503 with the reason, and
// freeing it back to 200.
class FullDisk : public ::testing::Test {
  protected:
    // Mounting needs rights that many machines do not give, so a failure skips the test.
    // GoogleTest then leaves out the test body but still calls TearDown.
    void SetUp() override {
        mount_ = folder_.path() + "/disk";
        ::mkdir(mount_.c_str(), 0700);
        if (::mount("tmpfs", mount_.c_str(), "tmpfs", 0, "size=4m,mode=0700") != 0) {
            GTEST_SKIP() << "this machine allows no tmpfs mount here (" << std::strerror(errno)
                         << "): the full-disk case is not tried";
        }
        // Set only once the mount has succeeded, so TearDown never unmounts something that was not
        // mounted here.
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) {
            // The server goes first, as its database lies on the mount; the detaching unmount then
            // works even if something there is still open.
            server_.stop(SIGKILL);
            ::umount2(mount_.c_str(), MNT_DETACH);
        }
    }

    // Members are destroyed in reverse order, so the server goes before the folder with its files.
    TempFolder folder_;
    std::string mount_;
    bool mounted_ = false;
    ServerProcess server_;
};

TEST_F(FullDisk, HealthSaysTheDiskIsFullAndRecovers) {
    const std::string catalogue = folder_.path() + "/catalogue.json";
    writeFile(catalogue, testCatalogue());
    // The log and the catalogue lie outside the small mount, so the server can still write down
    // its reason once the disk is full.
    const std::string log = folder_.path() + "/server.log";
    ASSERT_TRUE(
        server_.start({"--no-require-replay", "--data", mount_ + "/data", "--catalogue", catalogue}, log))
        << readFile(log);
    ASSERT_EQ(server_.get("/health").status, 200);
    // Fill what is left, then write until the database cannot grow.
    const std::string filler = mount_ + "/filler";
    if (FILE* f = std::fopen(filler.c_str(), "wb")) {
        const std::string block(64 * 1024, 'x');
        // Flushed after each block, because a full disk shows only when the buffer is really
        // written. The loop ends at the first short write or failed flush.
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
        }
        std::fclose(f);
    }
    HttpReply health;
    // The database may still have room in the space it already holds, so registrations go on until
    // one is answered 503. The limit of 2000 keeps the loop finite.
    for (int i = 0; i < 2000; ++i) {
        const auto made = server_.post("setEntry.php", {{"entry", "20261224100000"},
                                                        {"lang", "1"},
                                                        {"lcode", "en"},
                                                        {"name", "n" + std::to_string(i)},
                                                        {"os", "other"},
                                                        {"pass", token(40, static_cast<unsigned>(i))}});
        if (made.status == 503) {
            break;
        }
    }
    health = server_.get("/health");
    EXPECT_EQ(health.status, 503) << health.body;
    EXPECT_NE(health.body.find("full"), std::string::npos) << health.body;
    EXPECT_NE(readFile(log).find("the database takes no writes: "), std::string::npos) << readFile(log);
    std::remove(filler.c_str());
    // The server was not restarted, so it has to try the database again and not hold on to the
    // earlier failure.
    EXPECT_EQ(server_.get("/health").status, 200);
    EXPECT_NE(readFile(log).find("the database takes writes again"), std::string::npos);
    EXPECT_EQ(server_.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace servertest

namespace servertest {
namespace {

TEST(ServerTls, ServesHttpsWithItsCertificateAndNothingInPlain) {
    TempFolder folder;
    const std::string cert = folder.path() + "/cert.pem", key = folder.path() + "/key.pem";
    // Makes a self-signed certificate valid for one day, with error output joined in so that a
    // failure can be read in the assertion.
    const auto made = testsupport::runProgram("openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + key +
                                              "' -out '" + cert + "' -days 1 -subj /CN=127.0.0.1 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    writeFile(folder.path() + "/catalogue.json", testCatalogue());
    ServerProcess server;
    ASSERT_TRUE(server.start({"--no-require-replay", "--data", folder.path() + "/data", "--catalogue",
                              folder.path() + "/catalogue.json", "--tls-cert", cert, "--tls-key", key},
                             folder.path() + "/log"))
        << readFile(folder.path() + "/log");
    EXPECT_EQ(server.url().rfind("https://127.0.0.1:", 0), 0u) << server.url();
    // printf turns the escapes into line ends, and Connection: close lets the server end the
    // exchange. With -quiet, openssl goes on reading after its input has ended, and timeout stops
    // it if no end comes. It does not insist on a trusted certificate, so the self-signed one will
    // do.
    const auto https = testsupport::runProgram(
        "printf 'GET /health HTTP/1.1\\r\\nHost: x\\r\\nConnection: close\\r\\n\\r\\n' | timeout 20 openssl "
        "s_client "
        "-quiet -connect 127.0.0.1:" +
        std::to_string(server.port()) + " 2>/dev/null");
    EXPECT_EQ(statusOf(https.output), 200) << https.output;
    EXPECT_NE(https.output.find("{\"status\":\"ok\"}"), std::string::npos);
    // Plain HTTP to a TLS port gets no reply.
    EXPECT_EQ(server.get("/health").status, 0);
    EXPECT_EQ(server.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace servertest
