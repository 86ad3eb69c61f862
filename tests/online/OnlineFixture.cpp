/*
 * Builds the surroundings a screen test runs in and drives them by hand: an offscreen window, the
 * director, silent sound and an emptied player identity. Time moves only when a test steps frames,
 * and taps, waits and captures are all made of such steps. A hook before each frame delivers HTTP
 * replies, so a reply reaches its screen only while frames are stepped. The server is optional,
 * and its log file is how a test counts requests.
 */
#include "OnlineFixture.h"

#include <signal.h>

#include <filesystem>

#include "../sdl/HeadlessWindow.h"
#include "audio/Output.h"
#include "engine/CredentialStore.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "engine/Scene.h"
#include "engine/UserDefault.h"
#include "shared/BridgeData.h"
#include "shared/Vornix.h"
#include "shared/criadx2le.h"

namespace onlinetest {

std::string OnlineTest::assets() {
    // The environment variable, read at run time, wins over the path compiled in.
    const char* source = std::getenv("VELNARI_SOURCE_DIR");
    return std::string(source ? source : VELNARI_SOURCE_ROOT) + "/assets/";
}

void OnlineTest::SetUp() {
    const std::string assets = OnlineTest::assets();
    if (!std::filesystem::exists(assets + "sound/se.acb")) {
        // Skipping returns from here with no window made, but GoogleTest still calls TearDown,
        // which must cope with that.
        GTEST_SKIP() << "the packaged content is not built (scripts/build-content)";
    }
    std::filesystem::create_directories(writable());
    engine::FileUtils::instance().setWritablePath(writable());
    engine::FileUtils::instance().setSearchPaths({assets});
    window = openHeadlessWindow(640, 1136);
    ASSERT_NE(window, nullptr);
    window->setDesignSize({640, 1136});
    director.setFrameSize(window->frameSize());
    director.setDesignResolutionSize(640, 1136);
    director.setRenderer(&window->renderer());
    audio::selectOutput(std::make_shared<audio::NullOutput>());
    criadx2le::initialize();
    for (const int slot : {1, 2, 3}) {
        criadx2le::loadAcbFile(slot, "sound/se.acb", "sound/se.awb");
    }
    repliesHook =
        director.addPreFrameHook([](float) { engine::HttpClient::getInstance()->deliverResponses(true); });
    // A new player as the title's data load leaves one: nothing stored, a session code made.
    BridgeData* bridge = BridgeData::sharedData();
    bridge->resetForTesting();
    bridge->setUserName("");
    bridge->setPass("");
    bridge->setEntry("");
    bridge->setSessionCode(Vornix::createRandomString(16));
    // The stores are opened once per process: a test run in the same process as another starts
    // from an empty identity too.
    for (const char* key : {"playerID", "name", "pass", "entry", "inquiry", "language", "touchSound"}) {
        engine::UserDefault::instance().removeKey(key);
    }
    // The pass is removed from both stores, the preferences above and the credentials here.
    engine::CredentialStore::instance().remove("pass");
}

void OnlineTest::TearDown() {
    engine::HttpClient::getInstance()->shutdown();
    director.reset();
    // The director holds a plain pointer to the window's renderer, so it is cleared before the
    // window goes.
    director.setRenderer(nullptr);
    for (const int slot : {1, 2, 3}) {
        criadx2le::releaseAcbFile(slot);
    }
    window.reset();
    stopServer();
}

bool OnlineTest::startServer() {
    // A second start within one test reuses this folder, so it finds what the first server stored
    // there.
    std::filesystem::create_directories(dir.path() + "server");
    if (!server.start({"--no-require-replay", "--rank-autoplay", "--data", dir.path() + "server"},
                      dir.path() + "server.log")) {
        return false;
    }
    BridgeData::sharedData()->setServerUrl(server.url());
    return true;
}

void OnlineTest::stopServer() {
    // Does nothing when no server runs, so TearDown can call it after any test.
    if (server.running()) {
        server.stop(SIGTERM);
    }
}

std::string OnlineTest::serverLog() const {
    return servertest::readFile(dir.path() + "server.log");
}

int OnlineTest::requestsTo(const std::string& endpoint) const {
    const std::string log = serverLog();
    const std::string line = "POST /php/" + endpoint;
    int count = 0;
    // Matches text, not whole lines: a longer endpoint name with the same beginning counts too.
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
        ++count;
    }
    return count;
}

void OnlineTest::step(int frames) {
    for (int i = 0; i < frames; ++i) {
        director.mainLoop(1.0f / 60);
    }
}

bool OnlineTest::stepUntil(const std::function<bool()>& condition, int maxFrames) {
    // The condition is checked before each frame, so one that already holds costs none; a limit of
    // 10 allows 10 frames and 11 checks.
    for (int i = 0; i < maxFrames; ++i) {
        if (condition()) {
            return true;
        }
        step();
    }
    return condition();
}

void OnlineTest::tap(engine::Node* node) {
    // A null node fails the test but returns only from this method; the caller runs on.
    ASSERT_NE(node, nullptr);
    const engine::Size size = node->getContentSize();
    const engine::Vec2 at = node->convertToWorldSpace({size.width / 2, size.height / 2});
    tapAt(at.x, at.y);
}

void OnlineTest::tapAt(float x, float y) {
    // Ids run from 0 to 9 and start over, so the eleventh tap has id 0 again.
    const int id = nextTouch++ % 10;
    director.handleTouch(engine::TouchPhase::Began, id, x, y);
    step();
    director.handleTouch(engine::TouchPhase::Ended, id, x, y);
    step();
}

sdl::Image OnlineTest::capture() {
    // The request comes before the step, since that frame is the one captured.
    window->requestCapture();
    step();
    return window->takeCapture();
}

engine::Scene* OnlineTest::contentScene() {
    return engine::Director::instance().getContentScene();
}

}  // namespace onlinetest
