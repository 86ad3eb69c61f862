#pragma once

#include <memory>
#include <string>

#include "engine/Renderer.h"

namespace engine {

// A renderer that draws nothing: frames, quads and clips are ignored and no picture or text loads.
// Headless tools, tests and benchmarks start from it and override only what they look at.
class NullRenderer : public Renderer {
  public:
    TexturePtr loadTexture(const std::string&) override { return nullptr; }
    TexturePtr renderText(const std::string&, const TextStyle&) override { return nullptr; }
    void beginFrame(Color4B) override {}
    void drawQuad(const Texture*, const QuadVertex (&)[4]) override {}
    void pushClip(const Rect&) override {}
    void popClip() override {}
    void endFrame() override {}

    // A texture with a size and no pixels, for pictures that only need to measure.
    static TexturePtr sizedTexture(int width, int height) { return std::make_shared<Sized>(width, height); }

  private:
    class Sized : public Texture {
      public:
        Sized(int width, int height) : width_(width), height_(height) {}
        int pixelWidth() const override { return width_; }
        int pixelHeight() const override { return height_; }

      private:
        int width_, height_;
    };
};

}  // namespace engine
