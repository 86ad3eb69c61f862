/*
 * Feeds touches and keys through the director to an XTLayer that logs its hooks, and compares the
 * log with the expected gestures. Two clocks are in play: nowMs, installed as the gesture clock,
 * decides how long a touch lasted, while frames() runs the director's time, which closes the tap
 * window. Neither moves the other, so a long tap or swipe is reported at the end of its stroke,
 * while a tap needs frames after it. Layers that listen one by one play the part of panels and
 * keep touches and keys from the screen beneath.
 */
#include "kit/XTLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/Menu.h"
#include "engine/Scene.h"

namespace {

using engine::Director;
using engine::TouchPhase;

constexpr float kFrame = 1.0f / 60.0f;

// A screen that writes down every hook it is given.
class RecordingLayer : public XTLayer {
  public:
    static RecordingLayer* create(bool oneByOne) {
        auto* layer = new RecordingLayer();
        // Set before init(), which reads it to choose how the layer listens. A value set later
        // would have no effect.
        layer->oneByOne_ = oneByOne;
        if (!layer->init()) {
            delete layer;
            return nullptr;
        }
        layer->autorelease();
        return layer;
    }
    bool init() override {
        if (!XTLayer::init()) {
            return false;
        }
        if (oneByOne_) {
            // The argument true makes the layer swallow the touches it claims.
            listenTouchesOneByOne(true);
        } else {
            listenTouchesAllAtOnce();
        }
        return true;
    }

    std::vector<std::string> log;
    // One entry for each call of a list hook, giving the number of touches it was handed.
    std::vector<size_t> listSizes;
    float lastDistance = 0;
    float lastSpeed = 0;

    // The touch hooks come in two forms, one with the whole list and one with a single point. The
    // log words differ, so a test can check the order between them.
    void xtTouchesBegan(const std::vector<engine::Touch*>& t, engine::Event*) override {
        listSizes.push_back(t.size());
        log.push_back("list began");
    }
    void xtTouchesMoved(const std::vector<engine::Touch*>& t, engine::Event*) override {
        listSizes.push_back(t.size());
        log.push_back("list moved");
    }
    void xtTouchesEnded(const std::vector<engine::Touch*>& t, engine::Event*) override {
        listSizes.push_back(t.size());
        log.push_back("list ended");
    }
    void xtTouchesBegan(engine::Vec2 p) override { log.push_back("began " + text(p)); }
    void xtTouchesMoved(engine::Vec2 p) override { log.push_back("moved " + text(p)); }
    void xtTouchesEnded(engine::Vec2 p) override { log.push_back("ended " + text(p)); }
    void xtTapGesture(engine::Vec2 p) override { log.push_back("tap " + text(p)); }
    void xtDoubleTapGesture(engine::Vec2 p) override { log.push_back("double " + text(p)); }
    void xtLongTapGesture(engine::Vec2 p) override { log.push_back("long " + text(p)); }
    void xtSwipeGesture(XTTouchDirection d, float distance, float speed) override {
        log.push_back(std::string("swipe ") + directionName(d));
        lastDistance = distance;
        lastSpeed = speed;
    }

    // Only the gestures, without the touch hooks.
    std::vector<std::string> gestures() const {
        std::vector<std::string> out;
        for (const std::string& e : log) {
            // Each gesture entry starts with one of these words, and the entries of the touch
            // hooks start with other words, so the prefix is enough to separate them.
            if (e.rfind("tap", 0) == 0 || e.rfind("double", 0) == 0 || e.rfind("long", 0) == 0 ||
                e.rfind("swipe", 0) == 0) {
                out.push_back(e);
            }
        }
        return out;
    }

  private:
    static std::string text(engine::Vec2 p) {
        // Coordinates are cut to whole numbers, which keeps the log free of decimals and easy to
        // compare.
        return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }
    bool oneByOne_ = false;
};

class XTLayerTest : public testing::Test {
  protected:
    void SetUp() override {
        Director::instance().reset();
        Director::instance().setDesignResolutionSize(640, 1136);
        // The clock captures the fixture, so TearDown has to take it out again before the fixture
        // is destroyed.
        XTLayer::setMillisecondClock([this] { return nowMs; });
        scene = engine::Scene::create();
        layer = RecordingLayer::create(false);
        scene->addChild(layer);
        Director::instance().runWithScene(scene);
    }
    void TearDown() override {
        XTLayer::setMillisecondClock({});
        Director::instance().reset();
    }

