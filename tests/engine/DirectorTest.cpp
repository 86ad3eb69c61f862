/*
 * Steps the engine a sixtieth of a second at a time and checks what the Director does on the way:
 * scene changes and fades, input during them, the order of work within a frame, and which frames
 * get shown or drawn in part. A test hands scenes to the Director, advances it with frames(n),
 * then reads a log, a counter or the quads the renderer recorded. The Director is one shared
 * instance that outlives each test, so the fixtures call the base SetUp before their own setup and
 * the base TearDown after their own cleanup.
 */
#include <gtest/gtest.h>

#include <thread>

#include "EngineFixture.h"

using namespace engine;
using enginetest::EngineTest;

namespace {

// A scene that logs its life and draws one picture named after it.
class LoggingScene : public Scene {
  public:
    // The scene comes back autoreleased, so it must reach the Director or be retained before the
    // frame ends. log is a plain pointer that the overrides use without a null check; it is set
    // here, before the scene can be entered.
    static LoggingScene* create(std::string name, std::vector<std::string>* log) {
        auto* s = makeAutoreleased<LoggingScene>();
        s->name = name;
        s->log = log;
        s->addChild(Sprite::create(name + ".png"));
        return s;
    }
    void onEnter() override {
        // Written before the base call, so this entry comes ahead of anything the base call might
        // cause to be logged. The other three overrides keep the same order, and the tests compare
        // the log entry by entry.
        log->push_back(name + ".enter@" + std::to_string(Director::instance().getTotalFrames()));
        Scene::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        log->push_back(name + ".entered@" + std::to_string(Director::instance().getTotalFrames()));
        Scene::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override {
        log->push_back(name + ".leaving@" + std::to_string(Director::instance().getTotalFrames()));
        Scene::onExitTransitionDidStart();
    }
    void onExit() override {
        log->push_back(name + ".exit@" + std::to_string(Director::instance().getTotalFrames()));
        Scene::onExit();
    }
    std::string name;
    std::vector<std::string>* log = nullptr;
};

}  // namespace

// Starts from a Director without a scene, so a test's first runWithScene is the first change that
// gets logged.
class SceneFlowTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        Director::instance().reset();  // start with no scene at all
        Director::instance().setSceneChangedCallback([this](Scene* s) { changes.push_back(s); });
    }
    void TearDown() override {
        // The scenes write to log through a pointer and the change callback holds this, so the
        // Director is reset while the fixture's members still exist.
        Director::instance().reset();
        log.clear();
        EngineTest::TearDown();
    }
    // Both vectors belong to the fixture and not to a test body: TearDown runs after the body's
    // locals are gone, and log must still be there for the scenes that point to it.
    std::vector<std::string> log;
    std::vector<Scene*> changes;
};

// Samples the fade at the middle of each half and at the turn. Halfway through a half the cover is
// at 0.5 * 255 = 127.5, rounded to 128; at frame 36 it is fully black and the picture beneath has
// already switched to the new scene.
TEST_F(SceneFlowTest, FadeThroughBlackHandsOverAfterItsDuration) {
    Scene* title = LoggingScene::create("title", &log);
    Director::instance().runWithScene(title);
    EXPECT_EQ(Director::instance().getRunningScene(), title);
    frames(1);
    Scene* login = LoggingScene::create("login", &log);
    Director::instance().replaceScene(TransitionFade::create(1.2f, login));

    struct Probe {
        int frame;  // frames since the replace
        std::string shown;
        uint8_t black;  // opacity of the cover
    };
    // 1.2 s = 72 frames. Out over 36 frames, in over 36.
    const Probe probes[] = {{18, "title.png", 128}, {36, "login.png", 255}, {54, "login.png", 128}};
    int frame = 0;
    for (const Probe& p : probes) {
        // The probes hold frame numbers counted from the replace, so only the difference is run:
        // 18, then 18, then 18. They must stay in rising order.
        frames(p.frame - frame);
        frame = p.frame;
        SCOPED_TRACE(p.frame);
        // One picture and the cover: the two scenes are not drawn together at any probe, and the
        // cover is drawn last, on top.
        ASSERT_EQ(renderer.quads.size(), 2u);
        EXPECT_EQ(renderer.quads[0].texture, p.shown);
        EXPECT_EQ(renderer.quads[1].texture, "");
        EXPECT_EQ(renderer.quads[1].corners[0].color, (Color4B{0, 0, 0, p.black}));
    }
    EXPECT_TRUE(Director::instance().isInTransition());
    // The transition is what runs during the fade, and getContentScene sees through it to the
    // scene being faded in. After frame 72 getRunningScene gives login itself.
    EXPECT_EQ(Director::instance().getContentScene(), login);
    frames(72 - frame);
    EXPECT_EQ(Director::instance().getRunningScene(), login);
    EXPECT_EQ(renderer.drawnNames(), (std::vector<std::string>{"login.png"}));
    // Frames count from 0: the replace ran in frame 1 (the second one), the fade ended in 72.
    EXPECT_EQ(log, (std::vector<std::string>{"title.enter@0", "title.entered@0", "title.leaving@1",
                                             "login.enter@1", "title.exit@72", "login.entered@72"}));
    // The transition is not reported as a scene of its own, and login is reported once although it
    // goes through both enter and entered.
    EXPECT_EQ(changes, (std::vector<Scene*>{title, login}));
}

