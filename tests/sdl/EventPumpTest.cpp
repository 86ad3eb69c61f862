/*
 * Feeds made-up SDL events through the real SDL queue into the event pump and checks what comes
 * out on the engine's side: touches, wheel turns, key names, typed text and calls to the
 * application's handlers. The fixture runs a scene whose touch listener writes into a list; a test
 * pushes events, polls the pump and compares that list or a recorder of its own. The director is
 * one instance shared by the fixture's tests, so it is reset after each of them. Finger numbering
 * and game pad button names are also tested by themselves, without a window.
 */
#include "sdl/EventPump.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include "HeadlessWindow.h"
#include "engine/Engine.h"
#include "engine/Keyboard.h"
#include "sdl/Window.h"

namespace {

TEST(FingerIds, GivesTheLowestFreeIdAndTakesItBackOnLift) {
    sdl::FingerIds ids;
    EXPECT_EQ(ids.press(9001), 1);
    EXPECT_EQ(ids.press(42), 2);
    EXPECT_EQ(ids.press(9001), 1);  // the same finger again
    EXPECT_EQ(ids.lift(9001), 1);
    EXPECT_EQ(ids.find(9001), -1);
    // Id 1 was given back while 2 is still held, so the next finger gets 1 and the one after it
    // skips to 3.
    EXPECT_EQ(ids.press(7), 1);
    EXPECT_EQ(ids.press(8), 3);
    EXPECT_EQ(ids.lift(12345), -1);  // never pressed
    // Fingers 42, 7 and 8 are still down here, so the loop adds new fingers until the table is
    // full, and each of them must still get an id.
    for (int64_t f = 100; ids.size() < sdl::FingerIds::kMaxFingers; ++f) {
        EXPECT_GT(ids.press(f), 0);
    }
    EXPECT_EQ(ids.press(-1), -1);  // every id taken
}

// One touch as the listener saw it. The values are copied out of the Touch, so an entry keeps the
// place and time of its own phase whatever becomes of the object later.
struct Seen {
    engine::TouchPhase phase;
    int id;
    engine::Vec2 at;
    engine::InputTime time;
};

// Stands in for a text field. Text is appended, so several input events would join into one
// string, while editing keys are kept apart in their order of arrival.
class Recorder : public engine::TextInputTarget {
  public:
    void insertText(const std::string& utf8) override { text += utf8; }
    void keyPressed(engine::Key key) override { keys.push_back(key); }
    void textInputDetached() override {}
    std::string text;
    std::vector<engine::Key> keys;
};

class EventPumpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = openHeadlessWindow(400, 400);
        ASSERT_NE(window, nullptr);
        // The picture is scaled by min(400 / 200, 400 / 100) = 2 to 400 × 200 pixels, which leaves
        // a bar of (400 - 200) / 2 = 100 pixels above and below it. The director gets the same
        // design size, as the expected positions rest on both.
        window->setDesignSize({200, 100});
        director.setDesignResolutionSize(200, 100);
        director.setFrameSize(window->frameSize());
        auto* scene = engine::Scene::create();
        auto* listener = engine::EventListenerTouchAllAtOnce::create();
        const auto record = [this](engine::TouchPhase phase) {
            // The handler outlives the call that makes it, so it holds its own copy of the phase.
            // One body thus serves all four callbacks.
            return [this, phase](const std::vector<engine::Touch*>& touches, engine::Event*) {
                for (const engine::Touch* t : touches) {
                    seen.push_back({phase, t->getId(), t->getLocation(), t->getTime()});
                }
            };
        };
        listener->onTouchesBegan = record(engine::TouchPhase::Began);
        listener->onTouchesMoved = record(engine::TouchPhase::Moved);
        listener->onTouchesEnded = record(engine::TouchPhase::Ended);
        listener->onTouchesCancelled = record(engine::TouchPhase::Cancelled);
        director.getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, scene);
        director.runWithScene(scene);
        director.mainLoop(0);
        pump = std::make_unique<sdl::EventPump>(*window, director);
        // The queue belongs to the whole process. Events left in it by opening the window or by an
        // earlier test are dropped, so that they do not mix with the test's own.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        // The pump was built on the window and the director, so it goes before either of them is
        // reset or destroyed.
        pump.reset();
        director.reset();
        window.reset();
    }

    // SDL copies the event into its queue, so a caller may change its own event and push it again.
    static void push(SDL_Event e) { SDL_PushEvent(&e); }
    static SDL_Event mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            // The left button is marked as held in each motion made here, even one sent before any
            // press. The pump therefore has to go by the presses it has seen, not by this flag,
            // for such a motion to give no touch.
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        return e;
    }
    static SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        // SDL gives finger positions as fractions of the window, not in pixels. With 400 pixels,
        // 0.75 is pixel 300, which is design x = 300 / 2 = 150 and y = 100 - (300 - 100) / 2 = 0.
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }

    engine::Director& director = engine::Director::instance();
    std::unique_ptr<sdl::Window> window;
    std::unique_ptr<sdl::EventPump> pump;
    std::vector<Seen> seen;
};

