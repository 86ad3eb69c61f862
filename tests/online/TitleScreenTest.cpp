// The title, its catalogue update and the way in, on the real renderer offscreen, driven by
// touches against the real velnari-server and against loopback servers with broken replies.
#include "app/TitleScene.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "LoopbackServer.h"
#include "NodeFinder.h"
#include "OnlineFixture.h"
#include "ScreenProbe.h"
#include "app/AppDelegate.h"
#include "app/QuitConfirm.h"
#include "engine/Application.h"
#include "engine/CredentialStore.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/UserDefault.h"
#include "kit/PanelParts.h"
#include "online/Login.h"
#include "select/MusicSelect.h"
#include "shared/BridgeData.h"
#include "shared/Vornix.h"

namespace {

using onlinetest::OnlineTest;

// Starts the title as often as a test needs within one writable directory. The shared BridgeData
// is reset at each start while the files stay, so what a second start knows about the player has
// to come from disk. Addresses the game wants opened are collected in opened instead of reaching a
// browser.
class TitleTest : public OnlineTest {
  protected:
    void SetUp() override {
        OnlineTest::SetUp();
        engine::Application::setURLOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        // The opener captures this fixture, so it is taken out before the fixture is destroyed.
        engine::Application::setURLOpener(nullptr);
        OnlineTest::TearDown();
    }
    // A start of the game: the hand-over state as a new process has it, then the title.
    TitleScene* startTitle(const std::string& serverUrl) {
        bridge->resetForTesting();
        // Set after the reset, so the address holds whatever the reset clears, and before the
        // scene is made, so its first request already goes there.
        bridge->setServerUrl(serverUrl);
        // The first start in a test has no running scene to replace; later ones do.
        if (director.getRunningScene()) {
            director.replaceScene(TitleScene::scene());
        } else {
            director.runWithScene(TitleScene::scene());
        }
        // One frame puts the new scene in place; screen() looks only at the content scene's
        // children and gives nullptr if the title is not among them.
        step();
        return screen<TitleScene>();
    }
    // Done means both that the update layer is gone and that the prompt has its text. The wait is
    // at most 60 frames, 1 s; with a dialog up the layer stays, so the result is false.
    bool updateDone(TitleScene* title) {
        return stepUntil([&] { return title->getDataUpdate() == nullptr; }, 60) &&
               !title->getTapPrompt()->getString().empty();
    }