// A finger that is down when the change begins gets a cancel, so the leaving scene is not left
// with a touch that has no end. A finger put down during the fade does not reach its listener:
// began stays at the 1 from before.
TEST_F(SceneFlowTest, TouchesWaitWhileScenesChange) {
    Scene* a = LoggingScene::create("a", &log);
    Director::instance().runWithScene(a);
    int began = 0, cancelled = 0;
    auto* l = EventListenerTouchAllAtOnce::create();
    l->onTouchesBegan = [&](const std::vector<Touch*>&, Event*) { ++began; };
    l->onTouchesCancelled = [&](const std::vector<Touch*>&, Event*) { ++cancelled; };
    Director::instance().getEventDispatcher().addEventListenerWithSceneGraphPriority(l, a);
    touch(TouchPhase::Began, 0, 1, 1);  // still down when the change begins
    Director::instance().replaceScene(TransitionFade::create(0.5f, LoggingScene::create("b", &log)));
    frames(1);
    EXPECT_EQ(cancelled, 1);
    touch(TouchPhase::Began, 1, 1, 1);
    EXPECT_EQ(began, 1);
}

// Keys pressed while one screen fades into the next are for the next: it takes them, down and up,
// in order, once it is there; the screen that is leaving takes none. Past the bound a press is
// dropped together with its release.
TEST_F(SceneFlowTest, KeysPressedDuringAChangeAreTakenWholeByTheNextScreen) {
    Director& d = Director::instance();
    Scene* a = LoggingScene::create("a", &log);
    std::vector<std::string> keysOfA, keysOfB;
    // keys is captured by reference and so refers to the caller's vector, not to the parameter,
    // which is gone once listen returns. Each scene gets its own list, so a key that lands in the
    // wrong scene shows up.
    const auto listen = [&d](Scene* scene, std::vector<std::string>& keys) {
        auto* l = EventListenerKeyboard::create();
        l->onKeyPressed = [&keys](const std::string& name) {
            keys.push_back(name + " down");
            return true;
        };
        l->onKeyReleased = [&keys](const std::string& name) {
            keys.push_back(name + " up");
            return true;
        };
        d.getEventDispatcher().addEventListenerWithSceneGraphPriority(l, scene);
    };
    listen(a, keysOfA);
    d.runWithScene(a);
    frames(1);
    Scene* b = LoggingScene::create("b", &log);
    listen(b, keysOfB);
    d.replaceScene(TransitionFade::create(0.5f, b));
    // The fade takes 0.5 s = 30 frames, so five frames in it is well under way when the keys
    // arrive. The 60 frames run later take it past its end.
    frames(5);
    ASSERT_TRUE(d.isInTransition());
    d.handleKeyEvent("Return", true, false);
    d.handleKeyEvent("Return", true, true);  // the keyboard's own repeat counts for nothing
    d.handleKeyEvent("Return", false, false);
    for (int i = 0; i < 20; ++i) {
        d.handleKeyEvent("K" + std::to_string(i), true, false);
    }
    for (int i = 0; i < 20; ++i) {
        d.handleKeyEvent("K" + std::to_string(i), false, false);
    }
    EXPECT_TRUE(keysOfB.empty());
    frames(60);
    ASSERT_FALSE(d.isInTransition());
    EXPECT_TRUE(keysOfA.empty());
    std::vector<std::string> expected = {"Return down", "Return up"};
    // Return takes two places, down and up, and K0 to K14 take 30 more, 32 in all. The 20 presses
    // come before any of their releases, yet only 15 are kept: a press that is taken also holds a
    // place for its release, so no key arrives down without coming up.
    for (int i = 0; i < 15; ++i) {
        expected.push_back("K" + std::to_string(i) + " down");
    }
    for (int i = 0; i < 15; ++i) {
        expected.push_back("K" + std::to_string(i) + " up");
    }
    EXPECT_EQ(keysOfB, expected);
}

