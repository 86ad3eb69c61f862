#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "PlayHarness.h"
#include "sdl/Window.h"

namespace playtest {

// A packaged chart played by autoplay in this process and drawn offscreen, 640 × 1136, by a real
// renderer ("opengl" or "software"), as the headless program draws it: with a fixed random seed,
// so two plays of the same chart lay out the same field frame for frame whatever draws them.
class DrawnPlay {
  public:
    DrawnPlay(const std::string& rendererKind, int songId, int difficulty);
    ~DrawnPlay();
    DrawnPlay(const DrawnPlay&) = delete;
    DrawnPlay& operator=(const DrawnPlay&) = delete;

    // Empty when the play is open; otherwise why it is not.
    const std::string& error() const { return error_; }
    sdl::Window& window() { return *window_; }
    PlayHarness& harness() { return *harness_; }

    // Frames run but not rasterised until the song has reached `ms`; false if the play ended first.
    // harness().step() then runs a drawn frame.
    bool runUndrawnTo(int64_t ms);
    // One frame rasterised and read back.
    sdl::Image captureFrame();

    // The record of a song in the packaged catalogue as JSON, empty when there is none.
    static std::string packagedSongRecord(int songId);

  private:
    std::unique_ptr<sdl::Window> window_;
    std::unique_ptr<PlayHarness> harness_;  // before the window goes: the scene's textures are its
    std::string error_;
};

}  // namespace playtest