TEST_F(EventPumpTest, TheMouseIsTouchZeroInDesignUnits) {
    push(mouse(SDL_MOUSEMOTION, 10, 10));  // no button down: not a touch
    push(mouse(SDL_MOUSEBUTTONDOWN, 200, 280));
    // The motion goes to the top left corner of the picture and the release to its bottom right
    // one. Design y grows upwards, so these are (0, 100) and (200, 0).
    push(mouse(SDL_MOUSEMOTION, 0, 100));
    push(mouse(SDL_MOUSEBUTTONUP, 400, 300));
    EXPECT_TRUE(pump->poll());
    // Scale 2 and a 100-pixel bar: pixel (x, y) is design (x / 2, 100 - (y - 100) / 2).
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].phase, engine::TouchPhase::Began);
    EXPECT_EQ(seen[0].id, 0);
    EXPECT_EQ(seen[0].at, (engine::Vec2{100, 10}));
    EXPECT_EQ(seen[1].phase, engine::TouchPhase::Moved);
    EXPECT_EQ(seen[1].at, (engine::Vec2{0, 100}));
    EXPECT_EQ(seen[2].phase, engine::TouchPhase::Ended);
    EXPECT_EQ(seen[2].at, (engine::Vec2{200, 0}));
}

// Each touch carries the moment SDL stamped on its event, on the input clock; a lane key's touch
// the moment of its key.
TEST_F(EventPumpTest, TouchesAndKeyTouchesCarryTheMomentsOfTheirEvents) {
    // The stamps below go back as far as 30 ms before now. The times are unsigned, so on a clock
    // that has just started the subtraction would wrap round to a huge number.
    while (sdl::EventPump::inputClockMs() < 100) {
        SDL_Delay(10);
    }
    const uint64_t now = sdl::EventPump::inputClockMs();
    const auto stamped = [](SDL_Event e, uint64_t at) {
        // SDL's stamp has 32 bits and the input clock 64. Both hold the same number until the
        // clock passes 2^32 ms, about 49 days.
        e.common.timestamp = static_cast<Uint32>(at);
        SDL_PeepEvents(&e, 1, SDL_ADDEVENT, 0, 0);  // SDL_PushEvent would stamp it now
    };
    director.getKeyTouches().setKeys({{"K", 15, {50, 50}}}, {}, director.keyTouchDispatch());
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_k;
    stamped(mouse(SDL_MOUSEBUTTONDOWN, 200, 280), now - 30);
    stamped(mouse(SDL_MOUSEBUTTONUP, 200, 280), now - 20);
    stamped(finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f), now - 12);
    stamped(key, now - 4);
    key.type = SDL_KEYUP;
    stamped(key, now + 3);  // stamped ahead of the clock: taken as it says
    EXPECT_TRUE(pump->poll());
    // K has been released by now, so taking the keys away adds no sixth touch to the list.
    director.getKeyTouches().setKeys({}, {}, director.keyTouchDispatch());
    ASSERT_EQ(seen.size(), 5u);
    const uint64_t expected[] = {now - 30, now - 20, now - 12, now - 4, now + 3};
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].time, expected[i]) << i;
    }
    EXPECT_EQ(seen[3].id, 15);
}