// The first fade is cut short at frame 10 of 72 and its remaining steps run at once: a exits and b
// counts as entered. Only then does b leave. The change to c has no transition, so b exits before
// c enters, while in a fade the new scene enters before the old one exits.
TEST_F(SceneFlowTest, ASecondChangeDuringAFadeFinishesTheFirst) {
    Director::instance().runWithScene(LoggingScene::create("a", &log));
    Director::instance().replaceScene(TransitionFade::create(1.2f, LoggingScene::create("b", &log)));
    frames(10);
    Scene* c = LoggingScene::create("c", &log);
    Director::instance().replaceScene(c);
    frames(1);
    EXPECT_EQ(Director::instance().getRunningScene(), c);
    EXPECT_EQ(log, (std::vector<std::string>{"a.enter@0", "a.entered@0", "a.leaving@0", "b.enter@0",
                                             "a.exit@10", "b.entered@10", "b.leaving@10", "b.exit@10",
                                             "c.enter@10", "c.entered@10"}));
}

TEST_F(SceneFlowTest, NewSceneRunsItsActionsDuringTheFade) {
    Director::instance().runWithScene(LoggingScene::create("a", &log));
    Scene* b = LoggingScene::create("b", &log);
    Node* cover = Node::create();
    b->addChild(cover);
    // The action is given to the node before its scene has been entered, and its time counts from
    // the start of the fade: 15 of 30 frames take it to 50 of 100. At that point the fade is still
    // in its outgoing half, so b already moves before it can be seen.
    cover->runAction(MoveTo::create(0.5f, {100, 0}));
    Director::instance().replaceScene(TransitionFade::create(1.2f, b));
    frames(15);
    EXPECT_NEAR(cover->getPositionX(), 50, 1e-3);
}

TEST_F(SceneFlowTest, BackgroundFreezesEverythingAndResumesWhereItWas) {
    Director& d = Director::instance();
    d.runWithScene(LoggingScene::create("a", &log));
    Node* node = Node::create();
    // The node belongs to the scene that leaves. Its actions and timers go on until the fade ends
    // at frame 60, even after the picture has switched at frame 30.
    d.getRunningScene()->addChild(node);
    node->runAction(MoveTo::create(1, {60, 0}));
    int ticks = 0;
    node->schedule([&](float) { ++ticks; }, 0.25f, "tick");
    d.replaceScene(TransitionFade::create(1, LoggingScene::create("b", &log)));
    // The move covers 60 units in 60 frames, one per frame, so 30 frames give 30. The timer has
    // fired at 0.25 s and 0.5 s.
    frames(30);
    EXPECT_NEAR(node->getPositionX(), 30, 1e-3);
    EXPECT_EQ(ticks, 2);
    const int drawn = renderer.frames;

    d.stopAnimation();
    // Five seconds of frames while stopped: no action, timer or fade advances and nothing is
    // handed to the renderer.
    frames(300);
    EXPECT_NEAR(node->getPositionX(), 30, 1e-3);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(renderer.frames, drawn);
    EXPECT_TRUE(d.isInTransition());

    d.startAnimation();
    frames(1, 5.0f);  // the first frame back does not count the time away
    EXPECT_NEAR(node->getPositionX(), 30, 1e-3);
    // The frame that came back counted as no time, so these 29 bring the move and the fade to
    // frame 59 of 60, and the fade must still be running.
    frames(29);
    EXPECT_NEAR(node->getPositionX(), 59, 1e-3);
    EXPECT_EQ(ticks, 3);  // 29 more frames past 0.5 s: one more at 0.75 s
    EXPECT_TRUE(d.isInTransition());
    // Frame 60 ends the fade. The node is not read after this, because its scene has left.
    frames(1);
    EXPECT_FALSE(d.isInTransition());
}

