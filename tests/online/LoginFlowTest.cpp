// Registration and login: against the real velnari-server, and against loopback servers that
// answer what the real one never would (overload, broken numbers), timed on the frame clock.
#include "online/LoginFlow.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "LoopbackServer.h"
#include "OnlineFixture.h"
#include "engine/Application.h"
#include "engine/CredentialStore.h"
#include "engine/UserDefault.h"
#include "online/PlayerIdentity.h"
#include "shared/BridgeData.h"
#include "shared/Vornix.h"

namespace {

using onlinetest::OnlineTest;

// Each flow made by newFlow() adds to the same two counters, so a test that logs in twice expects
// loggedIn to reach 2.
class LoginFlowTest : public OnlineTest {
  protected:
    // The caller must keep the returned pointer for as long as the flow is to run: dropping it
    // deletes the flow, which the test of late replies does on purpose. The callbacks capture this
    // fixture, so a flow must not outlive the test.
    engine::RefPtr<LoginFlow> newFlow() {
        engine::RefPtr<LoginFlow> flow(LoginFlow::create());
        flow->setOnLoggedIn([this] { ++loggedIn; });
        flow->setOnLoginRefused([this] { ++refused; });
        return flow;
    }
    // The one shared object of the process. OnlineTest::SetUp() empties its identity before each
    // test, so nothing set here by one test reaches the next.
    BridgeData* bridge = BridgeData::sharedData();
    int loggedIn = 0;
    int refused = 0;
};

std::string readAll(const std::string& path) {
    return servertest::readFile(path);
}

// Goes through a whole first start and then a second one. The limits given to stepUntil are
// frames, not seconds: 30 is half a second of frame time.
TEST_F(LoginFlowTest, ANewPlayerIsRegisteredNumberedStoredAndLoggedInAndTheNextStartOnlyLogsIn) {
    ASSERT_TRUE(startServer()) << serverLog();
    bridge->setUserName("Aki");
    engine::RefPtr<LoginFlow> flow = newFlow();
    flow->start();
    ASSERT_TRUE(stepUntil([&] { return flow->getState() == LoginFlow::State::LoggedIn; }, 30)) << serverLog();
    EXPECT_EQ(loggedIn, 1);
    const uint64_t number = bridge->getPlayerNumber();
    EXPECT_NE(number, 0u);
    ASSERT_EQ(bridge->getPass().size(), 40u);
    // npos means that no character falls outside the alphabet.
    EXPECT_EQ(bridge->getPass().find_first_not_of(Vornix::kRandomAlphabet), std::string::npos);
    // Fourteen characters is the length of a time written as year, month, day, hour, minute and
    // second, as in 20260105070809.
    EXPECT_EQ(bridge->getEntry().size(), 14u);

    // The pass is in the owner-only credential file, not among the preferences.
    engine::UserDefault& settings = engine::UserDefault::instance();
    EXPECT_EQ(PlayerIdentity::readPlayerNumber(settings), number);
    EXPECT_EQ(settings.getStringForKey("name"), "Aki");
    EXPECT_EQ(settings.getStringForKey("entry"), bridge->getEntry());
    EXPECT_FALSE(settings.hasKey("pass"));
    const std::string plist = readAll(writable() + "UserDefault.plist");
    EXPECT_NE(plist.find("Aki"), std::string::npos);
    // The search runs over the text of the file itself, so a pass kept there under some other key
    // would be found too.
    EXPECT_EQ(plist.find(bridge->getPass()), std::string::npos);
    const std::string credentials = engine::CredentialStore::instance().filePath();
    EXPECT_NE(readAll(credentials).find(bridge->getPass()), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(credentials.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries. What is left must be read and
    // write for the owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The next start: what is stored logs the same player in, with no registration.
    const std::string pass = bridge->getPass();
    // Stands in for a new process. load() brings back the identity from the two stores, while the
    // server address and the session code are set again by hand, before the second flow starts.
    bridge->resetForTesting();
    bridge->setServerUrl(server.url());
    bridge->setSessionCode(Vornix::createRandomString(16));
    PlayerIdentity::load(*bridge, settings, engine::CredentialStore::instance());
    EXPECT_EQ(bridge->getPlayerNumber(), number);
    EXPECT_EQ(bridge->getPass(), pass);
    engine::RefPtr<LoginFlow> again = newFlow();
    again->start();
    // Checked before a frame has run: with a stored number, start() goes straight to the login and
    // does not pass through a registration.
    EXPECT_EQ(again->getState(), LoginFlow::State::LoggingIn);
    ASSERT_TRUE(stepUntil([&] { return again->getState() == LoginFlow::State::LoggedIn; }, 10))
        << serverLog();
    EXPECT_EQ(loggedIn, 2);
}

// The server starts on a new data folder and this test registers nobody, so player 5 with a random
// pass cannot match a record.
TEST_F(LoginFlowTest, ALoginWithAnotherPassIsRefusedAndNothingElseHappens) {
    ASSERT_TRUE(startServer()) << serverLog();
    bridge->setPlayerNumber(5);
    bridge->setUserName("Mio");
    bridge->setPass(Vornix::createRandomString(40));
    bridge->setEntry("20260101120000");
    engine::RefPtr<LoginFlow> flow = newFlow();
    flow->start();
    step(5);
    // One report after five frames: a refusal ends in Stuck and is not repeated as a failed
    // registration would be.
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(loggedIn, 0);
    EXPECT_EQ(flow->getState(), LoginFlow::State::Stuck);
    // The refusal leaves the number in place, so the player's identity is not lost by it.
    EXPECT_EQ(bridge->getPlayerNumber(), 5u);
}

// A server that refuses the first registrations and the first number fetch with 503, then
// numbers the player 77; it records the frame on which each request reached it.
class BusyServerTest : public LoginFlowTest {
  protected:
    // The base SetUp() resets the shared data, so the address of the busy server has to be set
    // after it.
    void SetUp() override {
        LoginFlowTest::SetUp();
        ASSERT_TRUE(busy.ok());
        bridge->setServerUrl(busy.url());
    }
    // The handlers run on the server's threads, not on the test's, and reach the counters below
    // through the captured fixture. No request comes in before a test starts a flow.
    LoopbackServer busy{[this](httplib::Server& s) {
        s.Post("/php/setEntry.php", [this](const httplib::Request&, httplib::Response& r) {
            // The count goes up before the comparison: requests 1, 2 and 3 get 503 and the fourth
            // gets 200. A test that sets entries to 3 beforehand has its first registration
            // accepted.
            r.status = ++entries <= 3 ? 503 : 200;
            r.set_content("{}", "text/plain");
        });
        s.Post("/php/getEntry.php", [this](const httplib::Request&, httplib::Response& r) {
            // The first fetch is answered with 429 and the second with 200. Both carry the same
            // numberReply, so a flow that looked at the body without the status would take the
            // number one request too early.
            const bool busyNow = ++numbers <= 1;
            r.status = busyNow ? 429 : 200;
            r.set_content(numberReply, "text/plain");
        });
        s.Post("/php/login.php", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(R"({"id":77})", "text/plain");
        });
    }};
    // Atomic because the server's threads count while the test's thread sets the starting values.
    std::atomic<int> entries{0};
    std::atomic<int> numbers{0};
    // A fraction on purpose: the flow must cut it down to 77, not round it up to 78.
    std::string numberReply = R"({"id":77.9})";
};

TEST_F(BusyServerTest, FailedRegistrationsAndNumberFetchesAreSentAgainAfterLongerAndLongerWaits) {
    bridge->setUserName("Rin");
    engine::RefPtr<LoginFlow> flow = newFlow();
    flow->start();
    // The frame (in seconds of frame time) at which each request first reached the server.
    std::vector<double> arrivals;
    // The number of recorded requests that already have an arrival time. After each frame the loop
    // adds a time for those beyond it.
    size_t seen = 0;
    // The waits add up to 1 + 2 + 4 + 1 = 8 seconds, so 12 seconds of frames leave room, and a
    // flow that hangs still ends the loop.
    for (int frame = 0; frame < 12 * 60 && flow->getState() != LoginFlow::State::LoggedIn; ++frame) {
        step();
        for (; seen < busy.seen().size(); ++seen) {
            arrivals.push_back(director.getTotalTime());
        }
    }
    ASSERT_EQ(flow->getState(), LoginFlow::State::LoggedIn);
    const std::vector<LoopbackServer::Seen> requests = busy.seen();
    // The requests lie in the order they came: 0 to 3 are registrations, 4 and 5 number fetches, 6
    // the login. The checks below rely on these positions.
    ASSERT_EQ(requests.size(), 7u);  // 4 registrations, 2 number fetches, 1 login
    ASSERT_EQ(arrivals.size(), 7u);
    // A reply is handled in the frame it reaches the server (the frame after its request). A
    // retry is sent in the frame its wait runs out, counted from there: 1 s, 2 s, 4 s, then the
    // number fetch starts again from 1 s. A request after a good reply goes at once and arrives
    // one frame later. Frame times are sums of 1/60 in floats: a frame either way is allowed.
    const double waits[] = {1, 2, 4, 1.0 / 60, 1, 1.0 / 60};
    // Seven arrivals make six gaps, one for each entry of waits.
    for (size_t i = 0; i + 1 < arrivals.size(); ++i) {
        SCOPED_TRACE(i);
        // One frame is 1/60 s. The extra hundredth of a frame keeps rounding in the summed times
        // from failing a gap that is exactly one frame off.
        EXPECT_NEAR(arrivals[i + 1] - arrivals[i], waits[i], 1.01 / 60);
    }
    // Every registration carries the same name, pass and entry; so does every number fetch.
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(requests[i].body, requests[0].body);
    }
    EXPECT_EQ(requests[5].body, requests[4].body);
    EXPECT_EQ(requests[0].path, "/php/setEntry.php");
    EXPECT_EQ(requests[4].path, "/php/getEntry.php");
    EXPECT_EQ(requests[6].path, "/php/login.php");
    // 77.9 is player 77; the login reply names 77 too.
    EXPECT_EQ(bridge->getPlayerNumber(), 77u);
    EXPECT_EQ(loggedIn, 1);
}

// Compares whole strings, so a change in the order of keys, in the escaping or in a value's type
// fails here even if the JSON means the same.
TEST_F(BusyServerTest, TheBodiesOfRegistrationNumberFetchAndLoginAreExactlyTheseBytes) {
    // With the counters already at their limits, the next registration is number 4 and the next
    // fetch number 2, and both get 200. Three requests are then enough.
    entries = 3;  // no more refusals
    numbers = 1;
    bridge->setUserName("A \"q\" \xe5\x90\x8d");
    bridge->setPass("PASSpass0123456789PASSpass0123456789abcd");
    bridge->setEntry("20261224213005");
    bridge->setSessionCode("CODEcode01234567");
    engine::RefPtr<LoginFlow> flow = newFlow();
    // Called directly in place of start(). The pass and entry set above must be the ones sent,
    // which is what makes the bodies predictable.
    flow->userEntry();
    ASSERT_TRUE(stepUntil([&] { return flow->getState() == LoginFlow::State::LoggedIn; }, 10));
    const auto requests = busy.seen();
    ASSERT_EQ(requests.size(), 3u);
    // The language number is sent as a string of digits, and it depends on the machine, so the
    // expected body is built from the same source as the real one.
    const std::string lang = std::to_string(static_cast<int>(engine::Application::currentLanguage()));
    const std::string lcode = engine::Application::currentLanguageCode();
    struct Case {
        std::string path;
        std::string body;
    };
    // The keys stand in alphabetical order and the values are all strings. The number fetch
    // carries just the entry and the pass, since the player has no number yet to be known by.
    const Case expected[] = {
        {"/php/setEntry.php", "{\"entry\":\"20261224213005\",\"lang\":\"" + lang + "\",\"lcode\":\"" + lcode +
                                  "\",\"name\":\"A \\\"q\\\" \xe5\x90\x8d\",\"os\":\"other\",\"pass\":"
                                  "\"PASSpass0123456789PASSpass0123456789abcd\"}"},
        {"/php/getEntry.php",
         R"({"entry":"20261224213005","pass":"PASSpass0123456789PASSpass0123456789abcd"})"},
        {"/php/login.php",
         "{\"code\":\"CODEcode01234567\",\"entry\":\"20261224213005\",\"name\":\"A "
         "\\\"q\\\" \xe5\x90\x8d\",\"pass\":\"PASSpass0123456789PASSpass0123456789abcd\","
         "\"version\":\"" +
             engine::Application::version() + "\"}"},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(requests[i].path, expected[i].path);
        EXPECT_EQ(requests[i].body, expected[i].body);
        // The bodies are JSON, but the requests must go out with no Content-Type header at all.
        EXPECT_FALSE(requests[i].hasHeader("Content-Type"));
    }
}

// Here the server answers 200 throughout, so the body alone decides. A bad number must leave the
// flow Stuck with nothing written to either store.
TEST_F(BusyServerTest, ANumberThatIsNotAPositiveWholeNumberWithin64BitsStoresNothing) {
    // 0 and -5 are not positive, and 0.5 cut to a whole number is 0. 18446744073709551616 is 2^64,
    // one more than 64 bits can hold, and 1e30 is far beyond it. The rest have the number as a
    // string, under another key, inside an array or not at all.
    for (const char* reply :
         {R"({"id":0})", R"({"id":-5})", R"({"id":0.5})", R"({"id":1e30})", R"({"id":18446744073709551616})",
          R"({"id":"12"})", R"({"no":12})", "null", R"([{"id":12}])", "<html>", ""}) {
        SCOPED_TRACE(reply);
        // Set again in each round, because the round before has counted both up.
        entries = 3;
        numbers = 1;
        numberReply = reply;
        // An empty identity makes start() register afresh, so each round gets as far as the number
        // fetch.
        bridge->setPlayerNumber(0);
        bridge->setPass("");
        bridge->setEntry("");
        engine::RefPtr<LoginFlow> flow = newFlow();
        flow->start();
        // Four frames are enough for the registration and the fetch to be answered one after the
        // other.
        step(4);
        EXPECT_EQ(flow->getState(), LoginFlow::State::Stuck);
        EXPECT_EQ(bridge->getPlayerNumber(), 0u);
        EXPECT_FALSE(engine::UserDefault::instance().hasKey("playerID"));
        // The pass is held back as well: without a number it would belong to no player.
        EXPECT_FALSE(engine::CredentialStore::instance().get("pass").has_value());
    }
    EXPECT_EQ(loggedIn, 0);
}

// The first registration is answered with 503, so a living flow would wait 1 second and send
// again. Three seconds of frames cover that retry.
TEST_F(BusyServerTest, AReplyAfterTheFlowHasGoneTouchesNothing) {
    engine::RefPtr<LoginFlow> flow = newFlow();
    flow->start();
    flow.reset();  // deleted now: its reply and its retry timer must not reach it
    step(3 * 60);
    // The request sent before the flow was deleted still arrives; a second one would mean that the
    // retry timer had survived.
    EXPECT_EQ(busy.seen().size(), 1u);
    EXPECT_EQ(loggedIn, 0);
}

// Numbers that a passage through floating point would change: 16777217 is 2^24 + 1, the first
// whole number a float cannot hold, and 2^53 + 1 is the first that a double cannot. The last is
// 2^64 - 1, the largest uint64_t.
TEST(PlayerIdentityStore, ThePlayerNumberIsWrittenAndReadExactly) {
    TempDir dir;
    engine::UserDefault settings(dir.path() + "prefs.plist");
    for (const uint64_t n : {uint64_t{1}, uint64_t{16777217}, uint64_t{1} << 53, (uint64_t{1} << 53) + 1,
                             uint64_t{18446744073709551615u}}) {
        SCOPED_TRACE(n);
        PlayerIdentity::writePlayerNumber(settings, n);
        ASSERT_TRUE(settings.flush());
        // A second store opened on the same file, so the number has to come from the disk and not
        // from the first store's memory.
        engine::UserDefault reread(dir.path() + "prefs.plist");
        EXPECT_EQ(PlayerIdentity::readPlayerNumber(reread), n);
    }
    // One form in which the number may lie in the store, and what readPlayerNumber() must make of
    // it. 0 stands for no usable number.
    struct Old {
        const char* why;
        std::function<void(engine::UserDefault&)> write;
        uint64_t reads;
    };
    // A stored 2.5 reads as 0, unlike the 77.9 of a server's reply, which is cut to 77. The last
    // case is 2^64, which must not wrap round or stop at the largest value.
    const Old olds[] = {
        {"the single-precision setter", [](engine::UserDefault& s) { s.setFloatForKey("playerID", 4321.0f); },
         4321},
        {"an integer", [](engine::UserDefault& s) { s.setIntegerForKey("playerID", 99); }, 99},
        {"zero", [](engine::UserDefault& s) { s.setDoubleForKey("playerID", 0); }, 0},
        {"negative", [](engine::UserDefault& s) { s.setDoubleForKey("playerID", -3); }, 0},
        {"a fraction", [](engine::UserDefault& s) { s.setDoubleForKey("playerID", 2.5); }, 0},
        {"words", [](engine::UserDefault& s) { s.setStringForKey("playerID", "abc"); }, 0},
        {"too many digits",
         [](engine::UserDefault& s) { s.setStringForKey("playerID", "18446744073709551616"); }, 0},
    };
    for (const Old& old : olds) {
        SCOPED_TRACE(old.why);
        // Each case has a file of its own, named after its reason, so no value is left over from
        // the case before.
        engine::UserDefault store(dir.path() + std::string(old.why) + ".plist");
        old.write(store);
        ASSERT_TRUE(store.flush());
        engine::UserDefault reread(dir.path() + std::string(old.why) + ".plist");
        EXPECT_EQ(PlayerIdentity::readPlayerNumber(reread), old.reads);
    }
}

// Starts from preferences that still hold the pass, loads them, and then loads once more from what
// the first load left behind.
TEST(PlayerIdentityStore, APassInThePlainStoreIsReadThenMovedToTheCredentialStore) {
    TempDir dir;
    {
        // The inner block ends this store before another is opened on the same file.
        engine::UserDefault old(dir.path() + "UserDefault.plist");
        old.setDoubleForKey("playerID", 12);
        old.setStringForKey("name", "Ren");
        old.setStringForKey("pass", "plainPASSplainPASSplainPASSplainPASS1234");
        old.setStringForKey("entry", "20200101000000");
        ASSERT_TRUE(old.flush());
    }
    engine::UserDefault settings(dir.path() + "UserDefault.plist");
    engine::CredentialStore credentials(dir.path() + "credentials.plist");
    BridgeData* bridge = BridgeData::sharedData();
    bridge->resetForTesting();
    PlayerIdentity::load(*bridge, settings, credentials);
    EXPECT_EQ(bridge->getPlayerNumber(), 12u);
    EXPECT_EQ(bridge->getUserName(), "Ren");
    EXPECT_EQ(bridge->getEntry(), "20200101000000");
    EXPECT_EQ(bridge->getPass(), "plainPASSplainPASSplainPASSplainPASS1234");
    // load() does more than read: it has put the pass into the credential store, and the next
    // check shows it gone from the preferences on disk, with no flush() called here.
    EXPECT_EQ(credentials.get("pass"), "plainPASSplainPASSplainPASSplainPASS1234");
    EXPECT_EQ(servertest::readFile(dir.path() + "UserDefault.plist").find("plainPASS"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() + "credentials.plist").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Read again from both files, as the next start does.
    engine::UserDefault settingsAgain(dir.path() + "UserDefault.plist");
    engine::CredentialStore credentialsAgain(dir.path() + "credentials.plist");
    bridge->resetForTesting();
    // The preferences no longer hold the pass, so this time it can come from the credential file
    // alone.
    PlayerIdentity::load(*bridge, settingsAgain, credentialsAgain);
    EXPECT_EQ(bridge->getPass(), "plainPASSplainPASSplainPASSplainPASS1234");
    // This test does not use the OnlineTest fixture, so it has to clear the shared data itself.
    bridge->resetForTesting();
}

// A credential store that cannot be written must not cost the registered player its pass: it
// stays in the preferences, closed to others, said, and moves over once the store takes it.
TEST(PlayerIdentityStore, APassTheCredentialStoreCannotTakeIsKeptInThePreferencesUntilItCan) {
    TempDir dir;
    const std::string pass = "keepMEkeepMEkeepMEkeepMEkeepMEkeepME1234";
    dir.write("blocked", "a file where the credential store's folder should be");
    {
        engine::UserDefault settings(dir.path() + "UserDefault.plist");
        engine::CredentialStore refusing(dir.path() + "blocked/credentials.plist");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(PlayerIdentity::save(31, "Aki", pass, "20260101120000", settings, refusing));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("the pass of player 31 cannot be written to the credential store"),
                  std::string::npos)
            << err;
        EXPECT_EQ(err.find(pass), std::string::npos) << "never said: " << err;
    }
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() + "UserDefault.plist").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The next start, the credential store writable again: the same player, and the pass moves.
    engine::UserDefault settings(dir.path() + "UserDefault.plist");
    engine::CredentialStore credentials(dir.path() + "credentials.plist");
    BridgeData* bridge = BridgeData::sharedData();
    bridge->resetForTesting();
    PlayerIdentity::load(*bridge, settings, credentials);
    EXPECT_EQ(bridge->getPlayerNumber(), 31u);
    EXPECT_EQ(bridge->getPass(), pass);
    EXPECT_EQ(credentials.get("pass"), pass);
    EXPECT_FALSE(settings.hasKey("pass"));
    EXPECT_EQ(servertest::readFile(dir.path() + "UserDefault.plist").find(pass), std::string::npos);
    bridge->resetForTesting();
}

