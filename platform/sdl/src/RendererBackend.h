#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FramesInFlight.h"
#include "Underlay.h"
#include "sdl/Viewport.h"
#include "sdl/Window.h"

namespace sdl {

// What textures share with the renderer that made them: once the renderer is gone (and SDL has
// destroyed its textures with it) a texture that is still held must not be destroyed again.
struct RendererLife {
    SDL_Renderer* renderer = nullptr;
};

class SdlTexture : public engine::Texture {
  public:
    // `logicalWidth`/`logicalHeight`: the size in design units (text is drawn at the screen's
    // density, so its pixels can be more than its size).
    SdlTexture(std::shared_ptr<RendererLife> life, SDL_Texture* texture, int logicalWidth, int logicalHeight);
    // A picture file known by the size its header gives, decoded when it is first drawn: most
    // pictures a screen loads are not drawn for a while, some never, and a headless run that
    // keeps no picture draws none.
    SdlTexture(std::shared_ptr<RendererLife> life, std::string path, int width, int height);
    ~SdlTexture() override;
    int pixelWidth() const override { return width_; }
    int pixelHeight() const override { return height_; }
    // Null for a picture that turned out not to decode to its header's size (said once).
    SDL_Texture* handle() const;

  private:
    std::shared_ptr<RendererLife> life_;
    mutable SDL_Texture* texture_;
    int width_, height_;
    mutable std::string path_;  // of a picture not decoded yet
};

// Fonts opened once per file and size (face 0 of a collection); a file that cannot be opened is
// remembered as such.
class FontCache {
  public:
    FontCache() = default;
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;
    ~FontCache();
    TTF_Font* get(const std::string& path, int pixelSize);
    size_t size() const { return fonts_.size(); }

  private:
    std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
};

// engine::Renderer on an SDL_Renderer: the design area mapped with show-all, transformed and
// tinted quads through SDL_RenderGeometry, clip rectangles, pictures through SDL_image and text
// through SDL_ttf.
class RendererBackend : public engine::Renderer {
  public:
    explicit RendererBackend(SDL_Renderer* renderer);
    ~RendererBackend() override;

    engine::TexturePtr loadTexture(const std::string& path) override;
    engine::TexturePtr renderText(const std::string& utf8, const engine::TextStyle& style) override;
    void beginFrame(engine::Color4B clear) override;
    void drawQuad(const engine::Texture* texture, const engine::QuadVertex (&corners)[4]) override;
    void pushClip(const engine::Rect& designRect) override;
    void popClip() override;
    void endFrame() override;
    // The software renderer draws into the window's own surface, which keeps its picture.
    bool drawsInPart() const override;
    void keepUnderlay() override;
    bool beginFrameOverUnderlay(const std::vector<engine::Rect>& areas) override;

    void setDesignSize(engine::Size design) { design_ = design; }
    engine::Size designSize() const { return design_; }
    engine::Size outputSize() const;
    std::string name() const;
    const FramesInFlight& framesInFlight() const { return *inFlight_; }

    void requestCapture() { captureRequested_ = true; }
    bool hasCapture() const { return hasCapture_; }
    Image takeCapture();

  private:
    SDL_Surface* windowSurface() const;
    // The viewport for this frame's output, with the bars' clip pushed.
    void startViewport();
    SDL_Rect viewportArea() const;
    // A rectangle of design units in frame pixels (y down), not rounded.
    struct PixelBounds {
        float x0, y0, x1, y1;
    };
    PixelBounds toPixels(const engine::Rect& designRect) const;
    // Every pixel a quad within `designRect` may touch, within the viewport.
    SDL_Rect pixelsReached(const engine::Rect& designRect) const;
    void applyClip();
    bool drawUpright(SDL_Texture* texture, const SDL_Vertex (&vertices)[4]);
    bool fillInSoftware(const SDL_Vertex (&vertices)[4]);
    bool drawTurned(SDL_Texture* texture, const SDL_Vertex (&vertices)[4]);
    bool drawCopy(SDL_Texture* texture, SDL_Color colour, float u0, float u1, float t0, float t1,
                  const SDL_FRect& dst, double angle, int flip);
    SDL_Surface* renderLines(TTF_Font* font, const std::string& utf8, const engine::TextStyle& style,
                             float scale);

    std::shared_ptr<RendererLife> life_;
    SDL_Renderer* renderer_;
    bool software_;  // SDL's software renderer, which draws into the window's own surface
    FontCache fonts_;
    engine::Size design_{640, 1136};
    Viewport viewport_;
    std::vector<SDL_Rect> clips_;
    std::unique_ptr<FramesInFlight> inFlight_;
    Underlay underlay_;
    // The pixel areas a frame drawn in part shows; none for a whole frame.
    std::vector<SDL_Rect> shownAreas_;
    bool drawnInPart_ = false;
    bool captureRequested_ = false;
    bool hasCapture_ = false;
    Image capture_;
};

}  // namespace sdl
