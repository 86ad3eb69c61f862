#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Geometry.h"

namespace engine {

// A picture held by the backend. The engine only reads its size; drawing goes through Renderer.
class Texture {
  public:
    Texture();
    virtual ~Texture() = default;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    virtual int pixelWidth() const = 0;
    virtual int pixelHeight() const = 0;
    // Told apart from every other picture of the run, one made where a freed one was included.
    uint64_t serial() const { return serial_; }

  private:
    uint64_t serial_;
};
using TexturePtr = std::shared_ptr<Texture>;

enum class TextAlign { Left, Center, Right };

struct TextStyle {
    std::string fontPath;  // a TrueType or collection file, absolute
    float fontSize = 19;   // in design units
    TextAlign align = TextAlign::Left;
    float lineHeight = 0;  // 0: the font's own line spacing
};

// One corner of a drawn quad: where it lands in design units, where it samples the texture (0..1),
// and the colour and opacity that multiply the texture.
struct QuadVertex {
    Vec2 position;
    Vec2 texCoord;
    Color4B color;
};

// What the engine asks of a drawing backend. The engine walks the scene graph and hands the
// backend transformed quads; the backend owns the window (or the offscreen surface) and maps the
// design area onto it.
class Renderer {
  public:
    virtual ~Renderer() = default;

    // nullptr when the file cannot be read as a picture.
    virtual TexturePtr loadTexture(const std::string& path) = 0;
    // White text on transparent, tinted by the quad colour; nullptr when the font cannot be used.
    virtual TexturePtr renderText(const std::string& utf8, const TextStyle& style) = 0;

    virtual void beginFrame(Color4B clear) = 0;
    // Corners in order bottom-left, bottom-right, top-right, top-left. A null texture draws a
    // plain coloured quad.
    virtual void drawQuad(const Texture* texture, const QuadVertex (&corners)[4]) = 0;
    // Clips what follows to a rectangle in design units, nested clips intersect.
    virtual void pushClip(const Rect& designRect) = 0;
    virtual void popClip() = 0;
    virtual void endFrame() = 0;

    // A backend whose picture stays from one frame to the next can draw a frame in part: the
    // picture a frame has drawn up to some quad is kept as an underlay, and a later frame that
    // differs only above it puts the underlay back where anything above was or is, and draws only
    // what lies above. Pixels are then those of the whole frame, since every quad above is drawn
    // over the very pixels it would be drawn over in a whole frame.
    virtual bool drawsInPart() const { return false; }
    // Keeps the picture drawn so far in this frame as the underlay.
    virtual void keepUnderlay() {}
    // Begins a frame over the kept underlay, put back within `areas` (design units); only they
    // are shown at endFrame. False when the underlay no longer fits the picture (the frame has
    // changed its size or lost its picture since): the frame must be drawn whole.
    virtual bool beginFrameOverUnderlay(const std::vector<Rect>& areas) {
        (void)areas;
        return false;
    }
};

}  // namespace engine