// Either file restores the other: preferences torn by a crash lose the player's number, but the
// credential store keeps it with the pass and the entry time, so the next start logs the same
// player in instead of registering the pass again (which the server refuses for good).
TEST_F(LoginFlowTest, TornPreferencesWithTheCredentialsWholeLogTheSamePlayerIn) {
    ASSERT_TRUE(startServer()) << serverLog();
    bridge->setUserName("Ren");
    engine::RefPtr<LoginFlow> flow = newFlow();
    flow->start();
    ASSERT_TRUE(stepUntil([&] { return flow->getState() == LoginFlow::State::LoggedIn; }, 30)) << serverLog();
    const uint64_t number = bridge->getPlayerNumber();
    const std::string prefs = engine::UserDefault::instance().filePath();
    const std::string credentials = engine::CredentialStore::instance().filePath();

    std::ofstream(prefs, std::ios::trunc) << "<?xml version=\"1.0\"?><plist><dict><key>playerID</key><rea";
    engine::UserDefault torn(prefs);
    engine::CredentialStore whole(credentials);
    bridge->resetForTesting();
    bridge->setServerUrl(server.url());
    bridge->setSessionCode(Vornix::createRandomString(16));
    testing::internal::CaptureStderr();
    PlayerIdentity::load(*bridge, torn, whole);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(bridge->getPlayerNumber(), number);
    EXPECT_EQ(bridge->getUserName(), "Ren");
    EXPECT_NE(err.find("player " + std::to_string(number) + " is restored from the credential store"),
              std::string::npos)
        << err;
    EXPECT_EQ(PlayerIdentity::readPlayerNumber(engine::UserDefault(prefs)), number);  // written back

    engine::RefPtr<LoginFlow> again = newFlow();
    again->start();
    ASSERT_TRUE(stepUntil([&] { return again->getState() == LoginFlow::State::LoggedIn; }, 10))
        << serverLog();
    EXPECT_EQ(bridge->getPlayerNumber(), number);
    const std::string log = servertest::readFile(serverLog());
    EXPECT_EQ(log.find("setEntry.php"), log.rfind("setEntry.php")) << "registered once: " << log;

    // An older version kept the pass alone: with the preferences torn, the entry time is gone
    // and the server refuses that pass for good (409), so a new player is registered, said.
    for (const char* key : {"playerID", "entry", "name"}) {
        ASSERT_TRUE(whole.remove(key));
    }
    std::ofstream(prefs, std::ios::trunc) << "torn";
    engine::UserDefault tornAgain(prefs);
    bridge->resetForTesting();
    bridge->setServerUrl(server.url());
    bridge->setSessionCode(Vornix::createRandomString(16));
    PlayerIdentity::load(*bridge, tornAgain, whole);
    EXPECT_EQ(bridge->getPlayerNumber(), 0u);
    bridge->setEntry("20200101000000");  // another second than the first registration's
    testing::internal::CaptureStderr();
    engine::RefPtr<LoginFlow> fresh = newFlow();
    fresh->start();
    const bool in = stepUntil([&] { return fresh->getState() == LoginFlow::State::LoggedIn; },
                              5 * 60);  // past the 1 s back-off
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(in) << said << serverLog();
    EXPECT_NE(bridge->getPlayerNumber(), number);
    EXPECT_NE(said.find("a new player is registered with a new pass"), std::string::npos) << said;
}

TEST(LoginRules, TheEntryTimeAndTheBackOff) {
    // tm_year counts from 1900 and tm_mon from 0, so this is 5 January 2026, 07:08:09. The -1 lets
    // mktime() find out about summer time. mktime() takes local time, so entryTime() has to write
    // local time for the two to agree.
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 0;
    when.tm_mday = 5;
    when.tm_hour = 7;
    when.tm_min = 8;
    when.tm_sec = 9;
    when.tm_isdst = -1;
    EXPECT_EQ(LoginFlow::entryTime(std::mktime(&when)), "20260105070809");
    RetryBackoff backoff;
    std::vector<float> waits;
    for (int i = 0; i < 9; ++i) {
        waits.push_back(backoff.next());
    }
    // The wait doubles up to 32; the next would be 64 and is held at 60 from then on.
    EXPECT_EQ(waits, (std::vector<float>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
    backoff.reset();
    // After a reset the sequence begins again at 1, as the number fetch does after the
    // registrations have succeeded.
    EXPECT_EQ(backoff.next(), 1);
    EXPECT_EQ(LoginFlow::osCode(static_cast<int>(engine::Platform::Linux)), "other");
}

}  // namespace
