// The result screen against the real velnari-server on loopback, in this process: the result is
// stored, submitted and shown in the ranking board with the server's ranks and average; a play
// without a result is neither stored nor submitted, but its ranking is shown.
#include <csignal>
#include <filesystem>

#include "../field/FieldFixture.h"
#include "ServerPlayers.h"
#include "SettleReplies.h"
#include "engine/HttpClient.h"
#include "online/RankingList.h"
#include "result/Outbox.h"
#include "result/ResultScene.h"
#include "shared/BridgeData.h"
#include "shared/ClearRecords.h"
#include "shared/SaveFile.h"

namespace {

using fieldtest::findFirst;
using resulttest::ServerPlayer;

class ResultServerTest : public fieldtest::FieldTest {
  protected:
    void SetUp() override {
        FieldTest::SetUp();
        ASSERT_TRUE(resulttest::startServer(server_, folder_, {12})) << servertest::readFile(log());
        bridge_ = BridgeData::sharedData();
        bridge_->setServerUrl(server_.url());
        engine::VariantMap song;
        song["id"] = 12;
        song["bpm"] = "100";
        song["title"] = "Skyline";
        bridge_->setSelectMusic(song);
        // Three others, one of them tied with another: 900000, 850000, 850000.
        for (const auto& [name, score] : {std::pair{"Aki", 900000}, {"Ren", 850000}, {"Sou", 850000}}) {
            const ServerPlayer other = resulttest::newPlayer(server_, name, ++players_);
            ASSERT_NE(other.id, 0);
            ASSERT_EQ(resulttest::submit(server_, other, 12, 2, score, 40), 200);
        }
        me_ = resulttest::newPlayer(server_, "Mio", ++players_);
        ASSERT_NE(me_.id, 0);
        bridge_->setPlayerNumber(static_cast<uint64_t>(me_.id));
        bridge_->setSessionCode(me_.code);
        bridge_->setUserName("Mio");
    }
    void TearDown() override {
        // Nothing of this test may reach the next one.
        resulttest::settleReplies();
        FieldTest::TearDown();
    }
    std::string log() const { return folder_.path() + "/server.log"; }

    // Frames with the replies delivered as the program's frame loop does, until the board has a
    // list or a few seconds of frames have passed.
    ResultScene* openAndWait(const PlayResult& r) {
        bridge_->setCurrentResult(r);
        bridge_->setDifficulty(r.difficulty);
        engine::Director::instance().replaceScene(ResultScene::scene());
        ResultScene* screen = nullptr;
        for (int frame = 0; frame < 600; ++frame) {
            engine::HttpClient::getInstance()->deliverResponses(true);
            step();
            screen = findFirst<ResultScene>(engine::Director::instance().getRunningScene());
            if (screen && screen->getRankingList()) {
                break;
            }
        }
        return screen;
    }

    static PlayResult result(uint64_t score, int perfect, int great, int miss) {
        PlayResult r;
        r.songId = 12;
        r.difficulty = 2;
        r.clearState = 3;
        r.score = score;
        r.rank = 4;
        r.perfect = perfect;
        r.great = great;
        r.miss = miss;
        r.maxChain = perfect + great;
        r.judgeTotal = 3 * perfect + 2 * great;
        r.noteCount = perfect + great + miss;
        return r;
    }

    servertest::TempFolder folder_;
    servertest::ServerProcess server_;
    BridgeData* bridge_ = nullptr;
    ServerPlayer me_;
    unsigned players_ = 0;
};

TEST_F(ResultServerTest, AFinishedPlayIsStoredSubmittedAndRankedOnTheBoard) {
    ResultScene* screen = openAndWait(result(800000, 30, 6, 4));
    ASSERT_NE(screen, nullptr);
    engine::ListView* list = screen->getRankingList();
    ASSERT_NE(list, nullptr) << servertest::readFile(log());

    // 900000, 850000, 850000 and ours: ranks 1, 2, 2, 4; (900000 + 2 x 850000 + 800000) / 4.
    ASSERT_EQ(list->getItemCount(), 4u);
    const char* names[] = {"1  Aki", nullptr, nullptr, "4  Mio"};
    const char* scores[] = {"900000", "850000", "850000", "800000"};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const std::string name = RankingList::nameLabelOf(list, i)->getString();
        if (names[i]) {
            EXPECT_EQ(name, names[i]);
        } else {
            EXPECT_TRUE(name == "2  Ren" || name == "2  Sou") << name;
        }
        EXPECT_EQ(RankingList::scoreLabelOf(list, i)->getString(), scores[i]);
        EXPECT_EQ(RankingList::nameLabelOf(list, i)->getNumberOfRunningActions(), i == 3 ? 1u : 0u);
    }
    EXPECT_EQ(screen->getAverageLabel()->getString(), "850000");
    EXPECT_EQ(screen->getBestLabel()->getString(), "800000");

    EXPECT_EQ(ClearRecords::bestScore(SaveFile::read(), 12, 2), 800000);
    EXPECT_TRUE(Outbox::entries().empty());
    const auto ranking = resulttest::rankingOf(server_, 12, 2);
    ASSERT_EQ(ranking.size(), 4u);
    EXPECT_EQ(ranking[3].player, me_.id);
    EXPECT_EQ(ranking[3].score, 800000);
    EXPECT_EQ(resulttest::requestsIn(log(), "ranking.php", 4), 4);  // three by hand, one by the screen
}

