// The name change popup against the real velnari-server: the new name is kept on the device only
// after the server's success; an empty box sends "NO NAME"; a refusal keeps the old name and the
// OK button disabled; OK sends once.
#include <string>

#include "../field/FieldFixture.h"
#include "../result/ServerPlayers.h"
#include "../result/SettleReplies.h"
#include "engine/HttpClient.h"
#include "engine/Label.h"
#include "online/NameChange.h"
#include "shared/BridgeData.h"

namespace {

// Builds on the field tests' fixture, and adds a server with one registered player whose identity
// the shared data takes on.
class NameChangeTest : public fieldtest::FieldTest {
  protected:
    void SetUp() override {
        FieldTest::SetUp();
        addPanelPictures();
        // The size matters: the positions checked below are worked out from a popup of 580 x 420.
        addPicture("res/popup_enterusername.png", 580, 420);
        addPicture("res/80.png", 30, 30);
        ASSERT_TRUE(resulttest::startServer(server_, folder_, {12}));
        // The player must exist on the server before the shared data is filled, since the number
        // and the session code come from that registration. Without a matching session code the
        // server refuses a change of name.
        player_ = resulttest::newPlayer(server_, "Mio", 7);
        ASSERT_NE(player_.id, 0);
        bridge_ = BridgeData::sharedData();
        bridge_->setServerUrl(server_.url());
        bridge_->setPlayerNumber(static_cast<uint64_t>(player_.id));
        bridge_->setSessionCode(player_.code);
        bridge_->setUserName("Mio");
        bridge_->setLanguage(0);
        // The old name is in the preferences as well, so a test can tell a name that was kept from
        // one that was not written.
        userDefaults().setStringForKey("name", "Mio");
    }
    void TearDown() override {
        resulttest::settleReplies();
        FieldTest::TearDown();
    }
    // The 20 frames give the opening action time to run before a test taps anything. The pointer
    // does not keep the popup alive: a test that looks at it after it has closed must retain() it
    // first.
    NameChange* open() {
        NameChange* popup = NameChange::create();
        EXPECT_NE(popup, nullptr);
        popup->setPosition(0, -50);
        scene()->addChild(popup, 20);
        popup->runAction(popup->popUpNoSE());
        step(20);
        return popup;
    }
    // Hands over the replies and then runs a frame, so that what a reply sets off, such as the
    // closing of the popup, can move on. Until a test calls this, it can look at the state between
    // request and reply.
    void deliver(int frames = 30) {
        for (int i = 0; i < frames; ++i) {
            engine::HttpClient::getInstance()->deliverResponses(true);
            step();
        }
    }
    std::string log() const { return folder_.path() + "/server.log"; }