// The wheel reaches the one-by-one listeners at the pointer, in lines away from the player
// whichever way the system turns it.
TEST_F(EventPumpTest, TheWheelArrivesAtThePointerInLinesAwayFromThePlayer) {
    std::vector<std::pair<engine::Vec2, float>> turns;
    auto* listener = engine::EventListenerTouchOneByOne::create();
    // This listener claims no touches; it is there for the wheel.
    listener->onTouchBegan = [](engine::Touch*, engine::Event*) { return false; };
    listener->onWheel = [&turns](engine::Vec2 at, float lines) {
        turns.emplace_back(at, lines);
        return true;
    };
    director.getEventDispatcher().addEventListenerWithSceneGraphPriority(listener,
                                                                         director.getRunningScene());
    for (const auto& [direction, y] :
         {std::pair{SDL_MOUSEWHEEL_NORMAL, 2.0f}, {SDL_MOUSEWHEEL_FLIPPED, 2.0f}}) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        // SDL reports a flipped wheel with its sign reversed, so the pump has to negate it: the
        // same 2 arrives as 2 lines in the first event and as -2 in the second.
        e.wheel.direction = direction;
        // SDL carries the turn both as whole steps and as a fraction. Both are set to the same
        // amount, so the result does not depend on which one is read.
        e.wheel.y = static_cast<Sint32>(y);
        e.wheel.preciseY = y;
        e.wheel.mouseX = 200;
        e.wheel.mouseY = 280;
        push(e);
    }
    EXPECT_TRUE(pump->poll());
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(turns[0].first, (engine::Vec2{100, 10}));
    EXPECT_FLOAT_EQ(turns[0].second, 2);
    EXPECT_FLOAT_EQ(turns[1].second, -2);
    // Turning the wheel must not look like a touch to the scene's other listener.
    EXPECT_TRUE(seen.empty());
}

TEST_F(EventPumpTest, FingersGetSmallIdsThatAreReusedAfterLift) {
    push(finger(SDL_FINGERDOWN, 5001, 0.5f, 0.5f));    // design (100, 50)
    push(finger(SDL_FINGERDOWN, 5002, 0.25f, 0.25f));  // design (50, 100)
    push(finger(SDL_FINGERMOTION, 5002, 0.25f, 0.5f));
    // Lifting 5001 frees id 1 while 5002 keeps id 2, so 5003 below comes in as touch 1 again.
    push(finger(SDL_FINGERUP, 5001, 0.5f, 0.5f));
    push(finger(SDL_FINGERDOWN, 5003, 0.75f, 0.75f));  // design (150, 0)
    push(finger(SDL_FINGERMOTION, 777, 0.1f, 0.1f));   // a finger never seen down
    pump->poll();
    struct Expected {
        engine::TouchPhase phase;
        int id;
        engine::Vec2 at;
    };
    const std::vector<Expected> expected{{engine::TouchPhase::Began, 1, {100, 50}},
                                         {engine::TouchPhase::Began, 2, {50, 100}},
                                         {engine::TouchPhase::Moved, 2, {50, 50}},
                                         {engine::TouchPhase::Ended, 1, {100, 50}},
                                         {engine::TouchPhase::Began, 1, {150, 0}}};
    // Six events give five touches, since the motion of the unknown finger is dropped. The count
    // is asserted because the loop below indexes both lists.
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].phase, expected[i].phase);
        EXPECT_EQ(seen[i].id, expected[i].id);
        EXPECT_EQ(seen[i].at, expected[i].at);
    }
}

