// A play from the keyboard through the real backend: key events put on SDL's event queue,
// handed to the engine by the event pump, turned into lane touches by the engine.
#include <SDL.h>

#include <gtest/gtest.h>

#include "../sdl/HeadlessWindow.h"
#include "NodeFinder.h"
#include "PlayFixture.h"
#include "PlayHarness.h"
#include "engine/Director.h"
#include "engine/UserDefault.h"
#include "info/KeySettings.h"
#include "kit/XTLayer.h"
#include "play/GameScene.h"
#include "play/KeyLanes.h"
#include "play/panels/Pause.h"
#include "sdl/EventPump.h"

namespace {

using playtest::PlayAssets;
using playtest::PlayHarness;

struct KeyAt {
    int64_t ms;  // pushed once the play has read this song position
    SDL_Keycode key;
    bool down;
    bool repeat;
};

std::string song(int id) {
    return "{\"id\":" + std::to_string(id) +
           ",\"grp\":1,\"art\":1,\"title\":\"T\",\"artist\":\"A\",\"bpm\":\"100\"}";
}

// Runs the play until it hands its result over (a minute at most), putting each key on SDL's
// queue once the play has read its time; how many keys were put there.
size_t playThrough(PlayHarness& harness, sdl::EventPump& pump, const std::vector<KeyAt>& keys) {
    size_t next = 0;
    GameScene* game = harness.game();
    for (int frame = 0; game != nullptr && frame < 60 * 60 && !harness.handedOver(); ++frame) {
        while (next < keys.size() && game->isMusicStarted() && game->getSequenceMs() >= keys[next].ms) {
            SDL_Event e{};
            e.type = keys[next].down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.keysym.sym = keys[next].key;
            e.key.repeat = keys[next].repeat ? 1 : 0;
            SDL_PushEvent(&e);
            ++next;
        }
        if (!pump.poll()) {
            break;
        }
        harness.step();
    }
    return next;
}

// 100 BPM: 4 counts a millisecond, windows ±1000, 1100, 1200 counts, judged from 250 ms before.
// Taps on lane 1 at 2400 and 2600 ms, a chord on lanes 2 and 4 at 4800, an up flick on lane 2 at
// 7200; five notes of 200000 points.
//  - D goes down at 2400 (perfect) and is held to 2700 while the keyboard repeats it: a repeat is
//    no new touch, so the tap at 2600 finds its lane held since before it and is missed;
//  - F and J at 4800: both perfect;
//  - F at 7200, then the up arrow at 7250 moves its touch 20 units up: perfect.
TEST(KeyboardPlay, KeysThroughSdlsEventQueuePlayAsFingers) {
    std::unique_ptr<sdl::Window> window = openHeadlessWindow(640, 1136);
    ASSERT_NE(window, nullptr);
    PlayAssets assets;
    assets.addSilentSong(941, 9000);
    assets.addChart(941, 1, "#BPM 100\n#00211:010100000000000000000000\n#00312:01\n#00314:01\n#00412:02\n");
    PlayHarness harness(assets.dir());
    KeyLanes::install(KeyLanes::defaults());
    harness.open(song(941), 1, PlayHarness::Fingers::None);
    sdl::EventPump pump(*window, engine::Director::instance());
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    const std::vector<KeyAt> keys = {
        {2400, SDLK_d, true, false},  {2450, SDLK_d, true, true},   {2500, SDLK_d, true, true},
        {2550, SDLK_d, true, true},   {2600, SDLK_d, true, true},   {2650, SDLK_d, true, true},
        {2700, SDLK_d, false, false}, {4800, SDLK_f, true, false},  {4800, SDLK_j, true, false},
        {4850, SDLK_f, false, false}, {4850, SDLK_j, false, false}, {7200, SDLK_f, true, false},
        {7250, SDLK_UP, true, false}, {7300, SDLK_f, false, false}, {7300, SDLK_UP, false, false},
    };
    ASSERT_EQ(playThrough(harness, pump, keys), keys.size());
    ASSERT_TRUE(harness.handedOver());
    EXPECT_EQ(harness.grades(), (std::vector<int>{3, 0, 3, 3, 3}));
    const playtest::Result r = harness.result();
    EXPECT_EQ(r.perfect, 4);
    EXPECT_EQ(r.miss, 1);
    EXPECT_EQ(r.score, 800000);
}

// The comma as a lane key, spelt "Comma" in the preferences entry: 100 BPM, taps on lane 5 at
// 2400 ms and on lane 1 at 4800 ms, each hit on time through SDL's queue (perfect, 500000 each).
TEST(KeyboardPlay, TheCommaIsALaneKeyWhenTheMapSaysComma) {
    std::unique_ptr<sdl::Window> window = openHeadlessWindow(640, 1136);
    ASSERT_NE(window, nullptr);
    PlayAssets assets;
    assets.addSilentSong(942, 7000);
    assets.addChart(942, 1, "#BPM 100\n#00215:01\n#00311:01\n");
    PlayHarness harness(assets.dir());
    engine::UserDefault::instance().setStringForKey(KeyLanes::kPreferenceKey, "Z,X,C,M,Comma");
    KeyLanes::install();
    engine::UserDefault::instance().removeKey(KeyLanes::kPreferenceKey);
    harness.open(song(942), 1, PlayHarness::Fingers::None);
    sdl::EventPump pump(*window, engine::Director::instance());
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    const std::vector<KeyAt> keys = {
        {2400, SDLK_COMMA, true, false},
        {2450, SDLK_COMMA, false, false},
        {4800, SDLK_z, true, false},
        {4850, SDLK_z, false, false},
    };
    const size_t pushed = playThrough(harness, pump, keys);
    KeyLanes::install(KeyLanes::defaults());
    EXPECT_EQ(pushed, keys.size());
    ASSERT_TRUE(harness.handedOver());
    EXPECT_EQ(harness.grades(), (std::vector<int>{3, 3}));
    EXPECT_EQ(harness.result().score, 1000000);
}

// Presses a key and lets it go through SDL's queue and the event pump.
void pressThroughSdl(sdl::EventPump& pump, SDL_Keycode key) {
    for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = key;
        SDL_PushEvent(&e);
        ASSERT_TRUE(pump.poll());
    }
}

