#pragma once

#include <string>

#include "engine/Renderer.h"

// A renderer that draws nothing and "loads" a picture when the file is a readable PNG (its size
// read from the header) or JPEG, so the chart loads with the notes the game could show, without
// a window. With acceptAll, every picture loads: the chart is then judged on its own, whatever
// content is installed.
class PictureProbe : public engine::Renderer {
  public:
    explicit PictureProbe(bool acceptAll) : acceptAll_(acceptAll) {}

    engine::TexturePtr loadTexture(const std::string& path) override;
    engine::TexturePtr renderText(const std::string&, const engine::TextStyle&) override { return nullptr; }
    void beginFrame(engine::Color4B) override {}
    void drawQuad(const engine::Texture*, const engine::QuadVertex (&)[4]) override {}
    void pushClip(const engine::Rect&) override {}
    void popClip() override {}
    void endFrame() override {}

  private:
    bool acceptAll_;
};