    BridgeData* bridge = BridgeData::sharedData();
    std::vector<std::string> opened;
};

// Two starts on one data directory. The first has no stored player and leads through the Login
// screen; the second finds the number and the pass on disk and skips it. The request counts at the
// end tell the two ways apart: one registration, two logins.
TEST_F(TitleTest, ANewPlayerGoesFromTheTitleThroughRegistrationToMusicSelectAndTheNextStartLogsInAtATap) {
    ASSERT_TRUE(startServer()) << serverLog();
    TitleScene* title = startTitle(server.url());
    ASSERT_NE(title, nullptr);
    // Nothing to tap until the update is through: the prompt is empty and taps do nothing.
    EXPECT_EQ(title->getTapPrompt()->getString(), "");
    ASSERT_NE(title->getDataUpdate(), nullptr);
    EXPECT_NE(title->getDataUpdate()->getLoading(), nullptr);
    ASSERT_TRUE(updateDone(title)) << serverLog();
    // Language 0 is Japanese; the other value seen here, 1, gives the English text.
    EXPECT_EQ(title->getTapPrompt()->getString(),
              bridge->getLanguage() == 0 ? "タップして入る" : "Tap to Enter");
    EXPECT_FALSE(bridge->getArtistList().empty());
    EXPECT_FALSE(bridge->getMusicList().empty());
    EXPECT_FALSE(bridge->getPackList().empty());
    // The session code is there before the player has a number: registration comes later.
    EXPECT_EQ(bridge->getSessionCode().size(), 16u);
    EXPECT_TRUE(std::filesystem::is_directory(writable() + "save"));

    tapAt(320, 500);
    tapAt(320, 500);  // a second tap during the 0.8 s wait does nothing
    // Up to 3 s, which covers the 0.8 s wait. The condition holds as soon as the transition has
    // begun, since screen() looks inside it, so the fade may still be running at this point.
    ASSERT_TRUE(stepUntil([&] { return screen<Login>() != nullptr; }, 3 * 60));
    Login* login = screen<Login>();
    ASSERT_NE(login->getOkButton(), nullptr);
    step(80);  // the fade is over
    // Typed text goes to the director and not to a particular box, so the box is tapped first;
    // Return ends the input before OK is pressed.
    tap(login->getEditBox());
    director.handleTextInput("Hina");
    director.handleKey(engine::Key::Return);
    tap(login->getOkButton());
    ASSERT_TRUE(stepUntil([&] { return screen<MusicSelect>() != nullptr; }, 6 * 60)) << serverLog();
    // Kept to compare with the number the second start reads back.
    const uint64_t number = bridge->getPlayerNumber();
    EXPECT_NE(number, 0u);
    EXPECT_EQ(requestsTo("setEntry.php"), 1);

    // The pass lives in the owner-only credential file, never in the preferences file.
    const std::string pass = bridge->getPass();
    EXPECT_EQ(servertest::readFile(writable() + "UserDefault.plist").find(pass), std::string::npos);
    EXPECT_NE(servertest::readFile(engine::CredentialStore::instance().filePath()).find(pass),
              std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(engine::CredentialStore::instance().filePath().c_str(), &st), 0);
    // The mask drops the file type bits; 0600 is reading and writing for the owner and nothing for
    // anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The next start: the stored identity, a tap, and the login panel on the title takes the
    // player in without a name to type.
    const std::string firstCode = bridge->getSessionCode();
    TitleScene* again = startTitle(server.url());
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(updateDone(again)) << serverLog();
    EXPECT_EQ(bridge->getPlayerNumber(), number);
    // The number is kept across starts, but the session code is a new one.
    EXPECT_NE(bridge->getSessionCode(), firstCode);
    tapAt(320, 500);
    ASSERT_TRUE(stepUntil([&] { return screen<MusicSelect>() != nullptr; }, 5 * 60)) << serverLog();
    // Still one: the second start did not register the player again.
    EXPECT_EQ(requestsTo("setEntry.php"), 1);
    EXPECT_EQ(requestsTo("login.php"), 2);
}

// The address is read while the server runs and handed to the title after it has stopped, so the
// first request finds nobody listening. The title keeps that address, and the retry can get
// through only if the restarted server listens there again.
TEST_F(TitleTest, WithTheServerStoppedTheRetryDialogShowsAndRetryWorksOnceItIsBack) {
    ASSERT_TRUE(startServer()) << serverLog();
    const std::string url = server.url();
    stopServer();
    TitleScene* title = startTitle(url);
    ASSERT_NE(title, nullptr);
    DataUpdate* update = title->getDataUpdate();
    ASSERT_NE(update, nullptr);
    // The update layer is the same object from the failure through the retry, so the pointer taken
    // above stays good until the update is done.
    ASSERT_TRUE(stepUntil([&] { return update->getDialogKind() == DataUpdate::kRetryDialog; }, 10));
    EXPECT_EQ(update->getLoading(), nullptr);
    const bool japanese = bridge->getLanguage() == 0;
    EXPECT_EQ(update->getMessageText(),
              japanese ? "通信エラーが発生しました。\n通信環境をご確認の上、\nもう一度お試しください。"
                       : "A communication error has occurred.\nPlease check your "
                         "connection\nand try again.");
    EXPECT_EQ(update->getButtonText(), japanese ? "リトライ" : "Retry");
    // Nothing is retried by itself.
    step(120);
    EXPECT_EQ(update->getDialogKind(), DataUpdate::kRetryDialog);
    tapAt(320, 500);  // the title underneath does not take the tap
    EXPECT_FALSE(title->isTapped());

    ASSERT_TRUE(startServer()) << serverLog();
    tap(update->getDialogButton());
    ASSERT_TRUE(updateDone(title)) << serverLog();
    EXPECT_FALSE(bridge->getMusicList().empty());
}

// With no server at the address, the dialog says that the server cannot be reached, under the
// message; the board is drawn whole on the shade, so nothing of the title shows through it, and
// the message sits below the board's heading rule and above the button.
TEST_F(TitleTest, TheRetryDialogIsOpaqueAndSaysThatTheServerCannotBeReached) {
    ASSERT_TRUE(startServer()) << serverLog();
    const std::string url = server.url();
    stopServer();
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        engine::UserDefault::instance().setIntegerForKey("language", language);
        TitleScene* title = startTitle(url);
        ASSERT_NE(title, nullptr);
        DataUpdate* update = title->getDataUpdate();
        ASSERT_NE(update, nullptr);
        ASSERT_TRUE(stepUntil([&] { return update->getDialogKind() == DataUpdate::kRetryDialog; }, 10));
        step(60);
        ASSERT_NE(update->getReasonLabel(), nullptr);
        EXPECT_EQ(update->getReasonLabel()->getString(),
                  language == 0 ? "サーバーに接続できません" : "The server cannot be reached.");
        ASSERT_NE(update->getBoard(), nullptr);
        ASSERT_NE(update->getMessageLabel(), nullptr);

        const engine::Rect board = testsupport::worldBox(update->getBoard());
        const float boardTop = board.origin.y + board.size.height;
        constexpr float kRuleBelowTop = 88;  // the rule's lower edge in the board picture
        const engine::Rect message = testsupport::worldBox(update->getMessageLabel());
        const engine::Rect reason = testsupport::worldBox(update->getReasonLabel());
        const engine::Rect button = testsupport::worldBox(update->getDialogButton());
        EXPECT_LT(message.origin.y + message.size.height, boardTop - kRuleBelowTop);
        EXPECT_GT(message.origin.y, reason.origin.y + reason.size.height);
        EXPECT_GT(reason.origin.y, button.origin.y + button.size.height);

        const sdl::Image shot = capture();
        testsupport::keepPicture(shot, "title-retry-dialog-" + std::to_string(language));
        // The board's plain inside, left and right of the texts, as the picture file holds it.
        const sdl::Image picture = sdl::Image::load(assets() + "res/popup_common01.png");
        ASSERT_GT(picture.width, 0);
        int probes = 0;
        for (float y = board.origin.y + 40; y < boardTop - 100; y += 23) {
            for (const float x : {board.origin.x + 30, board.origin.x + board.size.width - 30}) {
                const engine::Color4B want =
                    picture.pixel(static_cast<int>(x - board.origin.x), static_cast<int>(boardTop - y));
                EXPECT_TRUE(testsupport::close(testsupport::colourAt(shot, {x, y}), want, 3))
                    << "board at (" << x << ", " << y << ")";
                ++probes;
            }
        }
        EXPECT_GT(probes, 20);
    }
}

