#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Renderer.h"

namespace sdl {

// Bits the drawing surface is asked for before the window exists.
struct SurfaceAttributes {
    int red = 8, green = 8, blue = 8, alpha = 8;
    int depth = 24, stencil = 8;
    int multisamples = 0;
};

struct WindowSettings {
    std::string title;  // the program names its window
    // The window's size in pixels; 0 picks one that fits the display with the design aspect.
    int width = 0;
    int height = 0;
    // No visible window: drawing goes to an offscreen surface (SDL_VIDEODRIVER=offscreen).
    bool headless = false;
    SurfaceAttributes surface;
    // "opengl", "software" or "" for OpenGL where it can be had and software otherwise (a window
    // takes software too where OpenGL is only a rasteriser on the processor).
    std::string rendererKind;
    // An environment variable that may name the renderer kind when the program does not.
    std::string rendererVariable;
    // Nothing is ever drawn (a headless run that keeps no picture): the software renderer, which
    // needs no OpenGL driver, whatever the kind asked for.
    bool drawsNothing = false;
};

// A frame read back from the screen: tightly packed RGBA rows from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    engine::Color4B pixel(int x, int y) const;
    bool savePNG(const std::string& path) const;  // written beside and renamed into place
    // A picture file read into RGBA rows; an empty image when it cannot be read.
    static Image load(const std::string& path);
};

class RendererBackend;

// The program's window (or offscreen surface) and the renderer that draws the design area into it
// with show-all. Owns SDL's video, fonts and picture loading for its lifetime: one at a time.
class Window {
  public:
    // nullptr with `error` set when no window or renderer could be made.
    static std::unique_ptr<Window> open(const WindowSettings& settings, std::string* error = nullptr);
    // Ends SDL's video system and unloads the GL driver, which ends the threads the driver runs
    // (Mesa's rasterisers): the program's last step with windows, once none is open (nothing
    // happens while one is). A later open() starts them again.
    static void closeVideo();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    engine::Renderer& renderer();
    // The area the game is laid out in, shown with show-all in the frame.
    void setDesignSize(engine::Size design);
    engine::Size designSize() const;
    // The drawable size in pixels (on a high-density display more than the window's size).
    engine::Size frameSize() const;
    // The window's size in the units of mouse and touch positions.
    engine::Size windowSize() const;
    // "opengl", "opengles2" or "software".
    std::string rendererName() const;
    // Where nothing chose the renderer and the only OpenGL is one that rasterises on the
    // processor (Mesa's llvmpipe), a window takes SDL's software renderer instead: this names
    // that OpenGL then, and is "" otherwise.
    const std::string& softwareInsteadOf() const { return softwareInsteadOf_; }
    // The OpenGL implementation the renderer draws with ("llvmpipe (LLVM 15.0.6, 256 bits)", a
    // GPU's name); "" for the software renderer.
    const std::string& openGLImplementation() const { return openGLImplementation_; }
    bool isHeadless() const { return headless_; }

    // The next finished frame is kept (read before it is shown) and handed out by capturedFrame().
    void requestCapture();
    bool hasCapture() const;
    Image takeCapture();

    // Frames handed to an OpenGL driver that it may not have finished: never more than two, so a
    // driver that rasterises slower than the program draws does not pile frames up.
    size_t framesInFlight() const;

    // Full screen on the window's display (the design area keeps its shape, with bars).
    void setFullscreen(bool fullscreen);
    bool isFullscreen() const;

    // Text entry on or off (on a desktop it only decides whether typed text arrives).
    void setTextInputActive(bool active);

    void* nativeWindow() const { return window_; }  // SDL_Window*, for the backend's own files

  private:
    Window() = default;
    void* window_ = nullptr;
    struct Placement {
        int x = 0, y = 0, w = 0, h = 0;
    };
    Placement windowed_;  // where the window was before it went full screen
    std::unique_ptr<RendererBackend> backend_;
    bool headless_ = false;
    bool ownsTtf_ = false;
    std::string softwareInsteadOf_;
    std::string openGLImplementation_;
};

}  // namespace sdl
