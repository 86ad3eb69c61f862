#pragma once

#include <memory>

#include "Screenshots.h"

namespace audio {
class NullOutput;
}
namespace sdl {
class Window;
}

// One frame of the program, in order: advance the audio (the null output of a fixed-step run, by
// exactly 735 sample frames); then the director's frame (the network replies that have arrived,
// the input due, timers, actions, per-frame hooks, drawing). The frame whose screenshot is due is
// read back before it is shown.
//
// A fixed-step run (one with fixedStepAudio) waits at the start of each frame for the replies to
// the requests sent before it, so every reply comes exactly one frame after its request and the
// same input gives the same frames, however fast the server answers.
//
// Without a window no one sees a frame but in its screenshot, so a headless run rasterises only
// the frames it captures; the others still visit the whole scene, so the play is the same. A
// window shows a frame only when it draws something other than what is on the screen.
class FrameLoop {
  public:
    static constexpr float kFixedStep = 1.0f / 60;

    FrameLoop(sdl::Window& window, std::shared_ptr<audio::NullOutput> fixedStepAudio);
    ~FrameLoop();
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    void takeScreenshotsIn(const std::string& dir);
    Screenshots* screenshots() { return screenshots_.get(); }
    // Every frame rasterised, headless too (to compare with the frames left out, or to measure).
    void rasteriseEveryFrame(bool every) { rasteriseEveryFrame_ = every; }

    void runFrame(float dt);
    // A screenshot still waiting is taken now (a run that ends early shows where it was).
    void finish(float dt);

  private:
    void frame(float dt, bool forceScreenshot);

    sdl::Window& window_;
    std::shared_ptr<audio::NullOutput> audio_;
    std::unique_ptr<Screenshots> screenshots_;
    int repliesHook_ = 0;
    bool rasteriseEveryFrame_ = false;
};
