// The rankings popup: its layout, the list and average from a reply (ties at the top share rank 1),
// the player's best from the save data, a reply with one malformed entry ignored whole, and a
// popup closed before its reply came.
#include <httplib.h>

#include <mutex>
#include <string>
#include <vector>

#include "../field/FieldFixture.h"
#include "../result/SettleReplies.h"
#include "LoopbackServer.h"
#include "engine/HttpClient.h"
#include "online/Ranking.h"
#include "online/RankingList.h"
#include "shared/BridgeData.h"
#include "shared/SaveFile.h"

namespace {

class RankingPopupTest : public fieldtest::FieldTest {
  protected:
    void SetUp() override {
        FieldTest::SetUp();
        addPicture("res/popup_ranking.png", 600, 700);
        addPicture("res/button_cancel.png", 84, 84);
        addPicture("res/icon_ranking.png", 64, 64);
        // Player 31 is the second entry of the first test's reply and the player its query must
        // name.
        BridgeData::sharedData()->setPlayerNumber(31);
    }
    void TearDown() override {
        resulttest::settleReplies();
        FieldTest::TearDown();
    }

    // A substitute server whose ranking reply is `body`.
    void serve(const std::string& body) {
        body_ = body;
        server_ = std::make_unique<LoopbackServer>([this](httplib::Server& s) {
            // One request a connection: stopping the server never waits on an idle client.
            s.set_keep_alive_max_count(1);
            s.Post("/php/getRanking.php", [this](const httplib::Request& req, httplib::Response& res) {
                // Noted before the reply goes out, so the test sees it once the reply has come.
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    queries_.push_back(req.body);
                }
                res.set_content(body_, "text/plain");
            });
            // Player 5's ranked play of song 12 on Normal has a replay; no one else's has.
            s.Get("/replays/5/12/2", [](const httplib::Request&, httplib::Response& res) {
                res.set_content(std::string("VLNRPLAY\x01\x00 five's play", 22), "application/octet-stream");
            });
        });
        ASSERT_TRUE(server_->ok());
        BridgeData::sharedData()->setServerUrl(server_->url());
    }

    Ranking* openAndWait(int song, int difficulty) {
        Ranking* popup = Ranking::create(song, difficulty);
        EXPECT_NE(popup, nullptr);
        popup->setOpacity(0);
        popup->setPosition(0, -50);
        scene()->addChild(popup, 50);
        popup->runAction(popup->popUpNoSE());
        // Replies are delivered ahead of each frame, so the reply lands whichever frame sent the
        // request, and the frames left over let the opening action run on.
        for (int frame = 0; frame < 60; ++frame) {
            engine::HttpClient::getInstance()->deliverResponses(true);
            step();
        }
        return popup;
    }

    // Returns a copy made under the lock, which the test can read while the server's thread goes
    // on.
    std::vector<std::string> queries() {
        std::lock_guard<std::mutex> lock(mutex_);
        return queries_;
    }

    std::string body_;
    std::mutex mutex_;
    std::vector<std::string> queries_;
    // Declared last and so destroyed first: the handler reaches the three members above through
    // this.
    std::unique_ptr<LoopbackServer> server_;
};

// Both scores of 990000 get rank 1, and Ren gets 3, the place in the list, not 2.
TEST_F(RankingPopupTest, ShowsTheReplyWithTiesAtTheTopSharingRankOne) {
    serve(R"([{"player":5,"name":"Aki","score":990000},{"player":31,"name":"Mio","score":990000},)"
          R"({"player":7,"name":"Ren","score":800001}])");
    Ranking* popup = openAndWait(12, 3);
    ASSERT_NE(popup, nullptr);
    // The query: the song and difficulty of this popup, room 1, as text.
    ASSERT_EQ(queries().size(), 1u);
    const std::string sent = queries()[0];
    // The keys are in byte order, so "code" comes ahead of this fragment and its value is not
    // compared.
    EXPECT_NE(sent.find("\"diff\":\"3\",\"mid\":\"12\",\"player\":\"31\",\"room\":\"1\""), std::string::npos)
        << sent;

    engine::ListView* list = popup->getList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getParent(), popup->getPopup());
    EXPECT_EQ(list->getPosition(), (engine::Vec2{8, 8}));
    EXPECT_EQ(list->getContentSize(), (engine::Size{600, 525.5f}));
    ASSERT_EQ(list->getItemCount(), 3u);
    const char* names[] = {"1  Aki", "1  Mio", "3  Ren"};
    const char* scores[] = {"990000", "990000", "800001"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(list->getItem(i)->getContentSize().height, 33);
        engine::Label* name = RankingList::nameLabelOf(list, i);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->getString(), names[i]);
        EXPECT_EQ(RankingList::scoreLabelOf(list, i)->getString(), scores[i]);
        EXPECT_EQ(name->getPosition(), (engine::Vec2{20, 33.0f / 2 - 6}));
        // Row 1 is player 31, the one set in SetUp(); its label alone runs an action.
        EXPECT_EQ(name->getNumberOfRunningActions(), i == 1 ? 1u : 0u);
    }
    // (990000 + 990000 + 800001) / 3 = 926667 exactly
    EXPECT_EQ(popup->getAverageLabel()->getString(), "926667");
    EXPECT_EQ(popup->getBestLabel()->getString(), "0");  // no saved record
    EXPECT_EQ(popup->getAverageLabel()->getPosition(), (engine::Vec2{320 - 21, 568 + 234}));
    EXPECT_EQ(popup->getBestLabel()->getPosition(), (engine::Vec2{320 + 274, 568 + 234}));
    EXPECT_EQ(popup->getCloseButton()->getPosition(), (engine::Vec2{320 - 272, 48}));
}