// Escape on the title asks whether to quit, in the player's language: Escape again (Cancel)
// closes the question and the title stays; Enter (Quit) ends the game.
TEST_F(TitleTest, EscapeOnTheTitleAsksWhetherToQuit) {
    ASSERT_TRUE(startServer()) << serverLog();
    const auto key = [this](const char* name) {
        director.handleKeyEvent(name, true, false);
        director.handleKeyEvent(name, false, false);
    };
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        engine::UserDefault::instance().setIntegerForKey("language", language);
        TitleScene* title = startTitle(server.url());
        ASSERT_NE(title, nullptr);
        ASSERT_TRUE(updateDone(title)) << serverLog();
        key("Escape");
        step(30);
        QuitConfirm* ask = testsupport::findFirst<QuitConfirm>(title);
        ASSERT_NE(ask, nullptr);
        ASSERT_NE(ask->getQuestion(), nullptr);
        EXPECT_EQ(ask->getQuestion()->getString(),
                  language == 0 ? "ゲームを終了しますか？" : "Quit the game?");
        EXPECT_EQ(PanelParts::captionOf(ask->getQuitButton())->getString(), language == 0 ? "終了" : "Quit");
        EXPECT_EQ(PanelParts::captionOf(ask->getCancelButton())->getString(),
                  language == 0 ? "キャンセル" : "Cancel");
        testsupport::keepPicture(capture(), "title-quit-" + std::to_string(language));
        tapAt(320, 900);  // the question takes every touch: the title is not entered
        EXPECT_FALSE(title->isTapped());
        key("Escape");
        step(30);
        EXPECT_EQ(testsupport::findFirst<QuitConfirm>(title), nullptr);
        EXPECT_FALSE(AppDelegate::quitRequested());
    }
    key("Escape");
    step(30);
    key("Return");
    step(2);
    EXPECT_TRUE(AppDelegate::quitRequested());
}

