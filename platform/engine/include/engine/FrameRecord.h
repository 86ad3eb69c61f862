#pragma once

#include <cstdint>
#include <vector>

#include "engine/Renderer.h"

namespace engine {

// What one frame draws, as the renderer would be asked for it: the clear colour, each quad with
// its picture and corners, each clip. Two frames whose records are equal show the same picture,
// so a frame equal to the one on the screen need not be drawn or shown at all.
//
// What lies wholly outside the design area or the clips (a page slid off the screen, the rows of
// a list scrolled away) is neither kept nor drawn: it shows nothing, however it changes.
//
// A picture is known by its serial, never reused, so a picture made where an old one was freed
// is still another one. The pictures are those of the nodes, which keep them for the frame, so
// the record can be played to the real renderer right after it is made.
class FrameRecord : public Renderer {
  public:
    explicit FrameRecord(Renderer& real) : real_(real) {}

    // The design area, in which everything shown lies; set before each frame.
    void setVisibleArea(const Rect& designArea) { area_ = designArea; }

    TexturePtr loadTexture(const std::string& path) override { return real_.loadTexture(path); }
    TexturePtr renderText(const std::string& utf8, const TextStyle& style) override {
        return real_.renderText(utf8, style);
    }
    void beginFrame(Color4B clear) override;
    void drawQuad(const Texture* texture, const QuadVertex (&corners)[4]) override;
    void pushClip(const Rect& designRect) override;
    void popClip() override;
    void endFrame() override {}

    bool sameAs(const FrameRecord& other) const;
    // Draws the frame recorded with the real renderer and shows it.
    void playBack() const;

  private:
    enum class Op : uint8_t { Quad, PushClip, PopClip };
    struct Step {
        Op op;
        const Texture* texture;
        uint64_t serial;  // 0 for a plain quad
        QuadVertex corners[4];
        Rect clip;
    };

    bool outOfSight(const QuadVertex (&corners)[4]) const;

    Renderer& real_;
    Rect area_;
    Color4B clear_;
    std::vector<Step> steps_;
    std::vector<Rect> visible_;  // the area within the clips pushed so far
};

}  // namespace engine