TEST_F(EventPumpTest, MinimisingAndRestoringAndQuittingReachTheHandlers) {
    std::vector<std::string> calls;
    // The handlers are given by position: quit, background, foreground.
    pump->setHandlers({[&] { calls.push_back("quit"); }, [&] { calls.push_back("background"); },
                       [&] { calls.push_back("foreground"); }});
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_MINIMIZED;
    push(e);
    push(e);  // already in the background
    e.window.event = SDL_WINDOWEVENT_RESTORED;
    push(e);
    e = SDL_Event{};
    // SDL sends these two events on mobile systems, where there is no window to minimise. They
    // have to end in the same handlers as the window events above.
    e.type = SDL_APP_WILLENTERBACKGROUND;
    push(e);
    e.type = SDL_APP_DIDENTERFOREGROUND;
    push(e);
    // Five events make four calls, as the second minimise changes nothing. The quit is polled
    // separately to show that poll() returns true up to then and false once it has been asked to
    // quit.
    EXPECT_TRUE(pump->poll());
    e.type = SDL_QUIT;
    push(e);
    EXPECT_FALSE(pump->poll());
    EXPECT_EQ(calls,
              (std::vector<std::string>{"background", "foreground", "background", "foreground", "quit"}));
}

TEST_F(EventPumpTest, TouchesStillDownAreCancelledWhenTheAppGoesToTheBackground) {
    push(mouse(SDL_MOUSEBUTTONDOWN, 200, 280));          // design (100, 10)
    push(finger(SDL_FINGERDOWN, 5001, 0.5f, 0.5f));      // id 1, design (100, 50)
    push(finger(SDL_FINGERMOTION, 5001, 0.25f, 0.25f));  // design (50, 100)
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_MINIMIZED;
    push(e);
    push(finger(SDL_FINGERUP, 5001, 0.25f, 0.25f));  // already cancelled
    pump->poll();
    // Two presses, one move and two cancels. The finger's later release adds nothing, so no touch
    // ends twice.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[3].phase, engine::TouchPhase::Cancelled);
    EXPECT_EQ(seen[3].id, 0);
    EXPECT_EQ(seen[3].at, (engine::Vec2{100, 10}));
    EXPECT_EQ(seen[4].phase, engine::TouchPhase::Cancelled);
    EXPECT_EQ(seen[4].id, 1);
    // A cancelled touch reports its last known place, here the one from the motion and not (100,
    // 50) where the finger went down.
    EXPECT_EQ(seen[4].at, (engine::Vec2{50, 100}));
}

TEST_F(EventPumpTest, TypedTextAndEditingKeysGoToTheTextBeingEdited) {
    Recorder target;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_BACKSPACE;
    push(e);  // nothing is being edited yet
    // Polled before a target is set, so that this backspace is handled while there is nowhere for
    // it to go. Left in the queue, it would reach the target as a third key.
    pump->poll();
    director.setTextInputTarget(&target);
    EXPECT_TRUE(SDL_IsTextInputActive());
    e = SDL_Event{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, "名前", sizeof e.text.text);
    push(e);
    e = SDL_Event{};
    e.type = SDL_KEYDOWN;
    // The letter A is not an editing key and must not show up in the keys. Letters arrive as
    // SDL_TEXTINPUT, so passing on the key press as well would report them twice.
    for (const SDL_Keycode key : {SDLK_BACKSPACE, SDLK_RETURN, SDLK_a}) {
        e.key.keysym.sym = key;
        push(e);
    }
    pump->poll();
    EXPECT_EQ(target.text, "名前");
    EXPECT_EQ(target.keys, (std::vector<engine::Key>{engine::Key::Backspace, engine::Key::Return}));
    // The target is a local of this test, and the director is reset only after the test body has
    // ended. It is detached here so that no pointer to it is left behind.
    director.setTextInputTarget(nullptr);
    EXPECT_FALSE(SDL_IsTextInputActive());
}

