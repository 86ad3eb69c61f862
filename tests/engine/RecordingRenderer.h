#pragma once

#include <string>
#include <vector>

#include "engine/Renderer.h"

namespace enginetest {

// A picture of a given size; its name says which file or text it came from.
class FakeTexture : public engine::Texture {
  public:
    FakeTexture(std::string name, int w, int h) : name(std::move(name)), w_(w), h_(h) {}
    int pixelWidth() const override { return w_; }
    int pixelHeight() const override { return h_; }
    std::string name;

  private:
    int w_, h_;
};

// Records what the engine draws. Files named "*.png" or "*.jpg" load as 10 x 20 pictures unless
// they were given a size with addPicture; other names and "missing*" fail. Text renders as a
// picture 10 units wide per byte and as high as the font size.
class RecordingRenderer : public engine::Renderer {
  public:
    struct Quad {
        std::string texture;  // "" for a plain quad
        engine::QuadVertex corners[4];
        int clipDepth;
    };

    void addPicture(const std::string& path, int w, int h) { sizes.push_back({path, w, h}); }

    engine::TexturePtr loadTexture(const std::string& path) override;
    engine::TexturePtr renderText(const std::string& utf8, const engine::TextStyle& style) override;
    void beginFrame(engine::Color4B) override;
    void drawQuad(const engine::Texture* texture, const engine::QuadVertex (&corners)[4]) override;
    void pushClip(const engine::Rect& rect) override;
    void popClip() override;
    void endFrame() override {}

    // Textures of the quads of the last frame, in drawing order.
    std::vector<std::string> drawnNames() const;

    struct Sized {
        std::string path;
        int w, h;
    };
    std::vector<Sized> sizes;
    std::vector<Quad> quads;
    std::vector<engine::Rect> clips;
    std::vector<engine::TextStyle> textStyles;
    int loads = 0;
    int frames = 0;
    int depth = 0;
};

}  // namespace enginetest