// The keys set on the key settings panel, pressed there through SDL's queue as SDL names them,
// then play the lanes they were set for. 100 BPM: a tap on each lane from the left, 1200 ms
// apart from 2400 ms, then an up flick on lane 3 at 9600 ms; six notes, all perfect only if every
// key plays its own lane and the new up key flicks.
TEST(KeyboardPlay, TheKeysSetOnTheKeySettingsPanelPlayTheirLanes) {
    std::unique_ptr<sdl::Window> window = openHeadlessWindow(640, 1136);
    ASSERT_NE(window, nullptr);
    PlayAssets assets;
    assets.addSilentSong(944, 12000);
    assets.addChart(944, 1,
                    "#BPM 100\n#00211:01\n#00212:0001\n#00313:01\n#00314:0001\n#00415:01\n#00513:02\n");
    PlayHarness harness(assets.dir());
    engine::UserDefault::instance().removeKey(KeyLanes::kPreferenceKey);
    KeyLanes::install(KeyLanes::defaults());
    engine::Director& director = engine::Director::instance();
    director.runWithScene(XTLayer::sceneWith<KeySettings>());
    sdl::EventPump pump(*window, director);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // A doubled key on the way is refused and changes nothing.
    for (const SDL_Keycode key :
         {SDLK_a, SDLK_a, SDLK_s, SDLK_KP_5, SDLK_LSHIFT, SDLK_COMMA, SDLK_i, SDLK_k, SDLK_j, SDLK_l}) {
        pressThroughSdl(pump, key);
        director.mainLoop(1.0f / 60.0f);
    }
    EXPECT_EQ(engine::UserDefault::instance().getStringForKey(KeyLanes::kPreferenceKey),
              "A,S,Keypad 5,Left Shift,Comma,I,K,J,L");
    director.reset();

    harness.open(song(944), 1, PlayHarness::Fingers::None);
    const std::vector<KeyAt> keys = {
        {2400, SDLK_a, true, false},      {2450, SDLK_a, false, false},      {3600, SDLK_s, true, false},
        {3650, SDLK_s, false, false},     {4800, SDLK_KP_5, true, false},    {4850, SDLK_KP_5, false, false},
        {6000, SDLK_LSHIFT, true, false}, {6050, SDLK_LSHIFT, false, false}, {7200, SDLK_COMMA, true, false},
        {7250, SDLK_COMMA, false, false}, {9600, SDLK_KP_5, true, false},    {9650, SDLK_i, true, false},
        {9700, SDLK_KP_5, false, false},  {9700, SDLK_i, false, false},
    };
    const size_t pushed = playThrough(harness, pump, keys);
    engine::UserDefault::instance().removeKey(KeyLanes::kPreferenceKey);
    KeyLanes::install(KeyLanes::defaults());
    EXPECT_EQ(pushed, keys.size());
    ASSERT_TRUE(harness.handedOver());
    EXPECT_EQ(harness.grades(), (std::vector<int>{3, 3, 3, 3, 3, 3}));
    EXPECT_EQ(harness.result().score, 1000000);
}