TEST_F(ResultServerTest, APlayWithoutAResultIsNeitherStoredNorSubmittedButItsRankingIsShown) {
    PlayResult r = result(0, 0, 0, 40);
    r.clearState = 1;
    r.rank = 0;
    r.judgeTotal = 0;
    r.noResult = true;
    ResultScene* screen = openAndWait(r);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->getRankingList(), nullptr) << servertest::readFile(log());
    EXPECT_EQ(screen->getRankingList()->getItemCount(), 3u);
    EXPECT_EQ(screen->getAverageLabel()->getString(), "866666");  // 2600000 / 3
    EXPECT_EQ(screen->getBestLabel()->getString(), "0");
    EXPECT_FALSE(std::filesystem::exists(SaveFile::path()));
    EXPECT_EQ(resulttest::requestsIn(log(), "ranking.php", 3), 3);
    EXPECT_EQ(resulttest::rankingOf(server_, 12, 2).size(), 3u);
}

// The outbox's round against the server: refusals for good are taken out (and said) so that they
// hold back nothing, what has to wait stops the round and stays.
TEST_F(ResultServerTest, TheOutboxDropsWhatIsRefusedForGoodAndKeepsWhatMustWait) {
    engine::VariantMap implausible = Outbox::fieldsOf(result(2000000, 40, 0, 0), 2);  // above 1000000
    engine::VariantMap good = Outbox::fieldsOf(result(700000, 20, 10, 10), 2);
    ASSERT_TRUE(Outbox::add(implausible));
    ASSERT_TRUE(Outbox::add(good));
    testing::internal::CaptureStderr();
    bool finished = false;
    Outbox::flush([&finished] { finished = true; });
    for (int frame = 0; frame < 300 && !finished; ++frame) {
        engine::HttpClient::getInstance()->deliverResponses(true);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(finished);
    EXPECT_NE(err.find("refused a result of song 12 (status 422)"), std::string::npos) << err;
    EXPECT_TRUE(Outbox::entries().empty());
    auto ranking = resulttest::rankingOf(server_, 12, 2);
    ASSERT_EQ(ranking.size(), 4u);
    EXPECT_EQ(ranking[3].score, 700000);

    // Not logged in (another run's session code): the result waits, and so does the one behind it.
    bridge_->setSessionCode("0123456789abcdef");
    const engine::VariantMap better = Outbox::fieldsOf(result(750000, 30, 5, 5), 2);
    ASSERT_TRUE(Outbox::add(better));
    ASSERT_TRUE(Outbox::add(good));
    finished = false;
    Outbox::flush([&finished] { finished = true; });
    for (int frame = 0; frame < 300 && !finished; ++frame) {
        engine::HttpClient::getInstance()->deliverResponses(true);
    }
    ASSERT_TRUE(finished);
    EXPECT_EQ(Outbox::entries(), (engine::VariantList{engine::Variant(better), engine::Variant(good)}));
    EXPECT_EQ(resulttest::rankingOf(server_, 12, 2)[3].score, 700000);
    EXPECT_EQ(resulttest::requestsIn(log(), "ranking.php", 3 + 2 + 1), 3 + 2 + 1);

    // An unregistered player sends nothing at all: the server could only refuse the results.
    bridge_->setPlayerNumber(0);
    finished = false;
    Outbox::flush([&finished] { finished = true; });
    EXPECT_TRUE(finished);
    EXPECT_EQ(Outbox::entries().size(), 2u);
    EXPECT_EQ(engine::HttpClient::getInstance()->pendingCount(), 0u);
    EXPECT_EQ(resulttest::requestsIn(log(), "ranking.php", 3 + 2 + 1), 3 + 2 + 1);
}

// A run killed at the worst moment, just after the save file took the new best: the result must
// already be queued, so that the next run sends it (the server would otherwise never see a best
// the device shows).
TEST_F(ResultServerTest, ARunKilledRightAfterTheSaveFileTookTheResultSendsItAtTheNextRun) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child must write into this test's folder
    bridge_->setCurrentResult(result(820000, 32, 5, 3));
    bridge_->setDifficulty(2);
    ResultScene::setStoredHandler([] { std::raise(SIGKILL); });
    EXPECT_EXIT(ResultScene::scene(), testing::KilledBySignal(SIGKILL), "");
    ResultScene::setStoredHandler(nullptr);

    // What the killed run left: the best in the save file and the result waiting to be sent.
    EXPECT_EQ(ClearRecords::bestScore(SaveFile::read(), 12, 2), 820000);
    Outbox::reload();
    const engine::VariantList waiting = Outbox::entries();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].asMap().at("score"), engine::Variant("820000"));

    // The next run, once logged in, sends it.
    bool finished = false;
    Outbox::flush([&finished] { finished = true; });
    for (int frame = 0; frame < 300 && !finished; ++frame) {
        engine::HttpClient::getInstance()->deliverResponses(true);
    }
    ASSERT_TRUE(finished);
    EXPECT_TRUE(Outbox::entries().empty());
    const auto ranking = resulttest::rankingOf(server_, 12, 2);
    ASSERT_EQ(ranking.size(), 4u);
    EXPECT_EQ(ranking[3].player, me_.id);
    EXPECT_EQ(ranking[3].score, 820000);
}

}  // namespace
