#pragma once

#include <SDL.h>
#include <SDL_opengl.h>

#include <deque>

namespace sdl {

// Keeps an OpenGL driver at most a few frames behind the program. A software rasteriser (Mesa's
// llvmpipe) queues every frame it has not finished, with its buffers, so a program that draws
// faster than it rasterises, as a headless run does, would grow without end. After each shown
// frame a fence goes into the command stream; with more fences out than allowed, the oldest is
// waited for. Where the context has no fences the frame is finished before the next is drawn.
// Nothing is done for a renderer that is not OpenGL.
class FramesInFlight {
  public:
    static constexpr size_t kMaxFrames = 2;

    // Call with the renderer's context current, once the renderer exists.
    explicit FramesInFlight(SDL_Renderer* renderer);
    ~FramesInFlight();
    FramesInFlight(const FramesInFlight&) = delete;
    FramesInFlight& operator=(const FramesInFlight&) = delete;

    // After each present.
    void framePresented();
    size_t framesQueued() const { return fences_.size(); }
    bool usesFences() const { return fenceSync_ != nullptr; }
    bool active() const { return opengl_; }

  private:
    bool opengl_ = false;
    PFNGLFENCESYNCPROC fenceSync_ = nullptr;
    PFNGLCLIENTWAITSYNCPROC clientWaitSync_ = nullptr;
    PFNGLDELETESYNCPROC deleteSync_ = nullptr;
    void(APIENTRYP finish_)() = nullptr;
    std::deque<GLsync> fences_;
};

}  // namespace sdl