// A game pad plugged in (SDL's virtual joystick): Back pauses the play, B resumes it, as Escape
// does, and the autoplayed play stays perfect. 100 BPM, notes at 2400 and 4800 ms; the pause is
// between them.
TEST(KeyboardPlay, APadsBackPausesAndItsBResumes) {
    std::unique_ptr<sdl::Window> window = openHeadlessWindow(640, 1136);
    ASSERT_NE(window, nullptr);
    PlayAssets assets;
    assets.addSilentSong(943, 8000);
    assets.addChart(943, 1, "#BPM 100\n#00213:01\n#00313:01\n");
    PlayHarness harness(assets.dir());
    harness.open(song(943), 1, PlayHarness::Fingers::Autoplay);
    sdl::EventPump pump(*window, engine::Director::instance());
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // The hidden window never has the focus, without which SDL drops a pad's events.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    const int device =
        SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0, SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    ASSERT_TRUE(pump.poll());
    ASSERT_EQ(pump.pads().openCount(), 1u);
    SDL_Joystick* stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
    const auto press = [&](int button) {
        SDL_JoystickSetVirtualButton(stick, button, SDL_PRESSED);
        pump.poll();
        SDL_JoystickSetVirtualButton(stick, button, SDL_RELEASED);
        pump.poll();
    };

    GameScene* game = harness.game();
    ASSERT_NE(game, nullptr);
    for (int frame = 0; frame < 60 * 20 && game->getNowCount() < 12000; ++frame) {
        ASSERT_TRUE(pump.poll());
        harness.step();
    }
    ASSERT_GE(game->getNowCount(), 12000);  // 3000 ms, between the notes
    press(SDL_CONTROLLER_BUTTON_BACK);
    EXPECT_FALSE(game->isRunning());
    EXPECT_NE(testsupport::findFirst<Pause>(game), nullptr);
    for (int i = 0; i < 60; ++i) {
        harness.step();
    }
    press(SDL_CONTROLLER_BUTTON_B);
    EXPECT_TRUE(game->isRunning());
    playThrough(harness, pump, {});
    SDL_JoystickDetachVirtual(device);
    pump.poll();
    EXPECT_EQ(pump.pads().openCount(), 0u);
    SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
    ASSERT_TRUE(harness.handedOver());
    EXPECT_EQ(harness.result().score, 1000000);
}

}  // namespace
