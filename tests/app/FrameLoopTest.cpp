/*
 * Drives FrameLoop with a headless 64 by 64 window, a NullOutput and the shared director, and
 * checks the order of work inside a frame, the standstill in the background, the arrival of HTTP
 * replies and the screenshot files. The fixture's input hook, ProbeLayer and the reply callback
 * write to one journal through note(), which stamps each entry with the mixer's frame count, so a
 * single list shows both order and audio position. Time passes only by calls to runFrame, which
 * makes the frame counts exact.
 */
#include "FrameLoop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../sdl/HeadlessWindow.h"
#include "../services/TempDir.h"
#include "LoopbackServer.h"
#include "audio/Mixer.h"
#include "audio/Output.h"
#include "engine/Engine.h"
#include "engine/HttpClient.h"
#include "engine/HttpRequest.h"
#include "sdl/Window.h"

namespace {

// Neither pointer owns anything: both point into the running fixture and are set from SetUp to
// TearDown. note() uses them unchecked, so nothing may call it outside that span.
std::vector<std::string>* journal = nullptr;
audio::Mixer* mixer = nullptr;

void note(const std::string& what) {
    journal->push_back(what + " " + std::to_string(mixer->framesMixed()));
}

// Records when the frame's per-frame hook runs and when it is drawn.
class ProbeLayer : public engine::Layer {
  public:
    static ProbeLayer* create() {
        auto* layer = new ProbeLayer();
        layer->init();
        layer->scheduleUpdate();
        layer->autorelease();
        return layer;
    }
    void update(float) override { note("update"); }
    void draw(engine::Renderer&, const engine::DrawState&) override { note("draw"); }
};

class FrameLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set before the hook is added below, since the hook writes through both pointers.
        journal = &entries;
        mixer = &mix;
        window = openHeadlessWindow(64, 64);
        ASSERT_NE(window, nullptr);
        window->setDesignSize({64, 64});
        director.setDesignResolutionSize(64, 64);
        director.setRenderer(&window->renderer());
        output = std::make_shared<audio::NullOutput>();
        ASSERT_TRUE(output->start(mix));
        loop = std::make_unique<FrameLoop>(*window, output);
        director.addPreFrameHook([](float) { note("input"); });
    }
    void TearDown() override {
        // The loop goes first because it was built on the window. The director outlives the
        // fixture, so it is reset and loses its renderer, which belongs to the window, before the
        // window is destroyed.
        loop.reset();
        director.reset();
        director.setRenderer(nullptr);
        output->stop();
        window.reset();
        journal = nullptr;
        mixer = nullptr;
    }
    // Left to each test, so that a test can call takeScreenshotsIn before the first screen
    // appears.
    void runScene() {
        auto* scene = engine::Scene::create();
        scene->addChild(ProbeLayer::create());
        director.runWithScene(scene);
    }

    engine::Director& director = engine::Director::instance();
    std::vector<std::string> entries;
    audio::Mixer mix;
    std::shared_ptr<audio::NullOutput> output;
    std::unique_ptr<sdl::Window> window;
    std::unique_ptr<FrameLoop> loop;
};

TEST_F(FrameLoopTest, EachFrameAdvancesTheAudioThenInputThenHooksThenDrawing) {
    runScene();
    loop->runFrame(FrameLoop::kFixedStep);
    loop->runFrame(FrameLoop::kFixedStep);
    // A step of 1/60 s mixes 735 audio frames. The very first entry already reads 735, so the
    // audio moved before the input hook ran.
    EXPECT_EQ(entries, (std::vector<std::string>{"input 735", "update 735", "draw 735", "input 1470",
                                                 "update 1470", "draw 1470"}));
    EXPECT_NEAR(director.getTotalTime(), 2.0 / 60, 1e-6);
}

TEST_F(FrameLoopTest, NothingMovesInTheBackground) {
    runScene();
    loop->runFrame(FrameLoop::kFixedStep);
    director.stopAnimation();
    loop->runFrame(FrameLoop::kFixedStep);
    loop->runFrame(FrameLoop::kFixedStep);
    director.startAnimation();
    loop->runFrame(FrameLoop::kFixedStep);
    // Four calls to runFrame but only two steps of audio: the two made while stopped mixed
    // nothing.
    EXPECT_EQ(mix.framesMixed(), 2 * 735);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back(), "draw 1470");
}

TEST_F(FrameLoopTest, AReplyComesAtTheStartOfTheFrameAfterItsRequestAndNotInTheBackground) {
    LoopbackServer server{[](httplib::Server& s) {
        s.Get("/ping",
              [](const httplib::Request&, httplib::Response& r) { r.set_content("pong", "text/plain"); });
    }};
    ASSERT_TRUE(server.ok());
    runScene();
    loop->runFrame(FrameLoop::kFixedStep);
    auto send = [&] {
        const auto request = engine::adopt(new engine::HttpRequest());
        request->setUrl(server.url() + "ping");
        request->setResponseCallback([](engine::HttpClient*, engine::HttpResponse*) { note("reply"); });
        engine::HttpClient::getInstance()->send(request);
    };
    // Sent between frames 1 and 2: in a fixed-step run it is there at frame 2 however slow the
    // network, before that frame's input.
    send();
    loop->runFrame(FrameLoop::kFixedStep);
    // Sent, then the app goes to the background: no reply until it is back.
    send();
    director.stopAnimation();
    loop->runFrame(FrameLoop::kFixedStep);
    director.startAnimation();
    loop->runFrame(FrameLoop::kFixedStep);
    // The first reply reads 1470, after frame 2's audio step and before its input. The stopped
    // frame adds no entry and no audio, so the second reply comes at 3 * 735 = 2205.
    EXPECT_EQ(entries, (std::vector<std::string>{"input 735", "update 735", "draw 735", "reply 1470",
                                                 "input 1470", "update 1470", "draw 1470", "reply 2205",
                                                 "input 2205", "update 2205", "draw 2205"}));
    // The client is shared and outlives this test, so it is shut down while the local server and
    // the journal still exist.
    engine::HttpClient::getInstance()->shutdown();
}