// Each kind of work adds its own letter, so the string shows both the order within a frame and
// that each ran once.
TEST_F(SceneFlowTest, FrameStepRunsHooksTasksTimersActionsAndUpdatesInOrder) {
    Director& d = Director::instance();
    d.runWithScene(Scene::create());
    std::string order;
    struct Updater : Node {
        std::string* order = nullptr;
        void update(float) override { *order += 'u'; }
    };
    auto* updater = makeAutoreleased<Updater>();
    updater->order = &order;
    d.getRunningScene()->addChild(updater);
    updater->scheduleUpdate();
    updater->schedule([&](float) { order += 't'; }, "timer");
    // The sequence takes no time at all, and repeating it forever must still give one round per
    // frame: a single 'a' each time.
    updater->runAction(RepeatForever::create(
        Sequence::create({DelayTime::create(0), CallFunc::create([&] { order += 'a'; })})));
    const int hook = d.addPreFrameHook([&](float) { order += 'h'; });
    // The task is posted from another thread, and join makes sure it is queued before the frame
    // starts. It runs once, so the second frame has no 'm'.
    std::thread([&] { d.runOnMainThread([&] { order += 'm'; }); }).join();
    frames(1);
    EXPECT_EQ(order, "hmtau");
    d.removePreFrameHook(hook);
    order.clear();
    frames(1);
    EXPECT_EQ(order, "tau");
}

TEST_F(SceneFlowTest, PoolReleasesAtTheEndOfTheFrame) {
    Director::instance().runWithScene(Scene::create());
    Node* loose = Node::create();
    // The pool holds the reference from create, and this adds a second. The frame's end takes the
    // pool's away and leaves 1, dropped by the last line. Without this retain the node would be
    // gone before its count is read.
    loose->retain();
    EXPECT_TRUE(AutoreleasePool::instance().contains(loose));
    frames(1);
    EXPECT_FALSE(AutoreleasePool::instance().contains(loose));
    EXPECT_EQ(loose->referenceCount(), 1);
    loose->release();
}

TEST(DesignResolution, ShowAllKeepsTheAspectRatioInsideTheFrame) {
    Director& d = Director::instance();
    struct Case {
        Size frame;
        // Design y runs upward and frame y downward. In the second case the frame point 1918.5 =
        // 1.5 + 1917 is the bottom edge of the viewport and maps to design y 0; in the third,
        // frame y 0 is the top edge and maps to 1136.
        Rect viewport;
        Vec2 framePoint, designPoint;
    };
    // 640 x 1136 in 1080 x 2400: scale 1.6875, 1917 high, 241.5 above and below.
    // In 1080 x 1920: scale min(1.6875, 1.690) = 1.6875 again, 1.5 above and below.
    // In 1136 x 640 (landscape): scale 640 / 1136 = 0.56338, 360.563 wide, 387.718 bars left and right.
    const Case cases[] = {
        {{1080, 2400}, {0, 241.5f, 1080, 1917}, {540, 1200}, {320, 568}},
        {{1080, 1920}, {0, 1.5f, 1080, 1917}, {0, 1918.5f}, {0, 0}},
        {{1136, 640}, {387.7183f, 0, 360.5634f, 640}, {387.7183f, 0}, {0, 1136}},
    };
    // This test has no fixture to restore the Director, so it keeps the frame size and puts it
    // back itself.
    const Size saved = d.getFrameSize();
    d.setDesignResolutionSize(640, 1136);
    for (const Case& c : cases) {
        d.setFrameSize(c.frame);
        const Rect v = d.getViewportInFrame();
        EXPECT_NEAR(v.minX(), c.viewport.minX(), 1e-2);
        EXPECT_NEAR(v.minY(), c.viewport.minY(), 1e-2);
        EXPECT_NEAR(v.size.width, c.viewport.size.width, 1e-2);
        EXPECT_NEAR(v.size.height, c.viewport.size.height, 1e-2);
        const Vec2 p = d.convertFrameToDesign(c.framePoint);
        EXPECT_NEAR(p.x, c.designPoint.x, 1e-2);
        EXPECT_NEAR(p.y, c.designPoint.y, 1e-2);
    }
    d.setFrameSize(saved);
    d.setDesignResolutionSize(640, 0);  // refused
    EXPECT_EQ(d.getWinSize(), (Size{640, 1136}));
}