    servertest::TempFolder folder_;
    servertest::ServerProcess server_;
    resulttest::ServerPlayer player_;
    BridgeData* bridge_ = nullptr;
};

TEST_F(NameChangeTest, TheBoxStartsWithTheNameAndTakesTwelveCharacters) {
    NameChange* popup = open();
    ASSERT_NE(popup, nullptr);
    engine::EditBox* box = popup->getBox();
    EXPECT_EQ(box->getText(), "Mio");
    EXPECT_EQ(box->getMaxLength(), 12);
    EXPECT_EQ(box->getPlaceHolder(), "USER NAME");
    EXPECT_EQ(box->getReturnType(), engine::EditBox::ReturnType::Done);
    EXPECT_EQ(box->getContentSize(), (engine::Size{420, 80}));
    // 290 and 210 are half the popup's width and height, so the box sits 81 above the centre, and
    // the OK button 132 below it.
    EXPECT_EQ(box->getPosition(), (engine::Vec2{290, 210 + 81}));  // on the 580 x 420 popup
    EXPECT_EQ(popup->getOkButton()->getPosition(), (engine::Vec2{290, 210 - 132}));
    EXPECT_EQ(popup->getCloseButton()->getPosition(), (engine::Vec2{320 - 272, 48}));
    // One letter is there and 15 more are typed. Of these 16, the box must keep the first 12, a to
    // l.
    box->setText("a");
    box->openKeyboard();
    box->insertText("bcdefghijklmnop");
    EXPECT_EQ(box->getText(), "abcdefghijkl");
    box->closeKeyboard();  // the end of editing tells the popup
    EXPECT_EQ(popup->getReturnedText(), "abcdefghijkl");
}

TEST_F(NameChangeTest, TheNewNameIsKeptOnlyOnceTheServerHasTakenIt) {
    NameChange* popup = open();
    ASSERT_NE(popup, nullptr);
    // A success takes the popup out of the scene, which could delete it. This hold keeps
    // getParent() usable until the release() below.
    popup->retain();
    popup->getBox()->setText("Kaede");
    tap(popup->getOkButton());
    tap(popup->getOkButton());  // a second tap sends nothing more
    // A plain frame and not deliver(), so the reply has not been handed over when the next checks
    // run.
    step();
    // Sent, not yet answered: nothing has changed on the device.
    EXPECT_EQ(bridge_->getUserName(), "Mio");
    // The button is disabled when the request is sent, not when the reply comes, and that is what
    // stops the second tap.
    EXPECT_FALSE(popup->getOkButton()->isEnabled());
    deliver();
    EXPECT_EQ(bridge_->getUserName(), "Kaede");
    EXPECT_EQ(userDefaults().getStringForKey("name"), "Kaede");
    EXPECT_EQ(popup->getParent(), nullptr);  // closed
    popup->release();
    EXPECT_EQ(resulttest::requestsIn(log(), "nameChange.php", 1), 1);
    // No ranking entry exists before the score is sent in, so the name found below must come from
    // the server's record of the player and not from an older entry.
    EXPECT_EQ(resulttest::rankingOf(server_, 12, 2).size(), 0u);
    // The server's own record has it too: a ranking entry shows the new name.
    ASSERT_EQ(resulttest::submit(server_, player_, 12, 2, 500000, 10), 200);
    EXPECT_EQ(resulttest::rankingOf(server_, 12, 2).at(0).name, "Kaede");
}

TEST_F(NameChangeTest, AnEmptyBoxSendsNoName) {
    NameChange* popup = open();
    ASSERT_NE(popup, nullptr);
    popup->getBox()->setText("");
    tap(popup->getOkButton());
    // The replacement shows in the box at once, before the server has answered.
    EXPECT_EQ(popup->getBox()->getText(), "NO NAME");
    deliver();
    EXPECT_EQ(bridge_->getUserName(), "NO NAME");
    EXPECT_EQ(userDefaults().getStringForKey("name"), "NO NAME");
}

TEST_F(NameChangeTest, ARefusalKeepsTheOldNameAndOnlyCloseWorks) {
    // A code of the usual 16 characters that does not belong to this player.
    bridge_->setSessionCode("0123456789abcdef");  // not this run's session: the server refuses
    NameChange* popup = open();
    ASSERT_NE(popup, nullptr);
    popup->getBox()->setText("Kaede");
    tap(popup->getOkButton());
    deliver();
    EXPECT_EQ(bridge_->getUserName(), "Mio");
    EXPECT_EQ(userDefaults().getStringForKey("name"), "Mio");
    EXPECT_NE(popup->getParent(), nullptr);  // still open, OK used up
    EXPECT_FALSE(popup->getOkButton()->isEnabled());
    // A tap on the used-up button must add no request, so the count below stays at 1.
    tap(popup->getOkButton());
    deliver(2);
    EXPECT_EQ(resulttest::requestsIn(log(), "nameChange.php", 1), 1);
    // Held for the same reason as before: closing removes the popup, and its parent is still to be
    // checked.
    popup->retain();
    tap(popup->getCloseButton());
    // Time for the closing to run before the popup leaves its parent.
    step(25);
    EXPECT_EQ(popup->getParent(), nullptr);
    popup->release();
    EXPECT_EQ(bridge_->getUserName(), "Mio");
}

// The setting is read when the popup is made, so each language gets a new one. 0 is Japanese and 1
// is English.
TEST_F(NameChangeTest, TheNoteInEitherLanguage) {
    for (const int language : {0, 1}) {
        bridge_->setLanguage(language);
        NameChange* popup = open();
        ASSERT_NE(popup, nullptr);
        const char* expected = language == 0 ? "最大12文字" : "Maximum 12 characters";
        bool found = false;
        for (engine::Node* child : popup->getChildren()) {
            // The label is not a direct child of the popup but lies one level deeper, on one of
            // its children.
            for (engine::Node* inner : child->getChildren()) {
                auto* label = dynamic_cast<engine::Label*>(inner);
                // Text and height must fit the same label: 210 - 11 is 11 below the middle of the
                // popup.
                found =
                    found || (label && label->getString() == expected && label->getPosition().y == 210 - 11);
            }
        }
        EXPECT_TRUE(found) << language;
        // Takes this popup away before the next language opens its own in the same scene.
        popup->removeFromParent();
    }
}

}  // namespace
