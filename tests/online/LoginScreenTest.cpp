// The Login screen on the real renderer offscreen against the real velnari-server: the popup of
// a new player, OK once, the name typed or left empty, and the way to the music select screen.
#include "online/Login.h"

#include <gtest/gtest.h>

#include "OnlineFixture.h"
#include "ScreenProbe.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Scene.h"
#include "engine/UserDefault.h"
#include "kit/PanelParts.h"
#include "online/PlayerIdentity.h"
#include "select/MusicSelect.h"
#include "shared/BridgeData.h"

namespace {

using onlinetest::OnlineTest;

// Each test drives the screen by taps, keys and frames, and reads the outcome from the shared
// data, the stores and the server's log.
class LoginScreenTest : public OnlineTest {
  protected:
    // Works both as the first scene and in place of a running one: runWithScene() is for a
    // director without a scene. The frame after it lets the change take effect before the screen
    // is looked up. The result can be null, so the callers check it.
    Login* open() {
        if (director.getRunningScene()) {
            director.replaceScene(Login::scene());
        } else {
            director.runWithScene(Login::scene());
        }
        step();
        return screen<Login>();
    }
    BridgeData* bridge = BridgeData::sharedData();
};

// The server's log is what proves that the second tap on OK did nothing: there must be one
// registration, not two.
TEST_F(LoginScreenTest, ANewPlayerTypesANameTapsOkTwiceAndIsRegisteredOnceThenLeavesForMusicSelect) {
    ASSERT_TRUE(startServer()) << serverLog();
    Login* login = open();
    ASSERT_NE(login, nullptr);
    ASSERT_NE(login->getPopup(), nullptr);
    ASSERT_NE(login->getEditBox(), nullptr);
    EXPECT_EQ(login->getEditBox()->getMaxLength(), 12);
    EXPECT_EQ(login->getEditBox()->getPlaceHolder(), "User Name");

    tap(login->getEditBox());
    ASSERT_TRUE(login->getEditBox()->isEditing());
    // The text goes to the director, as from a real keyboard, and reaches the box because the tap
    // has started the editing.
    director.handleTextInput("Sora");
    director.handleKey(engine::Key::Return);
    // The name is in the shared data as soon as the typing ends, before OK has been pressed.
    EXPECT_EQ(bridge->getUserName(), "Sora");

    tap(login->getOkButton());
    tap(login->getOkButton());
    // The limit is 6 seconds of frames, enough for the requests and for the pause and fade before
    // the next screen.
    ASSERT_TRUE(stepUntil([&] { return screen<MusicSelect>() != nullptr; }, 6 * 60)) << serverLog();
    EXPECT_EQ(requestsTo("setEntry.php"), 1);
    EXPECT_EQ(requestsTo("getEntry.php"), 1);
    EXPECT_EQ(requestsTo("login.php"), 1);
    EXPECT_NE(bridge->getPlayerNumber(), 0u);
    EXPECT_EQ(engine::UserDefault::instance().getStringForKey("name"), "Sora");
}

// At a desktop: the first Enter ends the typing in the box, the second presses OK.
TEST_F(LoginScreenTest, EnterEndsTheNameAndThenPressesOk) {
    ASSERT_TRUE(startServer()) << serverLog();
    Login* login = open();
    ASSERT_NE(login, nullptr);
    tap(login->getEditBox());
    ASSERT_TRUE(login->getEditBox()->isEditing());
    director.handleTextInput("Kaze");
    // One whole key press, down and then up.
    const auto enter = [this] {
        director.handleKeyEvent("Return", true, false);
        director.handleKeyEvent("Return", false, false);
    };
    enter();
    EXPECT_FALSE(login->getEditBox()->isEditing());
    // The first Enter must stop at the box. If it also reached OK, the registration would already
    // be on its way.
    EXPECT_EQ(requestsTo("setEntry.php"), 0);
    enter();
    ASSERT_TRUE(stepUntil([&] { return screen<MusicSelect>() != nullptr; }, 6 * 60)) << serverLog();
    EXPECT_EQ(requestsTo("setEntry.php"), 1);
    EXPECT_EQ(engine::UserDefault::instance().getStringForKey("name"), "Kaze");
}

// The placeholder "User Name" is a hint and must not be taken for the name: an empty box gives
// "user".
TEST_F(LoginScreenTest, OkWithAnEmptyBoxRegistersTheNameUser) {
    ASSERT_TRUE(startServer()) << serverLog();
    Login* login = open();
    ASSERT_NE(login, nullptr);
    tap(login->getOkButton());
    ASSERT_TRUE(stepUntil([&] { return login->getFlow()->getState() == LoginFlow::State::LoggedIn; }, 60))
        << serverLog();
    EXPECT_EQ(bridge->getUserName(), "user");
    EXPECT_EQ(engine::UserDefault::instance().getStringForKey("name"), "user");
}

// The OK caption is drawn whole inside its button, as on the name change popup; a player who left
// the box empty reads, in one line on the popup, which name they got and where to change it.
TEST_F(LoginScreenTest, TheOkCaptionIsInsideItsButtonAndAnEmptyNameIsExplainedInOneLine) {
    ASSERT_TRUE(startServer()) << serverLog();
    struct Case {
        int language;
        const char* line;
    };
    for (const Case c : {Case{0, "「user」で登録しました。名前は「その他」で変更できます"},
                         Case{1, "Registered as \"user\"; change the name under Others."}}) {
        SCOPED_TRACE(c.language);
        bridge->setLanguage(c.language);
        bridge->setPlayerNumber(0);
        bridge->setUserName("");
        bridge->setPass("");
        bridge->setEntry("");
        Login* login = open();
        ASSERT_NE(login, nullptr);
        step(60);
        engine::MenuItem* ok = login->getOkButton();
        ASSERT_NE(ok, nullptr);
        engine::Label* caption = PanelParts::captionOf(ok);
        ASSERT_NE(caption, nullptr);
        const engine::Rect button = testsupport::worldBox(ok);
        EXPECT_TRUE(testsupport::contains(button, testsupport::worldBox(caption)));
        // The caption's own colour, drawn in the middle third of the button's height.
        const sdl::Image before = capture();
        testsupport::keepPicture(before, "login-popup-" + std::to_string(c.language));
        const engine::Rect middle{{button.origin.x, button.origin.y + button.size.height / 3},
                                  {button.size.width, button.size.height / 3}};
        EXPECT_GT(testsupport::pixelsOf(before, middle, {56, 195, 253, 255}, 30), 20);

        tap(ok);
        ASSERT_TRUE(stepUntil([&] { return login->getFlow()->getState() == LoginFlow::State::LoggedIn; }, 60))
            << serverLog();
        EXPECT_EQ(bridge->getUserName(), "user");
        ASSERT_NE(login->getNote(), nullptr);
        EXPECT_EQ(login->getNote()->getString(), c.line);
        const sdl::Image after = capture();
        testsupport::keepPicture(after, "login-default-name-" + std::to_string(c.language));
        EXPECT_TRUE(testsupport::contains(testsupport::worldBox(login->getPopup()),
                                          testsupport::worldBox(login->getNote())));
        EXPECT_LT(login->getNote()->getContentSize().height, 40);
    }
}

// Runs the screen twice in one test, so the second visit finds the identity that the first one
// stored.
TEST_F(LoginScreenTest, ARegisteredPlayerIsLoggedInWithoutThePopup) {
    ASSERT_TRUE(startServer()) << serverLog();
    // Registered by an earlier run.
    Login* first = open();
    ASSERT_NE(first, nullptr);
    tap(first->getOkButton());
    ASSERT_TRUE(stepUntil([&] { return screen<MusicSelect>() != nullptr; }, 6 * 60)) << serverLog();
    // Kept to show later that the second visit did not give the player a new number.
    const uint64_t number = bridge->getPlayerNumber();

    // The music select screen is running now, so open() takes the replaceScene() way.
    Login* again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getPopup(), nullptr);
    EXPECT_EQ(again->getEditBox(), nullptr);
    // The menu music starts at the confirmed login; the screen leaves after 1.2 s and a 1.6 s fade.
    ASSERT_TRUE(stepUntil([&] { return again->getFlow()->getState() == LoginFlow::State::LoggedIn; }, 10));
    // The music must already be playing while the login screen is still up.
    EXPECT_NE(bridge->getMusicPlaybackId(), 0u);
    // The pause and the fade add up to 2.8 seconds, within the limit of 4.
    ASSERT_TRUE(stepUntil([&] { return screen<MusicSelect>() != nullptr; }, 4 * 60));
    EXPECT_EQ(bridge->getPlayerNumber(), number);
    // Both counts cover the two visits together: one registration from the first, and one login
    // from each.
    EXPECT_EQ(requestsTo("setEntry.php"), 1);
    EXPECT_EQ(requestsTo("login.php"), 2);
}

// The identity is set by hand, because there is no server to register with. With a number present
// the flow tries to log in and has no popup to show.
TEST_F(LoginScreenTest, WithTheServerDownARegisteredPlayerStaysOnTheScreen) {
    bridge->setServerUrl("http://127.0.0.1:9/");  // the discard port: nothing listens there
    bridge->setPlayerNumber(42);
    bridge->setPass(std::string(40, 'a'));
    bridge->setEntry("20260101000000");
    Login* login = open();
    ASSERT_NE(login, nullptr);
    step(3 * 60);
    EXPECT_EQ(login->getFlow()->getState(), LoginFlow::State::Stuck);
    // The same object as before, so the screen was neither left nor opened anew.
    EXPECT_EQ(screen<Login>(), login);
}

}  // namespace