// Both a plain replace and a fade to the scene already running are ignored. A fade of 1 s would be
// over after 60 frames, so 100 frames leave time for any stray exit or enter to reach the log.
TEST_F(SceneFlowTest, ReplacingASceneWithItselfChangesNothing) {
    Scene* a = LoggingScene::create("a", &log);
    Director::instance().runWithScene(a);
    Director::instance().replaceScene(a);
    Director::instance().replaceScene(TransitionFade::create(1, a));
    frames(100);
    EXPECT_EQ(Director::instance().getRunningScene(), a);
    EXPECT_EQ(log, (std::vector<std::string>{"a.enter@0", "a.entered@0"}));
}

TEST_F(SceneFlowTest, PreFrameHooksMayRemoveThemselvesAndAddOthers) {
    Director& d = Director::instance();
    d.runWithScene(Scene::create());
    std::string order;
    // Declared ahead of the hook so that the lambda can capture it by reference: the id is known
    // only once addPreFrameHook returns, which is before the hook first runs.
    int first = 0;
    first = d.addPreFrameHook([&](float) {
        order += '1';
        // The hook goes on using its captures after removing itself, so the Director has to keep
        // the callable alive until it returns.
        d.removePreFrameHook(first);
        // A hook added while hooks are running waits for the next frame: the first frame gives
        // "1", the two after it add one '2' each.
        d.addPreFrameHook([&](float) { order += '2'; });
    });
    // An empty hook is not added, and 0 stands for no hook.
    EXPECT_EQ(d.addPreFrameHook(nullptr), 0);
    frames(1);
    EXPECT_EQ(order, "1");
    frames(2);
    EXPECT_EQ(order, "122");
}

TEST_F(SceneFlowTest, PicturesOfAScreenThatIsGoneAreForgotten) {
    Director& d = Director::instance();
    Scene* title = Scene::create();
    title->addChild(Sprite::create("res/title.png"));
    title->addChild(Sprite::create("res/button.png"));
    d.runWithScene(title);
    frames(1);
    Scene* next = Scene::create();
    next->addChild(Sprite::create("res/button.png"));  // shared with the old screen
    d.replaceScene(TransitionFade::create(0.1f, next));
    // The fade takes 0.1 s = 6 frames, and one more leaves time for the old screen to be let go.
    // The cache then drops the picture only that screen used and keeps the one the new screen
    // still shows.
    frames(7);
    EXPECT_EQ(d.getRunningScene(), next);
    EXPECT_EQ(d.getTextureCache().find("res/title.png"), nullptr);
    EXPECT_NE(d.getTextureCache().find("res/button.png"), nullptr);
}

TEST_F(SceneFlowTest, GoingToTheBackgroundCancelsTouchesInProgress) {
    Director& d = Director::instance();
    d.runWithScene(Scene::create());
    int cancelled = 0, began = 0;
    auto* l = EventListenerTouchAllAtOnce::create();
    l->onTouchesBegan = [&](const std::vector<Touch*>&, Event*) { ++began; };
    l->onTouchesCancelled = [&](const std::vector<Touch*>& touches, Event*) {
        cancelled += int(touches.size());
    };
    d.getEventDispatcher().addEventListenerWithSceneGraphPriority(l, d.getRunningScene());
    // Two fingers in one call arrive as one event, so began counts 1 while cancelled, which adds
    // up touches, reaches 2.
    d.handleTouches(TouchPhase::Began, {{1, {1, 1}}, {2, {2, 2}}});
    // The cancel is delivered within this call: no frame runs before the check, and none would
    // while the animation is stopped.
    d.stopAnimation();
    EXPECT_EQ(cancelled, 2);
    d.handleTouch(TouchPhase::Began, 3, 1, 1);  // nothing arrives while away
    d.handleTouch(TouchPhase::Ended, 1, 1, 1);
    d.startAnimation();
    EXPECT_EQ(began, 1);
    EXPECT_EQ(d.getEventDispatcher().activeTouchCount(), 0u);
}

// A window that rests shows a frame only when it would draw something other than what is on the
// screen: nothing while the scene stands still, every frame while something moves, and a frame
// for each change of text, picture, colour or clip, or when one is asked for.
class RestingWindow : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        Director::instance().setFramesShownOnlyWhenChanged(true);
    }
    // Frames shown (handed to the renderer) during the next n frames.
    int shownDuring(int n) {
        // The renderer and the Director each count frames, and the two must agree, so a frame
        // cannot be counted as shown without reaching the renderer. The check is an EXPECT because
        // a fatal ASSERT cannot be used in a function that returns a value.
        const int before = renderer.frames;
        const uint64_t counted = Director::instance().getFramesShown();
        frames(n);
        EXPECT_EQ(static_cast<uint64_t>(renderer.frames - before),
                  Director::instance().getFramesShown() - counted);
        return renderer.frames - before;
    }
};