// A server whose catalogue replies the test chooses; it records what it was asked.
class CatalogueServerTest : public TitleTest {
  protected:
    // The catalogue server is a member and already runs when SetUp() begins, so this checks that
    // it came up before a test gives its address to a title.
    void SetUp() override {
        TitleTest::SetUp();
        ASSERT_TRUE(catalogue.ok());
    }
    // Takes effect from the next request to that endpoint; the other endpoints keep their replies.
    // The lock is needed because the handler reads the table on the server's thread.
    void answer(const std::string& endpoint, int status, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex);
        replies[endpoint] = {status, body};
    }
    // Presses a button (its callback sends a request) and replaces the screen with an empty one
    // in the same frame, before the reply can come.
    void pressAndSwapScreen(engine::Node* button) {
        ASSERT_NE(button, nullptr);
        const engine::Size size = button->getContentSize();
        // Touches are given in window coordinates, so the middle of the button is converted from
        // its own space.
        const engine::Vec2 at = button->convertToWorldSpace({size.width / 2, size.height / 2});
        director.handleTouch(engine::TouchPhase::Began, 7, at.x, at.y);
        step();
        // Lifting the finger fires the button's callback, which sends the request. The same touch
        // number, 7, joins it to the press above. No frame is stepped after replaceScene(), so the
        // caller decides when the old screen goes.
        director.handleTouch(engine::TouchPhase::Ended, 7, at.x, at.y);
        director.replaceScene(engine::Scene::create());
    }
    std::vector<std::string> asked() const {
        std::vector<std::string> paths;
        for (const auto& seen : catalogue.seen()) {
            paths.push_back(seen.path.substr(5));  // after "/php/"
        }
        return paths;
    }

    std::mutex mutex;
    // A catalogue that is accepted as it stands; tests spoil one endpoint at a time. The version
    // list has two entries, the older with a store address and the last without, to show which one
    // is used. v1 is 3.9 to show what becomes of a fraction.
    std::map<std::string, std::pair<int, std::string>> replies = {
        {"getArtist.php",
         {200, R"([{"id":1,"artist":"A","artist_e":"A","link":"https://a.example/","release":1}])"}},
        {"getMusic.php", {200, R"([{"id":1,"grp":1,"art":1,"pack":1,"title":"T","bpm":"120","v1":3.9}])"}},
        {"getPack.php", {200, R"([{"id":1,"grp":1,"pack":1,"detail":"d","detail_e":"d"}])"}},
        {"getVersion.php",
         {200, R"([{"iOS":9,"android":3,"i_url":"","a_url":"https://old.example/"},)"
               R"({"iOS":9,"android":4,"i_url":"","a_url":""}])"}},
    };
    // Declared after mutex and replies and so destroyed before them, because the handler uses
    // both.
    LoopbackServer catalogue{[this](httplib::Server& s) {
        s.Post(R"(/php/(.*))", [this](const httplib::Request& q, httplib::Response& r) {
            std::lock_guard<std::mutex> lock(mutex);
            // The part of the path after "/php/" picks the reply. An endpoint not in the table,
            // such as setEntry.php, gets an entry with status 0 and an empty body.
            const auto& [status, body] = replies[q.matches[1].str()];
            r.status = status;
            r.set_content(body, "text/plain");
        });
    }};
};

TEST_F(CatalogueServerTest, FourRequestsInTurnEachCarryingTheIdentityBlockAndTheLastVersionCounts) {
    TitleScene* title = startTitle(catalogue.url());
    ASSERT_TRUE(updateDone(title));
    EXPECT_EQ(asked(),
              (std::vector<std::string>{"getArtist.php", "getMusic.php", "getPack.php", "getVersion.php"}));
    for (const auto& seen : catalogue.seen()) {
        // The player is "0" because nobody has registered in this data directory.
        EXPECT_EQ(seen.body, R"({"code":")" + bridge->getSessionCode() + R"(","player":"0"})");
    }
    // The last entry, version 4, has an empty address; the one of the entry before it, version 3,
    // is not kept.
    EXPECT_EQ(bridge->getStoreUrl(), "");
    ASSERT_EQ(bridge->getMusicList().size(), 1u);
    // The 3.9 in the reply is stored as the integer 3.
    EXPECT_EQ(bridge->getMusicList()[0].asMap().at("v1"), engine::Variant(3));
}

TEST_F(CatalogueServerTest, EveryReplyThatIsNotGoodShowsTheRetryDialogAndRetryStartsAgainFromTheArtists) {
    struct Case {
        const char* why;
        std::string endpoint;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"the packs refused", "getPack.php", 503, "[]"},
        {"an empty version list", "getVersion.php", 200, "[]"},
        {"a bare null", "getMusic.php", 200, "null"},
        {"four bytes that parse", "getArtist.php", 200, "[  ]"},
        {"not JSON", "getVersion.php", 200, "Service Unavailable"},
        {"an object for a list", "getPack.php", 200, R"({"id":1})"},
        {"a version without a number", "getVersion.php", 200, R"([{"android":"5","a_url":""}])"},
        {"a list of numbers", "getArtist.php", 200, "[1,2,3]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto good = replies[c.endpoint];
        answer(c.endpoint, c.status, c.body);
        TitleScene* title = startTitle(catalogue.url());
        DataUpdate* update = title->getDataUpdate();
        ASSERT_NE(update, nullptr);
        ASSERT_TRUE(stepUntil([&] { return update->getDialogKind() == DataUpdate::kRetryDialog; }, 10));
        EXPECT_EQ(title->getTapPrompt()->getString(), "");
        // The server was reached; what it sent is what failed.
        ASSERT_NE(update->getReasonLabel(), nullptr);
        EXPECT_EQ(update->getReasonLabel()->getString(), bridge->getLanguage() == 0
                                                             ? "サーバーの応答を使えません"
                                                             : "The server's reply could not be used.");
        answer(c.endpoint, good.first, good.second);
        const size_t before = catalogue.seen().size();
        tap(update->getDialogButton());
        ASSERT_TRUE(updateDone(title));
        const std::vector<std::string> paths = asked();
        ASSERT_EQ(paths.size(), before + 4);
        EXPECT_EQ(paths[before], "getArtist.php");
    }
}

// One bad record costs only itself: a number beyond its range in a member no screen reads is left
// out, an element without what the screens need is left out and said, the rest of the list stands.
TEST_F(CatalogueServerTest, ARecordThatCannotStandIsLeftOutAndSaidAndTheRestOfTheCatalogueComesIn) {
    answer("getArtist.php", 200,
           R"([{"id":1,"artist":"A","artist_e":"A","link":"https://a.example/"},{},)"
           R"({"id":2,"artist":"B","release":1e300},{"id":1e30,"artist":"C"}])");
    answer("getMusic.php", 200,
           R"([{"id":1,"grp":1,"art":1,"pack":1,"title":"T","bpm":"120","music":1e30,"preview":-1e12,)"
           R"("end":4294967296}])");
    testing::internal::CaptureStderr();
    TitleScene* title = startTitle(catalogue.url());
    const bool done = updateDone(title);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(done) << err;
    ASSERT_EQ(bridge->getArtistList().size(), 2u);
    EXPECT_EQ(bridge->getArtistList()[1].asMap().at("artist"), engine::Variant("B"));
    EXPECT_EQ(bridge->getArtistList()[1].asMap().count("release"), 1u);  // 1e300 is a double
    ASSERT_EQ(bridge->getMusicList().size(), 1u);
    const engine::VariantMap& song = bridge->getMusicList()[0].asMap();
    EXPECT_EQ(song.at("id"), engine::Variant(1));
    for (const char* unread : {"music", "preview", "end"}) {
        EXPECT_EQ(song.count(unread), 0u) << unread;
    }
    EXPECT_EQ(
        err,
        "velnari: getArtist.php: element 2 is left out: it has no \"id\" (a number)\n"
        "velnari: getArtist.php: element 4 is left out: \"id\" 1e+30 is outside the range of an integer\n");
}

// Enter is the dialog's one button; Escape has nothing to press there. While the catalogue
// loads again, the loading indicator takes the keys.
TEST_F(CatalogueServerTest, EnterPressesRetryAndUpdate) {
    // One press of a key and its release.
    const auto key = [this](const char* name) {
        director.handleKeyEvent(name, true, false);
        director.handleKeyEvent(name, false, false);
    };
    const auto good = replies["getPack.php"];
    answer("getPack.php", 503, "");
    TitleScene* title = startTitle(catalogue.url());
    DataUpdate* update = title->getDataUpdate();
    ASSERT_NE(update, nullptr);
    ASSERT_TRUE(stepUntil([&] { return update->getDialogKind() == DataUpdate::kRetryDialog; }, 10));
    const size_t before = catalogue.seen().size();
    key("Escape");
    step(2);
    EXPECT_EQ(update->getDialogKind(), DataUpdate::kRetryDialog);
    EXPECT_EQ(catalogue.seen().size(), before);
    answer("getPack.php", good.first, good.second);
    key("Return");
    // The second Return arrives while the catalogue loads again. Were it to reach the dialog,
    // there would be more than four new requests; were it to reach the title, isTapped() would be
    // true below.
    key("Return");
    ASSERT_TRUE(updateDone(title));
    const std::vector<std::string> paths = asked();
    ASSERT_EQ(paths.size(), before + 4);
    EXPECT_EQ(paths[before], "getArtist.php");
    EXPECT_FALSE(title->isTapped());

    // 5 is above the app's version 4, so the update dialog comes up in place of the prompt.
    answer("getVersion.php", 200, R"([{"iOS":4,"android":5,"i_url":"","a_url":"https://store.example/v"}])");
    title = startTitle(catalogue.url());
    update = title->getDataUpdate();
    ASSERT_TRUE(stepUntil([&] { return update->getDialogKind() == DataUpdate::kUpdateDialog; }, 10));
    key("Keypad Enter");
    step(2);
    EXPECT_EQ(opened, std::vector<std::string>{"https://store.example/v"});
}

// Each list is handed over when its own reply is accepted, not when all four are in. The songs and
// packs are empty here because the start reset them and nothing has filled them since.
TEST_F(CatalogueServerTest, AFailureAfterTheArtistsKeepsTheNewArtistsAndTheOldSongs) {
    answer("getMusic.php", 503, "");
    TitleScene* title = startTitle(catalogue.url());
    ASSERT_TRUE(
        stepUntil([&] { return title->getDataUpdate()->getDialogKind() == DataUpdate::kRetryDialog; }, 10));
    EXPECT_EQ(bridge->getArtistList().size(), 1u);
    EXPECT_TRUE(bridge->getMusicList().empty());
    EXPECT_TRUE(bridge->getPackList().empty());
}

// The button opens the address only if it is a web one, but the address is stored as it came in
// all four cases, and the version is asked again whether or not anything was opened.
TEST_F(CatalogueServerTest, ANewerVersionAsksForTheUpdateAndOpensOnlyAWebStoreAddress) {
    struct Case {
        std::string storeUrl;
        bool opens;
    };
    for (const Case& c : {Case{"https://store.example/velnari", true}, Case{"", false},
                          Case{"javascript:alert(1)", false}, Case{"file:///etc/passwd", false}}) {
        SCOPED_TRACE(c.storeUrl);
        // Emptied so that an address opened in the case before cannot count for this one.
        opened.clear();
        answer("getVersion.php", 200,
               R"([{"iOS":4,"android":5,"i_url":"","a_url":")" + c.storeUrl + R"("}])");
        TitleScene* title = startTitle(catalogue.url());
        DataUpdate* update = title->getDataUpdate();
        ASSERT_TRUE(stepUntil([&] { return update->getDialogKind() == DataUpdate::kUpdateDialog; }, 10));
        const bool japanese = bridge->getLanguage() == 0;
        EXPECT_EQ(update->getButtonText(), japanese ? "アップデート" : "Update");
        EXPECT_EQ(bridge->getStoreUrl(), c.storeUrl);
        const size_t before = catalogue.seen().size();
        tap(update->getDialogButton());
        step(2);
        EXPECT_EQ(opened, c.opens ? std::vector<std::string>{c.storeUrl} : std::vector<std::string>{});
        // Only the version is asked again, and it still says 5: the dialog comes back.
        ASSERT_TRUE(stepUntil([&] { return update->getDialogKind() == DataUpdate::kUpdateDialog; }, 10));
        const std::vector<std::string> paths = asked();
        // One more request and not four: the lists already received are not fetched again.
        ASSERT_EQ(paths.size(), before + 1);
        EXPECT_EQ(paths.back(), "getVersion.php");
        EXPECT_EQ(title->getTapPrompt()->getString(), "");
    }
    // Version 4 on the server is this app's own: the player gets in.
    answer("getVersion.php", 200, R"([{"iOS":4,"android":4,"i_url":"","a_url":""}])");
    EXPECT_TRUE(updateDone(startTitle(catalogue.url())));
}

TEST_F(CatalogueServerTest, RepliesForScreensThatWereReplacedMeanwhileTouchNothing) {
    // Retry is pressed on the title's dialog, and before the reply comes another screen takes the
    // title's place: the title and its update layer are destroyed at the next frame, and the
    // reply is dropped (a call into them would be a use after free under AddressSanitizer).
    const auto good = replies["getArtist.php"];
    answer("getArtist.php", 503, "");
    TitleScene* title = startTitle(catalogue.url());
    DataUpdate* update = title->getDataUpdate();
    ASSERT_TRUE(stepUntil([&] { return update->getDialogKind() == DataUpdate::kRetryDialog; }, 10));
    // The reply now on its way is a good one. If it were not dropped, it would fill the artist
    // list, so the list being empty below shows that nobody took it.
    answer("getArtist.php", good.first, good.second);
    pressAndSwapScreen(update->getDialogButton());
    step(5);
    EXPECT_EQ(screen<TitleScene>(), nullptr);
    EXPECT_TRUE(bridge->getArtistList().empty());
    // The second entry shows that the retry's request did go out; no songs request follows, as no
    // one carried the update on.
    EXPECT_EQ(asked(), (std::vector<std::string>{"getArtist.php", "getArtist.php"}));

    // The same for a registration whose Login screen goes while its request is out.
    director.replaceScene(Login::scene());
    step();
    ASSERT_NE(screen<Login>(), nullptr);
    pressAndSwapScreen(screen<Login>()->getOkButton());
    // Three seconds, more than enough frames for a late reply to be delivered if anything still
    // waited for it.
    step(3 * 60);
    // No registration was taken over, although the last request shows that one was sent.
    EXPECT_EQ(bridge->getPlayerNumber(), 0u);
    EXPECT_EQ(asked().back(), "setEntry.php");
}

// The first start has an empty preferences file and takes the device's language. The second finds
// values written in between, which the reset at the start leaves alone since it does not touch the
// file.
TEST_F(TitleTest, TheLanguageIsTheStoredOneElseTheDevicesAndTheInquiryIdIsMadeOnce) {
    ASSERT_TRUE(startServer()) << serverLog();
    startTitle(server.url());
    const int deviceDefault = engine::Application::currentLanguage() == engine::Language::Japanese ? 0 : 1;
    EXPECT_EQ(bridge->getLanguage(), deviceDefault);
    const std::string inquiry = bridge->getInquiryId();
    EXPECT_EQ(inquiry.size(), 16u);
    EXPECT_EQ(engine::UserDefault::instance().getStringForKey("inquiry"), inquiry);
    // 1 - deviceDefault is the other of the two languages, 0 or 1, so the second start can pass
    // only by reading the stored value.
    engine::UserDefault::instance().setIntegerForKey("language", 1 - deviceDefault);
    engine::UserDefault::instance().setIntegerForKey("touchSound", 1);
    startTitle(server.url());
    EXPECT_EQ(bridge->getLanguage(), 1 - deviceDefault);
    EXPECT_EQ(bridge->getInquiryId(), inquiry);
    EXPECT_EQ(bridge->getTouchSound(), 0);  // off at every start
    // The test stores neither of these, so 10 and 100 are what a start gives without a saved
    // value.
    EXPECT_EQ(bridge->getSoundVolume(), 10);
    EXPECT_EQ(bridge->getTouchSoundNo(), 100);
}

// The first inquiry id made stays for good, so an empty one (the secure random source failed at
// that start) must never be the one kept: the next start makes it.
TEST_F(TitleTest, AnInquiryIdIsNeverKeptEmptyAndTheNextStartMakesIt) {
    engine::UserDefault settings(engine::FileUtils::instance().writablePath() + "inquiry-test.plist");
    testing::internal::CaptureStderr();
    EXPECT_EQ(TitleScene::keptInquiryId(settings, ""), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("the inquiry id is made at the next start"),
              std::string::npos);
    EXPECT_FALSE(settings.hasKey("inquiry"));
    EXPECT_EQ(TitleScene::keptInquiryId(settings, "abcdefghijklmnop"), "abcdefghijklmnop");
    EXPECT_EQ(TitleScene::keptInquiryId(settings, "qrstuvwxyzABCDEF"), "abcdefghijklmnop");
    // One stored empty by an older version is made again as well.
    settings.setStringForKey("inquiry", "");
    EXPECT_EQ(TitleScene::keptInquiryId(settings, "qrstuvwxyzABCDEF"), "qrstuvwxyzABCDEF");
    EXPECT_EQ(settings.getStringForKey("inquiry"), "qrstuvwxyzABCDEF");
}

}  // namespace
