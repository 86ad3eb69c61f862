/*
 * Sends touches into a running scene and checks which listeners hear them, in what order and with
 * what coordinates. The tests build small trees of logging layers, register their listeners, feed
 * in touch phases and compare the collected strings with the expected ones, so the order of
 * delivery is checked along with the content. A layer's answer to the beginning of a touch decides
 * whether it gets the later phases. The log belongs to the test and the layers only point to it.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"

using namespace engine;
using enginetest::EngineTest;

// Suites named after what they test, on the shared running-scene fixture.
class TouchDispatch : public EngineTest {};

namespace {

// A layer that logs what its listener receives, as "name:phase:id".
class LoggingLayer : public Layer {
  public:
    // The layer borrows the log and keeps a raw pointer to it, so touches may reach the layer only
    // while that vector is alive. The result is autoreleased: it needs a parent or a retain to
    // outlive the pool.
    static LoggingLayer* create(std::string name, std::vector<std::string>* log, bool claim) {
        auto* l = makeAutoreleased<LoggingLayer>();
        l->name = std::move(name);
        l->log = log;
        l->claim = claim;
        return l;
    }
    // Logs before answering, so a layer that declines a touch still shows that it was offered one.
    bool onTouchBegan(Touch* t, Event*) override {
        record("began", t);
        return claim;
    }
    void onTouchMoved(Touch* t, Event*) override { record("moved", t); }
    void onTouchEnded(Touch* t, Event*) override { record("ended", t); }
    void onTouchCancelled(Touch* t, Event*) override { record("cancelled", t); }
    void onTouchesBegan(const std::vector<Touch*>& ts, Event*) override { recordAll("began", ts); }
    void onTouchesMoved(const std::vector<Touch*>& ts, Event*) override { recordAll("moved", ts); }
    void onTouchesEnded(const std::vector<Touch*>& ts, Event*) override { recordAll("ended", ts); }
    void onTouchesCancelled(const std::vector<Touch*>& ts, Event*) override { recordAll("cancelled", ts); }

    std::string name;
    std::vector<std::string>* log = nullptr;
    bool claim = true;
    Vec2 lastLocation;
    Vec2 lastView;

  private:
    // Keeps both forms of the location, so that a test can read them after the touch has been
    // delivered.
    void record(const char* phase, Touch* t) {
        lastLocation = t->getLocation();
        lastView = t->getLocationInView();
        log->push_back(name + ":" + phase + ":" + std::to_string(t->getId()));
    }
    // Writes one entry per call, however many fingers it carries. The ids are joined without a
    // separator, 1 and 2 giving "12", so tests should keep to single-digit ids. The last locations
    // are not updated here.
    void recordAll(const char* phase, const std::vector<Touch*>& ts) {
        std::string ids;
        for (Touch* t : ts) {
            ids += std::to_string(t->getId());
        }
        log->push_back(name + ":" + phase + ":" + ids);
    }
};

}  // namespace

TEST_F(TouchDispatch, WhatIsDrawnOnTopIsOfferedATouchFirst) {
    std::vector<std::string> log;
    // Nobody claims the touch, so the offer travels through all six layers and the log shows the
    // full order.
    auto* screen = LoggingLayer::create("screen", &log, false);
    auto* low = LoggingLayer::create("low", &log, false);
    auto* high = LoggingLayer::create("high", &log, false);
    auto* later = LoggingLayer::create("later", &log, false);  // same z as high, arrives after it
    auto* child = LoggingLayer::create("child", &log, false);
    auto* below = LoggingLayer::create("below", &log, false);  // negative z: under its parent
    scene->addChild(screen);
    screen->addChild(high, 20);
    screen->addChild(low, 5);
    screen->addChild(later, 20);
    screen->addChild(below, -1);
    low->addChild(child);  // drawn after low, before high
    // The listeners are registered in an order that matches the expected one neither forwards nor
    // backwards, so only the scene graph can explain the result.
    for (LoggingLayer* l : {screen, low, high, later, child, below}) {
        l->listenTouchesOneByOne(false);
    }
    touch(TouchPhase::Began, 0, 10, 10);
    EXPECT_EQ(log, (std::vector<std::string>{"later:began:0", "high:began:0", "child:began:0", "low:began:0",
                                             "screen:began:0", "below:began:0"}));
    log.clear();
    high->setLocalZOrder(20);  // renews its arrival: now on top of "later"
    touch(TouchPhase::Began, 1, 10, 10);
    EXPECT_EQ(log.front(), "high:began:1");
}

// The order is kept between touches and worked out again when the scene graph changes: what is
// added on top, moved below or taken away is offered touches in its new place at once.
TEST_F(TouchDispatch, TheOrderFollowsEveryChangeOfTheSceneGraph) {
    std::vector<std::string> log;
    auto* screen = LoggingLayer::create("screen", &log, false);
    auto* a = LoggingLayer::create("a", &log, false);
    auto* b = LoggingLayer::create("b", &log, false);
    scene->addChild(screen);
    screen->addChild(a, 1);
    screen->addChild(b, 2);
    for (LoggingLayer* l : {screen, a, b}) {
        l->listenTouchesOneByOne(false);
    }
    // Ends each touch it begins, so no finger stays down between the checks. Returns the first
    // entry of this touch alone, or an empty string if nobody was offered it.
    const auto firstOffered = [&](int id) {
        log.clear();
        touch(TouchPhase::Began, id, 10, 10);
        touch(TouchPhase::Ended, id, 10, 10);
        return log.empty() ? std::string() : log.front();
    };
    EXPECT_EQ(firstOffered(0), "b:began:0");
    EXPECT_EQ(firstOffered(1), "b:began:1");  // unchanged: the kept order
    auto* top = LoggingLayer::create("top", &log, false);
    // The z order of 9 counts only among the children of a. Against b it is a's own 1 that
    // matters, and 1 is below 2.
    a->addChild(top, 9);  // inside a, so still below b
    top->listenTouchesOneByOne(false);
    EXPECT_EQ(firstOffered(2), "b:began:2");
    a->setLocalZOrder(3);  // a and its child over b
    EXPECT_EQ(firstOffered(3), "top:began:3");
    top->removeFromParentAndCleanup(true);
    EXPECT_EQ(firstOffered(4), "a:began:4");
    a->pause();  // taking part is asked at each touch, not kept with the order
    EXPECT_EQ(firstOffered(5), "b:began:5");
    a->resume();
    EXPECT_EQ(firstOffered(6), "a:began:6");
}

TEST_F(TouchDispatch, SwallowingPanelKeepsTouchesFromTheScreenBeneath) {
    struct Case {
        bool claim, swallow;
        std::vector<std::string> expected;
    };
    // Swallowing takes effect only together with a claim: with both, the screen logs nothing,
    // while a panel that swallows but declines leaves all three phases to the screen.
    const Case cases[] = {
        {true, true, {"panel:began:1", "panel:moved:1", "panel:ended:1"}},
        {true,
         false,
         {"panel:began:1", "screen:began:1", "panel:moved:1", "screen:moved:1", "panel:ended:1",
          "screen:ended:1"}},
        // Not claimed: the panel sees only the beginning, the screen everything.
        {false, true, {"panel:began:1", "screen:began:1", "screen:moved:1", "screen:ended:1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.claim << c.swallow);
        std::vector<std::string> log;
        auto* screen = LoggingLayer::create("screen", &log, true);
        auto* panel = LoggingLayer::create("panel", &log, c.claim);
        scene->addChild(screen);
        screen->addChild(panel, 20);
        screen->listenTouchesAllAtOnce();
        panel->listenTouchesOneByOne(c.swallow);
        touch(TouchPhase::Began, 1, 100, 100);
        touch(TouchPhase::Moved, 1, 120, 100);
        touch(TouchPhase::Ended, 1, 130, 100);
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(Director::instance().getEventDispatcher().activeTouchCount(), 0u);
        // The log dies at the end of each round, so the layers pointing to it must leave the scene
        // first. Otherwise they would also hear the next case's touches.
        scene->removeAllChildren();
    }
}

TEST_F(TouchDispatch, ClaimedTouchFollowsItsListenerAndOthersFingersGoElsewhere) {
    std::vector<std::string> log;
    auto* top = LoggingLayer::create("top", &log, true);
    auto* bottom = LoggingLayer::create("bottom", &log, true);
    scene->addChild(bottom);
    scene->addChild(top);
    bottom->listenTouchesOneByOne(true);
    auto* topListener = top->listenTouchesOneByOne(true);
    touch(TouchPhase::Began, 3, 0, 0);  // top claims 3
    // Switched off just long enough for finger 4 to begin, so that the lower layer claims it. Once
    // top is back on, the moves of 4 still go to bottom: the claim made at the beginning counts,
    // not who is on top now.
    topListener->setEnabled(false);
    touch(TouchPhase::Began, 4, 0, 0);  // bottom claims 4
    topListener->setEnabled(true);
    touch(TouchPhase::Moved, 4, 5, 5);
    touch(TouchPhase::Moved, 3, 6, 6);
    touch(TouchPhase::Ended, 4, 5, 5);
    touch(TouchPhase::Cancelled, 3, 6, 6);
    EXPECT_EQ(log, (std::vector<std::string>{"top:began:3", "bottom:began:4", "bottom:moved:4", "top:moved:3",
                                             "bottom:ended:4", "top:cancelled:3"}));
    EXPECT_EQ(top->lastLocation, (Vec2{6, 6}));
}

TEST_F(TouchDispatch, AllAtOnceListenersGetEveryFingerOfAnEvent) {
    std::vector<std::string> log;
    auto* screen = LoggingLayer::create("screen", &log, true);
    scene->addChild(screen);
    screen->listenTouchesAllAtOnce();
    // Both fingers arrive in one event, hence a single entry "12" instead of two. In the next
    // event the unknown finger is dropped and the known one still gets through.
    Director::instance().handleTouches(TouchPhase::Began, {{1, {10, 10}}, {2, {20, 20}}});
    Director::instance().handleTouches(TouchPhase::Moved, {{2, {25, 20}}, {7, {0, 0}}});  // 7 never began
    Director::instance().handleTouches(TouchPhase::Ended, {{1, {10, 10}}, {2, {25, 20}}});
    EXPECT_EQ(log, (std::vector<std::string>{"screen:began:12", "screen:moved:2", "screen:ended:12"}));
}

TEST_F(TouchDispatch, ListenersOfNodesOutsideTheSceneHearNothingAndDieWithTheirNode) {
    std::vector<std::string> log;
    auto* panel = LoggingLayer::create("panel", &log, true);
    // No parent holds the panel yet, so without this reference it would be deleted when the pool
    // is emptied.
    panel->retain();
    frames(1);                           // the pool lets go of it
    panel->listenTouchesOneByOne(true);  // not in the scene yet
    touch(TouchPhase::Began, 0, 1, 1);
    touch(TouchPhase::Ended, 0, 1, 1);
    EXPECT_TRUE(log.empty());
    scene->addChild(panel);
    touch(TouchPhase::Began, 0, 1, 1);
    touch(TouchPhase::Ended, 0, 1, 1);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(Director::instance().getEventDispatcher().listenerCount(), 1u);
    // Leaving the scene drops the parent's reference and the release below drops the test's own,
    // which was the last. The listener must go at that moment, without waiting for another frame
    // or touch.
    panel->removeFromParent();
    panel->release();  // deleted
    EXPECT_EQ(Director::instance().getEventDispatcher().listenerCount(), 0u);
    touch(TouchPhase::Began, 0, 1, 1);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(TouchDispatch, PanelRemovedInItsOwnCallbackIsSafe) {
    std::vector<std::string> log;
    auto* panel = LoggingLayer::create("panel", &log, true);
    scene->addChild(panel);
    // Built by hand so that the ended callback can be a lambda. The panel's own touch methods are
    // not registered, so the listener count at the end is about this one only.
    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [](Touch*, Event*) { return true; };
    listener->onTouchEnded = [panel](Touch*, Event*) { panel->removeFromParent(); };
    Director::instance().getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, panel);
    // Empties the pool, so that the scene's reference is what keeps the panel. The ended callback
    // then drops that reference while it is still running.
    frames(1);
    touch(TouchPhase::Began, 0, 1, 1);
    touch(TouchPhase::Ended, 0, 1, 1);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_EQ(Director::instance().getEventDispatcher().listenerCount(), 0u);
}

TEST_F(TouchDispatch, ABeginWithAnIdInUseClosesTheOldTouchFirst) {
    std::vector<std::string> log;
    auto* screen = LoggingLayer::create("screen", &log, true);
    scene->addChild(screen);
    screen->listenTouchesOneByOne(true);
    touch(TouchPhase::Began, 5, 1, 1);
    // The second beginning first cancels the open touch, then starts anew, so the listener sees
    // each beginning closed before the next one.
    touch(TouchPhase::Began, 5, 2, 2);
    touch(TouchPhase::Ended, 5, 2, 2);
    touch(TouchPhase::Ended, 5, 2, 2);  // nothing left to end
    EXPECT_EQ(log, (std::vector<std::string>{"screen:began:5", "screen:cancelled:5", "screen:began:5",
                                             "screen:ended:5"}));
}

TEST_F(TouchDispatch, TouchLocationsConvertIntoALayersSpace) {
    std::vector<std::string> log;
    auto* panel = LoggingLayer::create("panel", &log, true);
    // Moves the layer's origin down by 50, so a touch at y 100 lies at 100 - (-50) = 150 in the
    // layer's own space.
    panel->setPosition(0, -50);
    scene->addChild(panel);
    panel->listenTouchesOneByOne(true);
    touch(TouchPhase::Began, 0, 320, 100);
    EXPECT_EQ(panel->lastLocation, (Vec2{320, 100}));
    EXPECT_EQ(panel->lastView, (Vec2{320, 1036}));  // 1136 - 100, y down
    EXPECT_EQ(Director::instance().convertToGL(panel->lastView), (Vec2{320, 100}));
    EXPECT_EQ(panel->convertToNodeSpace(panel->lastLocation), (Vec2{320, 150}));
    // Non-finite coordinates from a broken host are dropped.
    touch(TouchPhase::Moved, 0, std::numeric_limits<float>::quiet_NaN(), 0);
    // The old location shows that the layer's moved callback was not called, since it would have
    // overwritten the value.
    EXPECT_EQ(panel->lastLocation, (Vec2{320, 100}));
    touch(TouchPhase::Ended, 0, 320, 100);
}
