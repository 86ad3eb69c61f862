// A play in a window on an X server of its own (Xvfb), its frames on the wall clock, not a fixed
// step: a finger and a lane key put on SDL's event queue with SDL timestamps of their own, a few
// milliseconds apart between two frames, are judged at those moments rather than at the frame
// that takes them up. The song follows the wall clock (a silent output advanced by the time gone
// before each frame), and what is asserted holds however long the frames take on a busy machine.
#include <SDL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "../sdl/HeadlessWindow.h"
#include "../sdl/XServer.h"
#include "PlayFixture.h"
#include "PlayHarness.h"
#include "engine/Director.h"
#include "play/GameScene.h"
#include "play/KeyLanes.h"
#include "play/auto/AutoPlayer.h"
#include "sdl/EventPump.h"
#include "sdl/Window.h"

namespace {

using playtest::PlayAssets;
using playtest::PlayHarness;

constexpr int kSong = 953;
constexpr int64_t kChordMs = 1200;  // 100 BPM: the second half of the first bar
constexpr int kSampleRate = 44100;
constexpr uint64_t kFrameMs = 16;

// The game's frame loop on SDL's clock: wait for the frame, taking SDL's events in meanwhile so
// that they are timed when they come, then hand them over and run the frame, whose song has moved
// on by the wall time gone.
class WallClockFrames {
  public:
    WallClockFrames(PlayHarness& harness, sdl::EventPump& pump)
        : harness_(harness), pump_(pump), start_(SDL_GetTicks64()), last_(start_) {}

    void waitUntil(uint64_t ms) const {
        while (SDL_GetTicks64() < ms) {
            sdl::EventPump::gather();
            SDL_Delay(1);
        }
    }
    void frame() {
        waitUntil(last_ + kFrameMs);
        run();
    }
    // The frame at once.
    void run() {
        const uint64_t now = SDL_GetTicks64();
        const auto mixed = static_cast<int64_t>((now - start_) * kSampleRate / 1000);
        const auto frames = static_cast<int>(mixed - mixed_);
        mixed_ = mixed;
        pump_.poll();
        harness_.step(frames, static_cast<float>(now - last_) / 1000.0f);
        last_ = now;
    }

  private:
    PlayHarness& harness_;
    sdl::EventPump& pump_;
    uint64_t start_;
    uint64_t last_;
    int64_t mixed_ = 0;
};

void putOnQueue(SDL_Event e, uint64_t at) {
    e.common.timestamp = static_cast<Uint32>(at);
    // Unlike SDL_PushEvent, adding to the queue keeps the timestamp given.
    ASSERT_EQ(SDL_PeepEvents(&e, 1, SDL_ADDEVENT, 0, 0), 1) << SDL_GetError();
}

SDL_Event finger(Uint32 type, engine::Vec2 design) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = 7;
    e.tfinger.x = design.x / 640.0f;
    e.tfinger.y = 1.0f - design.y / 1136.0f;
    return e;
}

SDL_Event key(Uint32 type, SDL_Keycode code) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = code;
    return e;
}

// The deviation of the note on a lane (one note a lane); NAN while it has none.
double deviationOn(const PlayCore& core, int lane) {
    for (size_t i = 0; i < core.notes().size(); ++i) {
        if (core.notes()[i].lane == lane) {
            return core.noteState(static_cast<int32_t>(i)).deviationMs.value_or(NAN);
        }
    }
    return NAN;
}

// A chord on lanes 2 and 4: the finger on lane 2 comes 2 ms after a frame read the song, the J key
// 7 ms after the finger, both before the next frame.
TEST(WindowMoments, TwoTouchesBetweenTwoFramesAreJudgedAtTheirOwnMoments) {
    if (!testsupport::installed("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup-deps installs it)";
    }
    ASSERT_NE(testsupport::XServer::display(), nullptr) << "Xvfb did not start";
    sdl::WindowSettings settings;
    settings.title = "moments test";
    settings.width = 320;
    settings.height = 568;
    std::string error;
    std::unique_ptr<sdl::Window> window = sdl::Window::open(settings, &error);
    ASSERT_NE(window, nullptr) << error;

    PlayAssets assets(true);
    assets.addSilentSong(kSong, 2500);
    assets.addChart(kSong, 1, "#BPM 100\n#00112:0001\n#00114:0001\n");
    PlayHarness harness(assets.dir());
    engine::Director& director = engine::Director::instance();
    window->setDesignSize({640, 1136});
    director.setFrameSize(window->frameSize());
    director.setRenderer(&window->renderer());
    KeyLanes::install(KeyLanes::defaults());
    harness.open("{\"id\":" + std::to_string(kSong) +
                     ",\"grp\":1,\"art\":1,\"title\":\"T\",\"artist\":\"A\",\"bpm\":\"100\"}",
                 1, PlayHarness::Fingers::None);
    sdl::EventPump pump(*window, director);
    // SDL's clock, as the game has it; the test notes when the play last read it (as it read the song).
    uint64_t songReadAt = 0;
    director.setInputClock([&songReadAt] { return songReadAt = sdl::EventPump::inputClockMs(); });
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    GameScene* game = harness.game();
    ASSERT_NE(game, nullptr);

    WallClockFrames frames(harness, pump);
    for (int i = 0; i < 60 * 20 && !(game->isMusicStarted() && game->getSequenceMs() >= kChordMs - 40); ++i) {
        frames.frame();
    }
    ASSERT_TRUE(game->isMusicStarted());
    const int64_t before = game->getSequenceMs();
    const uint64_t readAt = songReadAt;
    frames.waitUntil(readAt + 12);
    const engine::Vec2 lane2 = AutoPlayer::lanePoint(2);
    putOnQueue(finger(SDL_FINGERDOWN, lane2), readAt + 2);
    putOnQueue(key(SDL_KEYDOWN, SDLK_j), readAt + 9);
    frames.run();
    const int64_t after = game->getSequenceMs();
    ASSERT_GE(after, before + 9) << "the song did not follow the clock";
    for (int i = 0; i < 3; ++i) {
        frames.frame();
    }
    putOnQueue(finger(SDL_FINGERUP, lane2), SDL_GetTicks64());
    putOnQueue(key(SDL_KEYUP, SDLK_j), SDL_GetTicks64());
    for (int i = 0; i < 60 * 20 && !harness.handedOver(); ++i) {
        frames.frame();
    }
    ASSERT_TRUE(harness.handedOver());

    // Each at the song position the frame before read, advanced by the time from that reading to
    // its timestamp: 7 ms apart, as they came, where the frame that took them up would make them one.
    EXPECT_EQ(deviationOn(game->getPlayCore(), 2), static_cast<double>(before + 2 - kChordMs));
    EXPECT_EQ(deviationOn(game->getPlayCore(), 4), static_cast<double>(before + 9 - kChordMs));
    EXPECT_EQ(harness.result().perfect, 2);
}

}  // namespace