    void touch(TouchPhase phase, float x, float y, int id = 0) {
        Director::instance().handleTouch(phase, id, x, y);
    }
    // Moves the director's time only. nowMs stays where it is, so frames do not make a touch
    // longer.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            Director::instance().mainLoop(kFrame);
        }
    }
    // A whole touch from one point to another, lasting ms on the gesture clock.
    void stroke(engine::Vec2 from, engine::Vec2 to, int64_t ms, bool withMove = false) {
        touch(TouchPhase::Began, from.x, from.y);
        if (withMove) {
            touch(TouchPhase::Moved, (from.x + to.x) / 2, (from.y + to.y) / 2);
        }
        // The clock moves between the start and the end, and an optional move in the middle
        // happens at the starting time.
        nowMs += ms;
        touch(TouchPhase::Ended, to.x, to.y);
    }

    int64_t nowMs = 100000;
    engine::Scene* scene = nullptr;
    RecordingLayer* layer = nullptr;
};

TEST_F(XTLayerTest, SwipesAndLongTapsByTravelAndDuration) {
    // The window is 640 x 1136: 30 % is 192 units across and 340.8 units up or down.
    struct Case {
        engine::Vec2 from, to;
        int64_t ms;
        std::string gesture;  // what the end of the touch reports at once; "" for a tap candidate
    };
    // The direction names are the reverse of the travel: a finger moving right reports LEFT, and
    // one moving down reports UP. Callers depend on this mapping. Both limits are strict: travel
    // must exceed 30 % and the duration must stay below 500 ms.
    const Case cases[] = {
        {{100, 500}, {293, 500}, 100, "swipe LEFT"},    // travels right
        {{400, 500}, {200, 510}, 499, "swipe RIGHT"},   // travels left
        {{100, 500}, {292, 500}, 100, ""},              // exactly 30 %: no swipe
        {{100, 500}, {400, 500}, 500, "long 400,500"},  // 500 ms is no swipe but a long tap
        {{300, 900}, {300, 559}, 200, "swipe UP"},      // travels down
        {{300, 100}, {300, 441}, 200, "swipe DOWN"},    // travels up
        {{300, 100}, {300, 440}, 200, ""},              // 340 of 340.8: no swipe
        {{100, 100}, {500, 500}, 100, ""},              // |dx| = |dy| is never a swipe
        {{100, 100}, {500, 500}, 600, "long 500,500"},
        {{100, 100}, {160, 130}, 700, "long 160,130"},  // travelled, held long, not a swipe
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gesture + " after " + std::to_string(c.ms) + " ms");
        layer->log.clear();
        stroke(c.from, c.to, c.ms);
        const std::vector<std::string> g = layer->gestures();
        if (c.gesture.empty()) {
            // g.front() is evaluated only when the check fails, and then the list has at least one
            // entry.
            EXPECT_TRUE(g.empty()) << g.front();
        } else {
            ASSERT_EQ(g.size(), 1u);
            EXPECT_EQ(g[0], c.gesture);
        }
        frames(30);  // let any tap window close before the next case
    }
}

// Speed is distance over milliseconds: 200 units in 100 ms give 2.0. A touch of 0 ms gives an
// infinite speed and is still a swipe.
TEST_F(XTLayerTest, ASwipeReportsItsDistanceAndSpeed) {
    stroke({100, 500}, {300, 500}, 100);
    EXPECT_EQ(layer->gestures(), std::vector<std::string>{"swipe LEFT"});
    EXPECT_FLOAT_EQ(layer->lastDistance, 200.0f);
    EXPECT_FLOAT_EQ(layer->lastSpeed, 2.0f);
    EXPECT_EQ(layer->getDirection(), LEFT);

    layer->log.clear();
    stroke({300, 500}, {100, 500}, 0);
    EXPECT_EQ(layer->gestures(), std::vector<std::string>{"swipe RIGHT"});
    EXPECT_TRUE(std::isinf(layer->lastSpeed));
}

// A tap is held back until it is clear that no second touch follows. The two steps bracket the
// window between 14 and 16 frames, and the reported point is where the touch ended.
TEST_F(XTLayerTest, AShortTouchIsATapWhenTheWindowCloses) {
    stroke({320, 200}, {322, 201}, 80);
    frames(14);  // 0.233 s: the window is still open
    EXPECT_TRUE(layer->gestures().empty());
    frames(2);  // 0.267 s
    EXPECT_EQ(layer->gestures(), std::vector<std::string>{"tap 322,201"});
    frames(30);
    EXPECT_EQ(layer->gestures().size(), 1u);
}

// The same stroke as in the test before, except for one move event. That alone rules out the tap,
// however short the travel.
TEST_F(XTLayerTest, AShortTouchThatMovedIsNoTap) {
    stroke({320, 200}, {322, 201}, 80, true);
    frames(30);
    EXPECT_TRUE(layer->gestures().empty());
}

