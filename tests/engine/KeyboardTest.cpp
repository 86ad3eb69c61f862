// Keys through the engine: key touches that act as fingers, and keyboard listeners offered what
// is left, the topmost first.
#include <gtest/gtest.h>

#include "EngineFixture.h"

using namespace engine;
using enginetest::EngineTest;

namespace {

// Logs the touches its all-at-once listener receives as "phase id x,y".
class TouchLog : public Layer {
  public:
    static TouchLog* create(std::vector<std::string>* log) {
        auto* l = makeAutoreleased<TouchLog>();
        l->log = log;
        auto* listener = EventListenerTouchAllAtOnce::create();
        listener->onTouchesBegan = [l](const std::vector<Touch*>& ts, Event*) { l->record("began", ts); };
        listener->onTouchesMoved = [l](const std::vector<Touch*>& ts, Event*) { l->record("moved", ts); };
        listener->onTouchesEnded = [l](const std::vector<Touch*>& ts, Event*) { l->record("ended", ts); };
        Director::instance().getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, l);
        return l;
    }
    std::vector<std::string>* log = nullptr;

  private:
    void record(const char* phase, const std::vector<Touch*>& ts) {
        for (Touch* t : ts) {
            log->push_back(std::string(phase) + " " + std::to_string(t->getId()) + " " +
                           std::to_string(static_cast<int>(t->getLocation().x)) + "," +
                           std::to_string(static_cast<int>(t->getLocation().y)));
        }
    }
};

// A layer whose keyboard listener logs "name:pressed KEY" and uses the keys it is told to.
EventListenerKeyboard* listenKeys(Node* node, const std::string& name, std::vector<std::string>* log,
                                  const std::string& uses) {
    auto* listener = EventListenerKeyboard::create();
    listener->onKeyPressed = [=](const std::string& key) {
        log->push_back(name + ":pressed " + key);
        return sameKeyName(key, uses);
    };
    listener->onKeyReleased = [=](const std::string& key) {
        log->push_back(name + ":released " + key);
        return sameKeyName(key, uses);
    };
    Director::instance().getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, node);
    return listener;
}

class Keys : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene->addChild(TouchLog::create(&log));
        Director& d = Director::instance();
        d.getKeyTouches().setKeys({{"D", 15, {74, 241}}, {"F", 16, {197, 241}}},
                                  {{"Up", {0, 20}}, {"Left", {-20, 0}}}, d.keyTouchDispatch());
        d.getKeyTouches().setEnabledWhen(nullptr);
    }
    void TearDown() override {
        Director& d = Director::instance();
        d.getKeyTouches().setKeys({}, {}, d.keyTouchDispatch());
        EngineTest::TearDown();
    }
    static void key(const std::string& name, bool pressed, bool repeat = false) {
        Director::instance().handleKeyEvent(name, pressed, repeat);
    }
    std::vector<std::string> log;
};

TEST_F(Keys, ALaneKeyIsATouchThatMoveKeysMove) {
    key("D", true);
    key("f", true);  // names are the same key whatever their case
    key("Up", true);
    key("Up", false);
    key("D", false);
    key("Left", true);  // moves the touch of F only, the one still down
    key("F", false);
    key("Left", false);
    key("Up", true);  // no lane key down: nothing moves
    EXPECT_EQ(log, (std::vector<std::string>{"began 15 74,241", "began 16 197,241", "moved 15 74,261",
                                             "moved 16 197,261", "ended 15 74,261", "moved 16 177,261",
                                             "ended 16 177,261"}));
}

TEST_F(Keys, RepeatsAndSecondPressesOfAKeyThatIsDownAreIgnored) {
    key("D", true);
    key("D", true, true);  // the host's key repeat
    key("D", true);        // pressed again without a release in between
    key("Up", true);
    key("Up", true, true);
    key("Up", true);
    key("D", false);
    key("D", false);  // released again: no touch to end
    EXPECT_EQ(log, (std::vector<std::string>{"began 15 74,241", "moved 15 74,261", "ended 15 74,261"}));
}

TEST_F(Keys, KeyTouchesOffAreKeysLikeAnyOther) {
    bool enabled = false;
    Director::instance().getKeyTouches().setEnabledWhen([&enabled] { return enabled; });
    std::vector<std::string> keys;
    listenKeys(scene, "screen", &keys, "");
    key("D", true);  // off: offered to the screen, and no touch
    enabled = true;
    key("D", false);  // its release ends no touch
    key("F", true);
    enabled = false;
    key("F", false);  // a touch begun is always ended
    EXPECT_EQ(keys, (std::vector<std::string>{"screen:pressed D"}));
    EXPECT_EQ(log, (std::vector<std::string>{"began 16 197,241", "ended 16 197,241"}));
}

TEST_F(Keys, TheTopmostListenerIsOfferedAKeyFirstAndMayKeepIt) {
    std::vector<std::string> keys;
    Layer* screen = Layer::create();
    Layer* panel = Layer::create();
    scene->addChild(screen, 1);
    scene->addChild(panel, 2);
    listenKeys(screen, "screen", &keys, "Escape");
    listenKeys(panel, "panel", &keys, "Return");
    key("Return", true);
    key("Escape", true);
    key("Escape", true, true);  // repeats reach no screen
    key("Escape", false);
    panel->removeFromParent();
    key("Return", true);
    EXPECT_EQ(keys, (std::vector<std::string>{"panel:pressed Return", "panel:pressed Escape",
                                              "screen:pressed Escape", "panel:released Escape",
                                              "screen:released Escape", "screen:pressed Return"}));
}

// A text box being edited has the keyboard to itself: lane keys type, they do not touch.
TEST_F(Keys, WhileTextIsEditedOnlyItsEditingKeysAct) {
    struct Recorder : TextInputTarget {
        void insertText(const std::string&) override {}
        void keyPressed(Key k) override { pressed.push_back(k); }
        void textInputDetached() override {}
        std::vector<Key> pressed;
    } target;
    std::vector<std::string> keys;
    listenKeys(scene, "screen", &keys, "");
    Director::instance().setTextInputTarget(&target);
    key("D", true);
    key("Backspace", true);
    key("Backspace", true, true);  // held, it repeats
    key("Left", true);
    key("Keypad Enter", true);
    key("Escape", true);
    Director::instance().setTextInputTarget(nullptr);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(target.pressed,
              (std::vector<Key>{Key::Backspace, Key::Backspace, Key::Left, Key::Return, Key::Escape}));
}

TEST(KeyNames, BackAndConfirm) {
    EXPECT_TRUE(isBackKey("Escape"));
    EXPECT_TRUE(isBackKey("AC Back"));
    EXPECT_TRUE(isBackKey("escape"));
    EXPECT_FALSE(isBackKey("Backspace"));
    EXPECT_TRUE(isConfirmKey("Return"));
    EXPECT_TRUE(isConfirmKey("Keypad Enter"));
    EXPECT_FALSE(isConfirmKey("Space"));
    EXPECT_FALSE(sameKeyName("D", "DD"));
}

}  // namespace