// The record matches the popup's song 12 and difficulty 3, holds its score as text, and is written
// before the popup is created. The two bytes "[]" count as a good reply: the list exists with no
// rows, and the average is 0 rather than a division by zero.
TEST_F(RankingPopupTest, ThePlayersBestComesFromTheSaveData) {
    engine::VariantMap record;
    record["mid"] = 12;
    record["diff"] = 3;
    record["score"] = "912345";
    ASSERT_TRUE(SaveFile::write({engine::Variant(record)}));
    serve("[]");
    Ranking* popup = openAndWait(12, 3);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getBestLabel()->getString(), "912345");
    ASSERT_NE(popup->getList(), nullptr);
    EXPECT_EQ(popup->getList()->getItemCount(), 0u);
    EXPECT_EQ(popup->getAverageLabel()->getString(), "0");
}

// No list at all, unlike the empty one that "[]" gives. One entry without a score, or one that is
// text, discards the good entry beside it, so the average is 0 and not 990000. "null" and "[  ]"
// are four bytes long, a length that is refused even where the JSON parses; the object and the
// HTML are not a list.
TEST_F(RankingPopupTest, UnusableRepliesLeaveNoListAndTheAverageZero) {
    for (const std::string& body :
         {std::string(R"([{"player":5,"name":"Aki","score":990000},{"player":6,"name":"Bo"}])"),
          std::string(R"([{"player":5,"name":"Aki","score":990000},"Bo"])"), std::string("null"),
          std::string("[  ]"), std::string(R"({"player":5,"name":"Aki","score":1})"),
          std::string("<html>")}) {
        SCOPED_TRACE(body);
        queries_.clear();
        serve(body);
        Ranking* popup = openAndWait(12, 1);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(queries().size(), 1u);
        EXPECT_EQ(popup->getList(), nullptr);
        EXPECT_EQ(popup->getAverageLabel()->getString(), "0");
        popup->removeFromParent();
    }
}

// The request goes out although the popup closes, as the query counted at the end shows. The
// frames stepped here deliver no reply, which is why the children can be counted both before and
// after the delivery.
TEST_F(RankingPopupTest, APopupClosedBeforeItsReplyLeavesNoTrace) {
    serve(R"([{"player":5,"name":"Aki","score":990000}])");
    Ranking* popup = Ranking::create(12, 2);
    ASSERT_NE(popup, nullptr);
    scene()->addChild(popup, 50);
    tap(popup->getCloseButton());
    step(30);  // closed and gone before any reply was delivered
    EXPECT_EQ(scene()->getChildrenCount(), 0u);
    engine::HttpClient::getInstance()->deliverResponses(true);
    EXPECT_EQ(queries().size(), 1u);  // the reply came, and went to no one
    EXPECT_EQ(scene()->getChildrenCount(), 0u);
}

// An entry picked on the list is fetched and handed on as the bytes the server keeps; an entry
// without a replay says so on the popup and hands on nothing.
TEST_F(RankingPopupTest, APickedEntrysReplayIsFetchedAndHandedOnOrItsAbsenceSaid) {
    serve(R"([{"player":5,"name":"Aki","score":990000},{"player":31,"name":"Mio","score":800000}])");
    Ranking* popup = openAndWait(12, 2);
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(popup->getList(), nullptr);
    std::vector<std::string> handed;
    popup->setWatchHandler([&handed](const std::string& replay) { handed.push_back(replay); });
    const auto settle = [this] {
        for (int frame = 0; frame < 30; ++frame) {
            engine::HttpClient::getInstance()->deliverResponses(true);
            step();
        }
    };
    popup->watchEntry(1);
    settle();
    EXPECT_TRUE(handed.empty());
    ASSERT_NE(popup->getWatchNote(), nullptr);
    EXPECT_EQ(popup->getWatchNote()->getString(), "このプレイは今は見られません。");

    popup->watchEntry(0);
    settle();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], std::string("VLNRPLAY\x01\x00 five's play", 22));
}

}  // namespace
