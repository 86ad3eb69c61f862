// The outbox of results waiting to be sent, on real files in a temporary folder and against a
// stand-in server on loopback whose answer to "ranking.php" each case chooses: which replies take
// a result out, a queue that cannot be written or read, and the bound on its length.
#include "result/Outbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../services/TempDir.h"
#include "LoopbackServer.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "engine/PropertyList.h"
#include "shared/BridgeData.h"
#include "shared/RequestProblem.h"

namespace fs = std::filesystem;

namespace {

struct Answer {
    int status = 200;
    std::string body = R"({"stored":true})";
    std::string location;  // a redirect's target
};

class OutboxTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        engine::FileUtils::instance().setWritablePath(dir.path());
        Outbox::reload();
        RequestProblem::resetForTesting();
        bridge->resetForTesting();
        bridge->setServerUrl(server.url());
        bridge->setPlayerNumber(7);
        bridge->setSessionCode("abcdefghijklmnop");
    }
    void TearDown() override {
        engine::HttpClient::getInstance()->shutdown();
        Outbox::reload();
        bridge->resetForTesting();
    }

    void answer(Answer a) {
        std::lock_guard<std::mutex> lock(mutex);
        reply = std::move(a);
    }
    // One round of the outbox, the replies delivered as the frame loop does.
    void sendRound() {
        bool finished = false;
        Outbox::flush([&finished] { finished = true; });
        for (int frame = 0; frame < 3000 && !finished; ++frame) {
            engine::HttpClient::getInstance()->deliverResponses(true);
        }
        ASSERT_TRUE(finished);
    }
    size_t submissions() const {
        const auto seen = server.seen();
        return static_cast<size_t>(std::count_if(seen.begin(), seen.end(), [](const LoopbackServer::Seen& s) {
            return s.path == "/php/ranking.php";
        }));
    }
    static engine::VariantMap result(int song, int score, int difficulty = 2) {
        PlayResult r;
        r.songId = song;
        r.score = static_cast<uint64_t>(score);
        r.clearState = 3;
        return Outbox::fieldsOf(r, difficulty);
    }
    std::vector<std::string> filesIn(const std::string& relative) const {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(dir.path() + relative, ec), end; !ec && it != end; it.increment(ec)) {
            names.push_back(it->path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // A full queue as the game leaves it on disk, numbered from `first` (written here without
    // the game's syncs, for speed), then read as a new run does.
    void fillQueue(uint64_t first, const std::function<engine::VariantMap(size_t)>& fieldsAt) {
        fs::create_directories(Outbox::folder());
        for (size_t i = 0; i < Outbox::kMaxEntries; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%020llu.plist", static_cast<unsigned long long>(first + i));
            std::ofstream(Outbox::folder() + name) << engine::PropertyList::serialize(
                engine::Variant(engine::VariantList{engine::Variant(fieldsAt(i))}));
        }
        Outbox::reload();
        ASSERT_EQ(Outbox::entries().size(), Outbox::kMaxEntries);
    }

    TempDir dir;
    BridgeData* bridge = BridgeData::sharedData();
    std::mutex mutex;
    Answer reply;
    LoopbackServer server{[this](httplib::Server& s) {
        s.Post("/php/ranking.php", [this](const httplib::Request&, httplib::Response& r) {
            std::lock_guard<std::mutex> lock(mutex);
            r.status = reply.status;
            if (!reply.location.empty()) {
                r.set_header("Location", reply.location);
            }
            r.set_content(reply.body, "application/json");
        });
        s.Post("/drip/php/ranking.php", [](const httplib::Request&, httplib::Response& r) {
            r.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return sink.write("{", 1);
            });
        });
        s.Post("/huge/php/ranking.php", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(std::string(engine::HttpClient::kMaxResponseBytes + 1, ' '), "application/json");
        });
        s.Post("/elsewhere", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(R"({"stored":true})", "application/json");
        });
    }};
};

