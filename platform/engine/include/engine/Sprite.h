#pragma once

#include <string>

#include "engine/Node.h"
#include "engine/Renderer.h"

namespace engine {

// A picture, or a plain rectangle of colour. Anchored at its centre.
//
// A sprite from a file shows the whole picture (or a part of it, in texture pixels from the top
// left). A sprite without a picture draws a rectangle of its colour once it has a texture rect
// (createPlain, or setTextureRect); with only a content size it draws nothing and just holds
// children.
class Sprite : public Node {
  public:
    // nullptr when the file cannot be loaded as a picture.
    static Sprite* create(const std::string& filename);
    static Sprite* create(const std::string& filename, const Rect& rectInPixels);
    static Sprite* createWithTexture(TexturePtr texture);
    // An empty sprite: no picture, no rectangle.
    static Sprite* create();
    // A plain rectangle of the given size (the rect's origin is ignored) and colour.
    static Sprite* createPlain(const Rect& rect, Color3B color = Color3B::white());

    bool init() override;
    bool initWithFile(const std::string& filename);
    bool initWithTexture(TexturePtr texture, const Rect& rectInPixels, bool wholeTexture);

    // Shows another picture (keeps position, colour and the rest); false when it cannot load,
    // and the sprite stays as it was.
    bool setTexture(const std::string& filename);
    void setTexture(TexturePtr texture);
    const TexturePtr& getTexture() const { return texture_; }
    // The part of the picture shown (texture pixels, from its top left), or for a plain sprite
    // the rectangle drawn; the content size follows.
    void setTextureRect(const Rect& rect);
    const Rect& getTextureRect() const { return textureRect_; }
    void setFlippedX(bool flipped) { flipX_ = flipped; }
    void setFlippedY(bool flipped) { flipY_ = flipped; }
    bool isFlippedX() const { return flipX_; }
    bool isFlippedY() const { return flipY_; }

    void draw(Renderer& renderer, const DrawState& state) override;

    // The four corners as drawn: node space to design space, texture coordinates, colour.
    void buildQuad(const DrawState& state, QuadVertex (&corners)[4]) const;

  private:
    TexturePtr texture_;
    Rect textureRect_;
    bool hasRect_ = false;
    bool flipX_ = false;
    bool flipY_ = false;
};

// Fills four corners of a quad covering `rect` in node space; texture coordinates span `uv`
// (u0, v0 at the top left of the picture).
void makeQuad(const AffineTransform& world, const Rect& rect, float u0, float v0, float u1, float v1,
              Color4B color, QuadVertex (&corners)[4]);
Color4B drawColor(const DrawState& state);
// Hands a quad to the renderer unless a corner is not a finite point (a node scaled by infinity
// or placed at NaN draws nothing rather than confuse the backend).
void submitQuad(Renderer& renderer, const Texture* texture, const QuadVertex (&corners)[4]);

}  // namespace engine