TEST_F(RestingWindow, ShowsAFrameOnlyWhenWhatItDrawsChanges) {
    auto* box = Sprite::createPlain(Rect{0, 0, 20, 20}, Color3B{255, 0, 0});
    box->setPosition(100, 100);
    scene->addChild(box);
    auto* label = Label::createWithTTF("score 0", "font.ttf", 20);
    scene->addChild(label);
    EXPECT_EQ(shownDuring(1), 1);  // the first
    EXPECT_EQ(shownDuring(30), 0) << "nothing moves";

    box->runAction(MoveBy::create(0.5f, Vec2{60, 0}));
    EXPECT_EQ(shownDuring(30), 30) << "each frame of the move";
    EXPECT_EQ(shownDuring(10), 0) << "the move is over";
    ASSERT_FALSE(renderer.quads.empty()) << "the last frame shown is the one the renderer holds";

    label->setString("score 1");
    EXPECT_EQ(shownDuring(5), 1);
    // What counts is the picture, not the call: setting the same text and colour again shows no
    // frame.
    label->setString("score 1");
    box->setColor(Color3B{255, 0, 0});  // the same colour: the same picture
    EXPECT_EQ(shownDuring(5), 0);
    box->setOpacity(200);
    EXPECT_EQ(shownDuring(5), 1);
    box->setVisible(false);
    EXPECT_EQ(shownDuring(5), 1);

    Director::instance().showNextFrame();
    EXPECT_EQ(shownDuring(5), 1) << "a frame asked for is shown though it is the same";
}

// A page slid off the screen still runs its actions, but nothing of it shows.
TEST_F(RestingWindow, WhatChangesOutOfSightShowsNoFrame) {
    auto* page = Node::create();
    page->setPosition(-640, 0);
    scene->addChild(page);
    auto* lamp = Sprite::createPlain(Rect{0, 0, 40, 20});
    // The lamp stands at 600 - 640 = -40. The 60 frames below are one whole blink, out and in, and
    // none of them is shown.
    lamp->setPosition(600, 500);  // 40 units left of the design area
    page->addChild(lamp);
    lamp->runAction(RepeatForever::create(Sequence::create({FadeOut::create(0.5f), FadeIn::create(0.5f)})));
    EXPECT_EQ(shownDuring(1), 1);
    EXPECT_EQ(shownDuring(60), 0);
    page->setPosition(0, 0);
    EXPECT_EQ(shownDuring(30), 30) << "in sight, each frame of the blink";
}

TEST_F(RestingWindow, AnotherPictureInTheSamePlaceIsAChange) {
    // Both pictures have the same size, so the quad keeps its place and shape and only the texture
    // tells the two frames apart.
    renderer.addPicture("a.png", 10, 10);
    renderer.addPicture("b.png", 10, 10);
    auto* sprite = Sprite::create("a.png");
    ASSERT_NE(sprite, nullptr);
    scene->addChild(sprite);
    EXPECT_EQ(shownDuring(3), 1);
    sprite->setTexture("b.png");
    EXPECT_EQ(shownDuring(3), 1);
    EXPECT_EQ(renderer.drawnNames(), std::vector<std::string>{"b.png"});
}

TEST_F(RestingWindow, EveryFrameIsShownWhenTheWindowDoesNotRest) {
    Director::instance().setFramesShownOnlyWhenChanged(false);
    scene->addChild(Sprite::createPlain(Rect{0, 0, 20, 20}));
    EXPECT_EQ(shownDuring(10), 10);
}