// The double tap reports where the second touch ended. Three touches within the window cancel out:
// neither a double tap nor a single one is left over.
TEST_F(XTLayerTest, TwoShortTouchesMakeADoubleTapAndThreeMakeNothing) {
    stroke({320, 200}, {320, 200}, 50);
    frames(3);
    stroke({330, 210}, {331, 211}, 50, true);  // a double tap may move
    frames(20);
    EXPECT_EQ(layer->gestures(), std::vector<std::string>{"double 331,211"});

    layer->log.clear();
    for (int i = 0; i < 3; ++i) {
        stroke({320, 200}, {320, 200}, 30);
        frames(2);
    }
    frames(20);
    EXPECT_TRUE(layer->gestures().empty());
}

// The two strokes follow each other with no frame between them. If they counted as short touches,
// the closing window would add a double tap to the list.
TEST_F(XTLayerTest, SwipesAndLongTapsDoNotFeedTheTapWindow) {
    stroke({100, 500}, {400, 500}, 100);  // swipe
    stroke({100, 100}, {100, 100}, 600);  // long tap
    frames(20);
    EXPECT_EQ(layer->gestures(), (std::vector<std::string>{"swipe LEFT", "long 100,100"}));
}

// The point hooks report the first finger only, while the list hooks get both. On release the
// gesture comes first, then the point hook, then the list hook.
TEST_F(XTLayerTest, HooksComeInOrderAndSeeOnlyTheFirstTouch) {
    Director::instance().handleTouches(TouchPhase::Began, {{0, {10, 20}}, {1, {500, 600}}});
    Director::instance().handleTouches(TouchPhase::Moved, {{0, {11, 21}}, {1, {501, 601}}});
    nowMs += 600;
    Director::instance().handleTouches(TouchPhase::Ended, {{0, {12, 22}}, {1, {502, 602}}});
    EXPECT_EQ(layer->log, (std::vector<std::string>{"began 10,20", "list began", "moved 11,21", "list moved",
                                                    "long 12,22", "ended 12,22", "list ended"}));
    EXPECT_EQ(layer->listSizes, (std::vector<size_t>{2, 2, 2}));
}

TEST_F(XTLayerTest, ACancelledTouchCallsNoHook) {
    touch(TouchPhase::Began, 320, 200);
    // Drops the entries of the start, so what remains could only come from the cancel or from a
    // tap window left open.
    layer->log.clear();
    touch(TouchPhase::Cancelled, 320, 200);
    frames(30);
    EXPECT_TRUE(layer->log.empty());
}

TEST_F(XTLayerTest, APanelListeningOneByOneClaimsAndSwallowsEveryTouch) {
    RecordingLayer* panel = RecordingLayer::create(true);
    scene->addChild(panel, 20);
    stroke({320, 200}, {320, 200}, 600);
    EXPECT_EQ(panel->log, (std::vector<std::string>{"began 320,200", "list began", "long 320,200",
                                                    "ended 320,200", "list ended"}));
    // Claimed touches arrive one at a time, so each list holds a single touch.
    EXPECT_EQ(panel->listSizes, (std::vector<size_t>{1, 1}));
    EXPECT_TRUE(layer->log.empty());
}

// A button in its own menu on a layer, writing down its presses.
engine::MenuItem* addButton(XTLayer* on, const std::string& name, std::vector<std::string>* pressed) {
    // Each button gets a menu of its own, so hiding or disabling that menu affects this button
    // alone. The list behind pressed must outlive the button.
    engine::MenuItem* button =
        engine::MenuItemSprite::create(engine::Node::create(), engine::Node::create(),
                                       [name, pressed](engine::Ref*) { pressed->push_back(name); });
    engine::Menu* menu = engine::Menu::create({button});
    on->addChild(menu);
    return button;
}

void press(const std::string& key) {
    Director::instance().handleKeyEvent(key, true, false);
    Director::instance().handleKeyEvent(key, false, false);
}

// Escape and AC Back press the back button, Return and Keypad Enter the main button, and Space
// neither. A key does nothing while its button is not set, is disabled, or sits in a hidden or
// disabled menu. Only four of the nine presses count.
TEST_F(XTLayerTest, BackAndEnterPressTheScreensButtons) {
    std::vector<std::string> pressed;
    engine::MenuItem* back = addButton(layer, "back", &pressed);
    engine::MenuItem* main = addButton(layer, "main", &pressed);
    press("Escape");  // no buttons named yet
    layer->setBackButton(back);
    layer->setMainButton(main);
    press("Escape");
    press("AC Back");
    press("Return");
    press("Keypad Enter");
    press("Space");
    back->setEnabled(false);
    press("Escape");
    back->setEnabled(true);
    back->getParent()->setVisible(false);
    press("Escape");
    back->getParent()->setVisible(true);
    static_cast<engine::Menu*>(main->getParent())->setEnabled(false);
    press("Return");
    EXPECT_EQ(pressed, (std::vector<std::string>{"back", "back", "main", "main"}));
}