// The buttons of a game pad, by the names the engine gets, and which of them are "back" and "go".
TEST(GamePads, ButtonsHaveKeyNames) {
    struct Case {
        int button;
        const char* name;
        bool back, go;
    };
    for (const Case& c : {Case{SDL_CONTROLLER_BUTTON_BACK, "Pad Back", true, false},
                          Case{SDL_CONTROLLER_BUTTON_B, "Pad B", true, false},
                          Case{SDL_CONTROLLER_BUTTON_A, "Pad A", false, true},
                          Case{SDL_CONTROLLER_BUTTON_START, "Pad Start", false, true},
                          Case{SDL_CONTROLLER_BUTTON_X, "Pad X", false, false},
                          Case{SDL_CONTROLLER_BUTTON_GUIDE, "Pad Guide", false, false},
                          Case{SDL_CONTROLLER_BUTTON_DPAD_LEFT, "Pad Left", false, false},
                          Case{SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "Pad Right Shoulder", false, false}}) {
        SCOPED_TRACE(c.name);
        const char* name = sdl::GamePads::buttonName(c.button);
        // Asserted, because the checks below use the name as a string.
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, c.name);
        // The engine tells "back" and "go" by the name alone, so a changed spelling on one side
        // would cut the button off from its meaning.
        EXPECT_EQ(engine::isBackKey(name), c.back);
        EXPECT_EQ(engine::isConfirmKey(name), c.go);
    }
    // These two values lie just outside the range of buttons, one at each end. There is no name
    // for them, so callers have to expect a null pointer.
    EXPECT_EQ(sdl::GamePads::buttonName(SDL_CONTROLLER_BUTTON_INVALID), nullptr);
    EXPECT_EQ(sdl::GamePads::buttonName(SDL_CONTROLLER_BUTTON_MAX), nullptr);
}

// SDL's virtual joystick stands in for a pad plugged in: the pump opens it when SDL says it was
// added, its buttons then arrive as key presses and releases, and it is closed when unplugged.
TEST_F(EventPumpTest, APadPluggedInIsOpenedAndItsButtonsArriveAsKeys) {
    std::vector<std::string> keys;
    auto* listener = engine::EventListenerKeyboard::create();
    listener->onKeyPressed = [&keys](const std::string& name) {
        keys.push_back("down " + name);
        return true;
    };
    listener->onKeyReleased = [&keys](const std::string& name) {
        keys.push_back("up " + name);
        return true;
    };
    director.getEventDispatcher().addEventListenerWithSceneGraphPriority(listener,
                                                                         director.getRunningScene());

    // SDL drops a pad's events while no window has the focus, as the hidden test window never has.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The pad has no axes and no hats, just one button for each that SDL's controller layout
    // knows.
    const int device =
        SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0, SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    // A device index can shift when pads come and go, while the instance id stays with this pad
    // for as long as it is plugged in.
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
    pump->poll();
    EXPECT_EQ(pump->pads().openCount(), 1u);
    // SDL finds a joystick by its instance id only while it is open, and the test does not open
    // it. A result here therefore also shows that the pump did.
    SDL_Joystick* stick = SDL_JoystickFromInstanceID(id);
    ASSERT_NE(stick, nullptr);
    for (const int button : {SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_A}) {
        for (const Uint8 state : {SDL_PRESSED, SDL_RELEASED}) {
            SDL_JoystickSetVirtualButton(stick, button, state);
            // SDL turns the button's current state into an event when it is polled. Setting
            // pressed and released before a single poll would leave just the last state, and the
            // press would be lost.
            pump->poll();
        }
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"down Pad Back", "up Pad Back", "down Pad A", "up Pad A"}));

    SDL_JoystickDetachVirtual(device);
    pump->poll();
    EXPECT_EQ(pump->pads().openCount(), 0u);
    // The hint applies to the whole process, so it is put back for the tests that follow.
    SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
}

}  // namespace