// A renderer that keeps its picture between frames: a frame that changes only above what held
// still is drawn in part, over the underlay kept of what lies beneath, where anything above was or
// is; whatever changes beneath it, or a frame asked for, is drawn whole.
class PartRecordingRenderer : public enginetest::RecordingRenderer {
  public:
    bool drawsInPart() const override { return true; }
    // Called partway through a frame, so the count is the number of quads drawn so far: those that
    // lie beneath whatever changes.
    void keepUnderlay() override { underlayQuads = quads.size(); }
    bool beginFrameOverUnderlay(const std::vector<Rect>& over) override {
        // The quads start again from nothing, so after a frame in part they hold only what was
        // drawn above the underlay. Returning true tells the Director that the frame may be drawn
        // this way.
        quads.clear();
        areas = over;
        ++partFrames;
        return true;
    }
    void beginFrame(Color4B clear) override {
        RecordingRenderer::beginFrame(clear);
        // A whole frame has no areas, so covered gives false after one.
        areas.clear();
        ++wholeFrames;
    }
    // A single area has to contain the whole rectangle, edges included; a rectangle covered only
    // by two areas together counts as not covered.
    bool covered(const Rect& r) const {
        for (const Rect& a : areas) {
            if (a.minX() <= r.minX() && a.minY() <= r.minY() && a.maxX() >= r.maxX() &&
                a.maxY() >= r.maxY()) {
                return true;
            }
        }
        return false;
    }
    size_t underlayQuads = 0;
    std::vector<Rect> areas;
    int partFrames = 0, wholeFrames = 0;
};

class FramesDrawnInPart : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Takes the place of the fixture's own renderer, so these tests read part and not
        // renderer.
        Director::instance().setRenderer(&part);
        Director::instance().setFramesShownOnlyWhenChanged(true);
        // The order of adding is the order of drawing: the background lowest, then the box, then
        // the note. Anchored at its corner, the background fills the 640 x 1136 design area.
        background = Sprite::createPlain(Rect{0, 0, 640, 1136}, Color3B{0, 0, 80});
        background->setAnchorPoint({0, 0});
        scene->addChild(background);
        box = Sprite::createPlain(Rect{0, 0, 20, 20}, Color3B{255, 0, 0});
        box->setPosition(100, 100);
        scene->addChild(box);
        note = Sprite::createPlain(Rect{0, 0, 40, 10});
        note->setPosition(300, 30);
        scene->addChild(note);
    }
    void TearDown() override {
        // The Director outlives this fixture and holds only a pointer to part, so it must let go
        // before part is destroyed.
        Director::instance().setRenderer(nullptr);
        EngineTest::TearDown();
    }
    PartRecordingRenderer part;
    Sprite* background = nullptr;
    Sprite* box = nullptr;
    Sprite* note = nullptr;
};

TEST_F(FramesDrawnInPart, AMovingBoxIsDrawnInPartWhereItWasAndIsAndAChangeBeneathDrawsWhole) {
    frames(1);
    // Two units a frame for 60 frames. The test runs 37 frames from here, so the box is still
    // moving at the end and each frame has something to draw.
    box->runAction(MoveBy::create(1.0f, Vec2{120, 0}));
    frames(2);  // one to find what holds still, one to keep it
    EXPECT_EQ(part.wholeFrames, 3);
    EXPECT_EQ(part.underlayQuads, 1u) << "the background, beneath the box";
    for (int frame = 0; frame < 20; ++frame) {
        // Taken before the frame runs, because afterwards the box reports only its new place.
        const Rect was = box->getBoundingBox();
        frames(1);
        ASSERT_EQ(part.partFrames, frame + 1);
        // The quads above the underlay, the box and the note, and nothing beneath.
        ASSERT_EQ(part.quads.size(), 2u);
        EXPECT_TRUE(part.covered(was)) << "where the box was is put back";
        EXPECT_TRUE(part.covered(box->getBoundingBox())) << "where it is now is drawn";
        EXPECT_TRUE(part.covered(note->getBoundingBox())) << "the note above is drawn again";
        EXPECT_FALSE(part.covered(Rect{0, 0, 640, 1136})) << "not the whole frame";
    }
    EXPECT_EQ(part.wholeFrames, 3);

    background->setColor(Color3B{0, 0, 90});  // beneath the underlay
    frames(1);
    EXPECT_EQ(part.wholeFrames, 4);
    // Background, box and note again: a whole frame draws the lowest layer too.
    EXPECT_EQ(part.quads.size(), 3u);

    // Leaves room for the two frames that find and keep the underlay again. The count of whole
    // frames is read after them, so it does not matter how many of these were drawn whole.
    frames(3);
    Director::instance().showNextFrame();
    const int whole = part.wholeFrames;
    frames(1);
    EXPECT_EQ(part.wholeFrames, whole + 1) << "a frame asked for is drawn whole";

    Director::instance().setFramesDrawnInPart(false);
    const int inPart = part.partFrames;
    // The box still moves during these ten frames, so they would be drawn in part if the switch
    // had no effect.
    frames(10);
    EXPECT_EQ(part.partFrames, inPart) << "switched off";
}