// A panel that takes every touch takes every key: what it has no button for presses nothing
// beneath it; the topmost layer with a button for the key is the one pressed.
TEST_F(XTLayerTest, APanelTakesTheKeysFromTheScreenBeneath) {
    std::vector<std::string> pressed;
    layer->setBackButton(addButton(layer, "screen back", &pressed));
    layer->setMainButton(addButton(layer, "screen main", &pressed));
    RecordingLayer* panel = RecordingLayer::create(true);
    scene->addChild(panel, 20);
    // The panel has no main button yet, but the press must not fall through to the screen's.
    press("Return");
    panel->setBackButton(addButton(panel, "panel back", &pressed));
    press("Escape");
    panel->removeFromParent();
    press("Escape");
    // This layer does not claim touches, so keys pass it as well and Return reaches the screen's
    // button again.
    RecordingLayer* overlay = RecordingLayer::create(false);  // a layer that lets touches through
    scene->addChild(overlay, 20);
    press("Return");
    EXPECT_EQ(pressed, (std::vector<std::string>{"panel back", "screen back", "screen main"}));
}

// The layer sits 50 units low, so the window height 200 is 250 in its own space.
TEST_F(XTLayerTest, PointsAreInTheLayersOwnSpace) {
    layer->setPosition(0, -50);
    stroke({320, 200}, {320, 200}, 600);
    EXPECT_EQ(layer->gestures(), std::vector<std::string>{"long 320,250"});
}

TEST_F(XTLayerTest, ButtonMotionShrinksTheSenderFor82Milliseconds) {
    engine::Node* button = engine::Node::create();
    layer->addChild(button);
    layer->buttonMotionNoSE(button);
    EXPECT_FLOAT_EQ(button->getScale(), 0.9f);
    // Four frames are still short of 82 ms, and six are past it.
    frames(4);  // 0.067 s
    EXPECT_FLOAT_EQ(button->getScale(), 0.9f);
    frames(2);  // 0.1 s
    EXPECT_FLOAT_EQ(button->getScale(), 1.0f);
}

TEST_F(XTLayerTest, APanelPopsUpAndDown) {
    RecordingLayer* panel = RecordingLayer::create(true);
    panel->setOpacity(0);
    panel->setPosition(0, -50);
    layer->addChild(panel, 20);
    panel->runAction(panel->popUpNoSE());
    // Nine frames are half of the 0.3 s motion, so the panel must be between its start and its
    // resting place.
    frames(9);
    EXPECT_GT(panel->getPosition().y, -50.0f);
    EXPECT_LT(panel->getPosition().y, 0.0f);
    frames(10);
    EXPECT_EQ(panel->getPosition(), (engine::Vec2{0, 0}));
    EXPECT_EQ(panel->getOpacity(), 255);

    // Keeps the panel alive after popDown() removes it, so its final position and opacity can be
    // read.
    engine::RefPtr<RecordingLayer> keep(panel);
    panel->popDown();
    frames(9);
    EXPECT_EQ(panel->getParent(), layer);
    frames(12);
    EXPECT_EQ(panel->getParent(), nullptr);
    EXPECT_EQ(panel->getPosition(), (engine::Vec2{0, -50}));
    EXPECT_EQ(panel->getOpacity(), 0);
}

TEST(XTLayerClock, MillisecondNowIsTheWallClockUnlessATestSetsOne) {
    // Taken before the clock is replaced. After the reset the time must be at least this again,
    // which a clock stuck at 42 would fail.
    const int64_t before = XTLayer::millisecondNow();
    EXPECT_GT(before, int64_t{1600000000000});  // after 2020 in milliseconds
    XTLayer::setMillisecondClock([] { return int64_t{42}; });
    EXPECT_EQ(XTLayer::millisecondNow(), 42);
    // An empty function brings the wall clock back, and it also keeps the fixed time from reaching
    // later tests.
    XTLayer::setMillisecondClock({});
    EXPECT_GE(XTLayer::millisecondNow(), before);
}

TEST(XTLayerNames, DirectionNames) {
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(XTLayer::directionName(LEFT), "LEFT");
    EXPECT_STREQ(XTLayer::directionName(RIGHT), "RIGHT");
    EXPECT_STREQ(XTLayer::directionName(UP), "UP");
    EXPECT_STREQ(XTLayer::directionName(DOWN), "DOWN");
}

}  // namespace