// Only the server's own word that the result is wrong takes it out unsent; every other status, a
// redirect (never followed) and no reply at all leave it waiting, and the round stops there.
TEST_F(OutboxTest, EachStatusOfASubmissionsReplyEitherTakesItOutOrKeepsItWaiting) {
    const std::string serversError = R"({"error":"the score is above 1000000"})";
    struct Case {
        int status;
        std::string body;
        bool takenOut;
    };
    const Case cases[] = {
        {200, R"({"stored":true})", true},
        {200, R"({"stored":false})", true},
        {204, "", true},
        {400, serversError, true},
        {422, serversError, true},
        {400, "<html>Bad Request</html>", false},  // a proxy's, not the server's
        {422, "Unprocessable", false},
        {301, "", false},
        {302, "", false},
        {307, "", false},
        {401, serversError, false},
        {403, R"({"error":"not logged in"})", false},
        {404, R"({"error":"no such endpoint"})", false},
        {407, "", false},
        {408, "", false},
        {413, serversError, false},
        {421, "", false},
        {429, R"({"error":"too many attempts, wait a minute"})", false},
        {500, "", false},
        {502, "", false},
        {503, R"({"error":"the database is not available"})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " " << c.body);
        Outbox::reload();
        fs::remove_all(Outbox::folder());
        ASSERT_TRUE(Outbox::add(result(12, 800000)));
        ASSERT_TRUE(Outbox::add(result(13, 700000)));
        answer({c.status, c.body, c.status / 100 == 3 ? server.url() + "elsewhere" : ""});
        const size_t before = submissions();
        testing::internal::CaptureStderr();
        sendRound();
        const std::string err = testing::internal::GetCapturedStderr();
        // Taken out, the one behind it goes too; kept, the round ends at the first.
        EXPECT_EQ(submissions() - before, c.takenOut ? 2u : 1u);
        EXPECT_EQ(Outbox::entries().size(), c.takenOut ? 0u : 2u);
        Outbox::reload();
        EXPECT_EQ(Outbox::entries().size(), c.takenOut ? 0u : 2u) << "on disk";
        if (c.status / 100 != 2) {
            EXPECT_NE(err.find("php/ranking.php: status " + std::to_string(c.status)), std::string::npos)
                << err;
        }
        const bool refused = c.status / 100 == 4 && c.takenOut;
        EXPECT_EQ(err.find("it is not sent again") != std::string::npos, refused) << err;
        RequestProblem::resetForTesting();
    }
    const std::vector<LoopbackServer::Seen> seen = server.seen();
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(),
                             [](const LoopbackServer::Seen& s) { return s.path == "/elsewhere"; }));

    // No server at all: the results wait.
    Outbox::reload();
    fs::remove_all(Outbox::folder());
    ASSERT_TRUE(Outbox::add(result(12, 800000)));
    bridge->setServerUrl("http://127.0.0.1:1/");
    testing::internal::CaptureStderr();
    sendRound();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Outbox::entries().size(), 1u);
    EXPECT_NE(err.find("http://127.0.0.1:1/php/ranking.php: the server cannot be reached"), std::string::npos)
        << err;
}

// Every way a submission can fail says once what happened to which request, and the result waits.
TEST_F(OutboxTest, EachFailureOfASubmissionSaysWhatHappenedToWhichRequestOnce) {
    engine::HttpClient::getInstance()->setTimeouts(1000, 500);
    struct Case {
        std::string base;
        std::string said;
    };
    const Case cases[] = {
        {server.url(), server.url() + "php/ranking.php: status 500 (the database is not available)"},
        {server.url() + "drip/", server.url() + "drip/php/ranking.php: timed out after 0.5 s ("},
        {server.url() + "huge/",
         server.url() + "huge/php/ranking.php: the reply is larger than the limit of 16 MiB"},
        {"http://127.0.0.1:1/", "http://127.0.0.1:1/php/ranking.php: the server cannot be reached ("},
    };
    answer({500, R"({"error":"the database is not available"})", ""});
    ASSERT_TRUE(Outbox::add(result(12, 800000)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        bridge->setServerUrl(c.base);
        testing::internal::CaptureStderr();
        sendRound();
        sendRound();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("velnari: " + c.said, 0), 0u) << err;
        EXPECT_EQ(err.find("velnari:"), err.rfind("velnari:")) << "said once: " << err;
        EXPECT_EQ(Outbox::entries().size(), 1u);
    }
    engine::HttpClient::getInstance()->setTimeouts(engine::HttpClient::kConnectTimeoutMs,
                                                   engine::HttpClient::kTotalTimeoutMs);
}

// A queue that cannot be written holds the result in memory: it is still sent in this run, and
// said once.
TEST_F(OutboxTest, AResultThatCannotBeQueuedOnDiskIsStillSentFromMemory) {
    for (const std::string inTheWay : {"save/outbox", "save"}) {
        SCOPED_TRACE(inTheWay);
        Outbox::reload();
        fs::remove_all(dir.path() + "save");
        dir.write(inTheWay, "a file where the folder should be");
        answer({503, "", ""});
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Outbox::add(result(12, 800000)));
        sendRound();  // the server is busy: it waits, in memory
        sendRound();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Outbox::entries().size(), 1u);
        const std::string said = "cannot be kept in " + Outbox::folder();
        EXPECT_NE(err.find(said), std::string::npos) << err;
        EXPECT_EQ(err.find(said), err.rfind(said)) << "said once: " << err;
        EXPECT_EQ(err.find("status 503"), err.rfind("status 503")) << "said once: " << err;

        answer({});
        const size_t before = submissions();
        sendRound();
        EXPECT_EQ(submissions() - before, 1u);
        EXPECT_TRUE(Outbox::entries().empty());
    }
}