TEST_F(FrameLoopTest, TheScreenshotIsTakenOneSecondAfterTheScreenChanged) {
    TempDir dir;
    loop->takeScreenshotsIn(dir.path());
    runScene();
    // The number counts pictures in the order taken and the name comes from the layer's class, so
    // renaming ProbeLayer changes the expected file.
    const std::string shot = dir.path() + "01-ProbeLayer.png";
    // Runs frames 1 to 59, which end just short of the full second.
    for (int frame = 1; frame < 60; ++frame) {
        loop->runFrame(FrameLoop::kFixedStep);
    }
    EXPECT_FALSE(std::filesystem::exists(shot));
    loop->runFrame(FrameLoop::kFixedStep);  // frame 60 ends at 1 s
    EXPECT_TRUE(std::filesystem::exists(shot));
    EXPECT_FALSE(loop->screenshots()->pending());
    // Another 1.5 s, long enough to reveal a picture repeated every second.
    for (int frame = 0; frame < 90; ++frame) {
        loop->runFrame(FrameLoop::kFixedStep);
    }
    EXPECT_EQ(loop->screenshots()->saved(), 1);  // one a screen change
}

// A folder used by an earlier run shows this run's pictures only; what else it holds stays.
TEST_F(FrameLoopTest, TheScreenshotsOfEarlierRunsAreRemovedAndNothingElse) {
    TempDir dir;
    const std::vector<std::string> earlier = {"02-Login.png", "13-MusicSelect-back.png",
                                              "100-GameScene-SongStart.png"};
    // Near misses of the pattern: no number, another extension, a letter in front, a single digit,
    // an empty name, and a space in the name.
    const std::vector<std::string> others = {"holiday.png", "02-notes.txt", "x1-Login.png",
                                             "7-Login.png", "02-.png",      "02-Lo gin.png"};
    for (const std::vector<std::string>* names : {&earlier, &others}) {
        for (const std::string& name : *names) {
            std::ofstream(dir.path() + name) << "x";
        }
    }
    // A folder whose name fits the pattern must stay too.
    std::filesystem::create_directory(dir.path() + "03-Folder.png");
    loop->takeScreenshotsIn(dir.path());
    for (const std::string& name : earlier) {
        EXPECT_FALSE(std::filesystem::exists(dir.path() + name)) << name;
    }
    for (const std::string& name : others) {
        EXPECT_TRUE(std::filesystem::exists(dir.path() + name)) << name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "03-Folder.png"));
}

TEST_F(FrameLoopTest, AMomentAScreenMarksIsPicturedAfterItsDelayAndNamedAfterIt) {
    TempDir dir;
    loop->takeScreenshotsIn(dir.path());
    runScene();
    loop->runFrame(FrameLoop::kFixedStep);
    // Marked in a different order from the one they fall due in, so the numbers below show that
    // counting follows the taking: "Later" is marked first and becomes 04. In "Odd name/.." the
    // space, the slash and both dots each turn into an underscore, which keeps the file inside the
    // folder.
    director.markMoment("Later", 2.0);
    director.markMoment("Now");
    director.markMoment("Odd name/..", 0.5);
    // Frame 180 ends at 3 s, past the longest delay of 2 s.
    for (int frame = 2; frame <= 180; ++frame) {
        loop->runFrame(FrameLoop::kFixedStep);
    }
    // Taken in the order they fall due: at once, half a second, the screen's own second, two.
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "01-ProbeLayer-Now.png"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "02-ProbeLayer-Odd_name___.png"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "03-ProbeLayer.png"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "04-ProbeLayer-Later.png"));
    EXPECT_EQ(loop->screenshots()->saved(), 4);
}

TEST_F(FrameLoopTest, AChangeOfScreenDropsThePicturesTheScreenBeforeStillHadToTake) {
    TempDir dir;
    loop->takeScreenshotsIn(dir.path());
    runScene();
    director.markMoment("Gone", 0.5);
    loop->runFrame(FrameLoop::kFixedStep);
    auto* next = engine::Scene::create();
    next->addChild(engine::Layer::create());
    // Happens after one frame, well before "Gone" is due at 0.5 s or the first screen's own
    // picture at 1 s. The dropped pictures use up no number, so the new screen's file is 01.
    director.replaceScene(next);
    for (int frame = 0; frame < 120; ++frame) {
        loop->runFrame(FrameLoop::kFixedStep);
    }
    EXPECT_EQ(loop->screenshots()->saved(), 1);
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "01-Layer.png"));
}

TEST_F(FrameLoopTest, ARunThatEndsEarlyStillTakesItsScreenshot) {
    TempDir dir;
    loop->takeScreenshotsIn(dir.path());
    runScene();
    loop->runFrame(FrameLoop::kFixedStep);
    // Only 1/60 s has passed, so the picture is not due yet; finish takes it without waiting for
    // the full second.
    loop->finish(FrameLoop::kFixedStep);
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "01-ProbeLayer.png"));
}

}  // namespace
