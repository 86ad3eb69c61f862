/*
 * Draws a rectangle of a picture as a textured quad in the place its node has in the world. The
 * loading functions ask the Director's texture cache for the picture, and the create functions
 * that need one return null when it cannot be had. Setting a texture or a rectangle also sets the
 * content size. Drawing turns that size, the rectangle and the flips into four corners, and
 * submitQuad passes them to the renderer. Until a rectangle has been set, nothing is drawn.
 */
#include "engine/Sprite.h"

#include <cmath>

#include "engine/Director.h"

namespace engine {

// The v coordinates are crossed: the corners at minY take v1 and those at maxY take v0, so the
// edge of the picture with the smaller v lands on the maxY edge of the quad. The corners run round
// the rectangle, not in rows.
void makeQuad(const AffineTransform& world, const Rect& rect, float u0, float v0, float u1, float v1,
              Color4B color, QuadVertex (&corners)[4]) {
    corners[0] = {world.apply(Vec2{rect.minX(), rect.minY()}), {u0, v1}, color};
    corners[1] = {world.apply(Vec2{rect.maxX(), rect.minY()}), {u1, v1}, color};
    corners[2] = {world.apply(Vec2{rect.maxX(), rect.maxY()}), {u1, v0}, color};
    corners[3] = {world.apply(Vec2{rect.minX(), rect.maxY()}), {u0, v0}, color};
}

Color4B drawColor(const DrawState& state) {
    return {state.displayedColor.r, state.displayedColor.g, state.displayedColor.b, state.displayedOpacity};
}

// One NaN or infinite coordinate drops the whole quad, so a broken transform or a division by zero
// does not reach the renderer.
void submitQuad(Renderer& renderer, const Texture* texture, const QuadVertex (&corners)[4]) {
    for (const QuadVertex& v : corners) {
        if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y) || !std::isfinite(v.texCoord.x) ||
            !std::isfinite(v.texCoord.y)) {
            return;
        }
    }
    renderer.drawQuad(texture, corners);
}

Sprite* Sprite::create(const std::string& filename) {
    auto* s = new Sprite();
    if (!s->initWithFile(filename)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

Sprite* Sprite::create(const std::string& filename, const Rect& rectInPixels) {
    Sprite* s = create(filename);
    if (s) {
        s->setTextureRect(rectInPixels);
    }
    return s;
}

Sprite* Sprite::createWithTexture(TexturePtr texture) {
    if (!texture) {
        return nullptr;
    }
    auto* s = new Sprite();
    // The size must be read before the move below, which leaves texture empty.
    const Rect whole{0, 0, static_cast<float>(texture->pixelWidth()),
                     static_cast<float>(texture->pixelHeight())};
    s->initWithTexture(std::move(texture), whole, true);
    s->autorelease();
    return s;
}

Sprite* Sprite::create() {
    return makeAutoreleased<Sprite>();
}

// Only the size of rect is used, its origin is dropped. Without a texture the rectangle matters
// just for the content size and for making draw() run.
Sprite* Sprite::createPlain(const Rect& rect, Color3B color) {
    Sprite* s = create();
    s->setTextureRect(Rect{0, 0, rect.size.width, rect.size.height});
    s->setColor(color);
    return s;
}

bool Sprite::init() {
    setAnchorPoint({0.5f, 0.5f});
    return true;
}

bool Sprite::initWithFile(const std::string& filename) {
    Director& director = Director::instance();
    TexturePtr texture = director.getTextureCache().addImage(director.fullPathForFilename(filename));
    if (!texture) {
        return false;
    }
    const Rect whole{0, 0, static_cast<float>(texture->pixelWidth()),
                     static_cast<float>(texture->pixelHeight())};
    return initWithTexture(std::move(texture), whole, true);
}

// The last argument is ignored. init() runs here, so callers that use this on a new object need no
// separate init().
bool Sprite::initWithTexture(TexturePtr texture, const Rect& rectInPixels, bool) {
    init();
    texture_ = std::move(texture);
    setTextureRect(rectInPixels);
    return true;
}

bool Sprite::setTexture(const std::string& filename) {
    Director& director = Director::instance();
    TexturePtr texture = director.getTextureCache().addImage(director.fullPathForFilename(filename));
    if (!texture) {
        return false;
    }
    setTexture(std::move(texture));
    return true;
}

// A null texture leaves the present one in place. The rectangle goes back to the whole picture, so
// a caller that wants a part of it must call setTextureRect afterwards.
void Sprite::setTexture(TexturePtr texture) {
    if (!texture) {
        return;
    }
    const Rect whole{0, 0, static_cast<float>(texture->pixelWidth()),
                     static_cast<float>(texture->pixelHeight())};
    texture_ = std::move(texture);
    setTextureRect(whole);
}

void Sprite::setTextureRect(const Rect& rect) {
    textureRect_ = rect;
    hasRect_ = true;
    setContentSize(rect.size);
}

void Sprite::buildQuad(const DrawState& state, QuadVertex (&corners)[4]) const {
    // The quad spans the content size, not the rectangle, so a later setContentSize stretches the
    // picture.
    const Size size = getContentSize();
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (texture_) {
        const auto w = static_cast<float>(texture_->pixelWidth());
        const auto h = static_cast<float>(texture_->pixelHeight());
        // Pixels become fractions of the picture: a rectangle from x 32 to 96 in a picture 256
        // wide gives u0 = 0.125 and u1 = 0.375. A horizontal flip swaps the two and leaves the
        // corners where they are.
        u0 = textureRect_.minX() / w;
        u1 = textureRect_.maxX() / w;
        v0 = textureRect_.minY() / h;
        v1 = textureRect_.maxY() / h;
    }
    if (flipX_) {
        std::swap(u0, u1);
    }
    if (flipY_) {
        std::swap(v0, v1);
    }
    makeQuad(state.world, Rect{0, 0, size.width, size.height}, u0, v0, u1, v1, drawColor(state), corners);
}

void Sprite::draw(Renderer& renderer, const DrawState& state) {
    if (!hasRect_ || state.displayedOpacity == 0) {
        return;
    }
    QuadVertex quad[4];
    buildQuad(state, quad);
    submitQuad(renderer, texture_.get(), quad);
}

}  // namespace engine