// What cannot be read is kept aside, said, and costs nothing else; a queue of an older version is
// taken over.
TEST_F(OutboxTest, AnUnreadableEntryIsKeptAsideAndTheRestIsSent) {
    const std::string broken = dir.write("save/outbox/00000000000000000001.plist", "<plist><array><dict>");
    const std::string empty =
        dir.write("save/outbox/00000000000000000002.plist",
                  engine::PropertyList::serialize(engine::Variant(engine::VariantList{})));
    ASSERT_TRUE(engine::PropertyList::writeList(dir.path() + "save/outbox/00000000000000000003.plist",
                                                {engine::Variant(result(12, 800000))}));
    testing::internal::CaptureStderr();
    const engine::VariantList waiting = Outbox::entries();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].asMap(), result(12, 800000));
    EXPECT_FALSE(fs::exists(broken));
    EXPECT_FALSE(fs::exists(empty));
    const std::vector<std::string> files = filesIn("save/outbox");
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].rfind("00000000000000000001.plist.broken-", 0), 0u) << files[0];
    EXPECT_EQ(files[1].rfind("00000000000000000002.plist.broken-", 0), 0u) << files[1];
    EXPECT_NE(err.find(broken + " cannot be read"), std::string::npos) << err;
    EXPECT_NE(err.find(empty + " cannot be read (it does not hold one result)"), std::string::npos) << err;

    // The next result goes after the kept ones' numbers, and the round sends what could be read.
    ASSERT_TRUE(Outbox::add(result(13, 700000)));
    EXPECT_TRUE(fs::exists(dir.path() + "save/outbox/00000000000000000004.plist"));
    sendRound();
    EXPECT_TRUE(Outbox::entries().empty());
    EXPECT_EQ(submissions(), 2u);
}

TEST_F(OutboxTest, TheQueueOfAnOlderVersionIsTakenOverOrKeptAsideWhenItCannotBeRead) {
    const std::string legacy = dir.path() + Outbox::kLegacyFile;
    fs::create_directories(dir.path() + "save");
    ASSERT_TRUE(engine::PropertyList::writeList(
        legacy, {engine::Variant(result(12, 800000)), engine::Variant(result(13, 700000))}));
    EXPECT_EQ(Outbox::entries(), (engine::VariantList{engine::Variant(result(12, 800000)),
                                                      engine::Variant(result(13, 700000))}));
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_EQ(filesIn("save/outbox").size(), 2u);

    Outbox::reload();
    fs::remove_all(Outbox::folder());
    dir.write(Outbox::kLegacyFile, "<plist><array><dict><key>mid</key>");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Outbox::entries().empty());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(legacy + " cannot be read"), std::string::npos) << err;
    const std::vector<std::string> kept = filesIn("save");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].rfind("outbox.plist.broken-", 0), 0u) << kept[0];
    // A new queue starts beside what was kept.
    ASSERT_TRUE(Outbox::add(result(14, 600000)));
    Outbox::reload();
    EXPECT_EQ(Outbox::entries().size(), 1u);
}

// Past its bound the queue drops the oldest result that another of its song and difficulty beats
// (the server would keep that other one), else the oldest of all; each time said.
TEST_F(OutboxTest, AFullQueueDropsTheOldestResultThatAnotherBeatsElseTheOldest) {
    // The oldest is song 1's only (and so best) result; then song 2 at rising scores.
    fillQueue(1,
              [](size_t i) { return i == 0 ? result(1, 500000) : result(2, 100000 + static_cast<int>(i)); });
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Outbox::add(result(3, 900000)));
    std::string err = testing::internal::GetCapturedStderr();
    engine::VariantList waiting = Outbox::entries();
    ASSERT_EQ(waiting.size(), Outbox::kMaxEntries);
    EXPECT_EQ(waiting[0].asMap(), result(1, 500000));
    EXPECT_EQ(waiting[1].asMap(), result(2, 100002));  // 100001 went
    EXPECT_EQ(waiting.back().asMap(), result(3, 900000));
    EXPECT_NE(err.find("the oldest that matters least (song 2 at difficulty 2, score 100001) is dropped"),
              std::string::npos)
        << err;
    EXPECT_EQ(filesIn("save/outbox").size(), Outbox::kMaxEntries);

    // Every one the best of its own: the oldest goes.
    fs::remove_all(Outbox::folder());
    fillQueue(1, [](size_t i) { return result(static_cast<int>(i) + 1, 800000); });
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Outbox::add(result(5000, 800000)));
    err = testing::internal::GetCapturedStderr();
    Outbox::reload();
    waiting = Outbox::entries();
    ASSERT_EQ(waiting.size(), Outbox::kMaxEntries);
    EXPECT_EQ(waiting[0].asMap(), result(2, 800000));
    EXPECT_EQ(waiting.back().asMap(), result(5000, 800000));
    EXPECT_NE(err.find("(song 1 at difficulty 2, score 800000) is dropped"), std::string::npos) << err;
}

}  // namespace
