#pragma once

#include <cstddef>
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
    // How many steps from the first this frame draws exactly as `other` does: all of them when
    // the two are the same, 0 when their clear colours differ.
    size_t stepsInCommon(const FrameRecord& other) const;
    size_t stepCount() const { return steps_.size(); }

    // Draws the frame recorded with the real renderer and shows it; where `underlaySteps` is
    // given, the picture drawn by that many steps is kept as the underlay on the way.
    static constexpr size_t kNoUnderlay = static_cast<size_t>(-1);
    void playBack(size_t underlaySteps = kNoUnderlay) const;
    // Draws only the steps above the underlay kept of the first `underlaySteps` steps, over it,
    // where `previous` (the frame on the screen, drawn over the same underlay) drew or this frame
    // draws above it, and shows that. False when the renderer cannot, with nothing drawn.
    bool playBackAbove(size_t underlaySteps, const FrameRecord& previous) const;

  private:
    enum class Op : uint8_t { Quad, PushClip, PopClip };
    struct Step {
        Op op;
        const Texture* texture;
        uint64_t serial;  // 0 for a plain quad
        QuadVertex corners[4];
        Rect clip;
        Rect reach;  // of a quad: what it can touch, within its clips
    };

    static bool sameStep(const Step& a, const Step& b);
    bool outOfSight(const Rect& reach) const;
    // Where the steps from `first` on reach, as a few rectangles.
    void addReachAbove(size_t first, std::vector<Rect>& areas) const;
    void play(const Step& step) const;

    Renderer& real_;
    Rect area_;
    Color4B clear_;
    std::vector<Step> steps_;
    std::vector<Rect> visible_;  // the area within the clips pushed so far
};

}  // namespace engine
