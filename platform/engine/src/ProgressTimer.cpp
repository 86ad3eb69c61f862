/*
 * Draws the part of a sprite's picture that matches a percentage. Setters clamp their input,
 * visibleRect turns percentage, midpoint and rate into a rectangle, and draw cuts the same share
 * out of the texture. The sprite is not visited as a child; it supplies texture, colour and
 * opacity.
 */
#include "engine/ProgressTimer.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// std::clamp would let NaN through, so non-finite input becomes 0 first; that includes positive
// infinity.
float unit(float v) {
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

uint8_t mul(uint8_t a, uint8_t b) {
    return static_cast<uint8_t>((a * b + 127) / 255);
}

}  // namespace

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    if (!sprite) {
        return nullptr;
    }
    return makeAutoreleased<ProgressTimer>(sprite);
}

bool ProgressTimer::init(Sprite* sprite) {
    sprite_ = sprite;
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(sprite->getContentSize());
    return true;
}

void ProgressTimer::setPercentage(float percentage) {
    percentage_ = std::isfinite(percentage) ? std::clamp(percentage, 0.0f, 100.0f) : 0.0f;
}

void ProgressTimer::setMidpoint(Vec2 midpoint) {
    midpoint_ = {unit(midpoint.x), unit(midpoint.y)};
}

void ProgressTimer::setBarChangeRate(Vec2 rate) {
    rate_ = {unit(rate.x), unit(rate.y)};
}

Rect ProgressTimer::visibleRect() const {
    const float shown = percentage_ / 100.0f;
    // Along each axis the shown share is 1 where the rate is 0 and the percentage where it is 1.
    const float fx = (1 - rate_.x) + rate_.x * shown;
    const float fy = (1 - rate_.y) + rate_.y * shown;
    // The hidden share is split around the midpoint. At 25 percent, rate {1, 0} and midpoint.x
    // 0.5, fx is 0.25 and x0 is 0.5 * 0.75 = 0.375, so the picture shows from 0.375 to 0.625 of
    // its width at full height.
    const float x0 = midpoint_.x * (1 - fx);
    const float y0 = midpoint_.y * (1 - fy);
    const Size s = getContentSize();
    return {x0 * s.width, y0 * s.height, fx * s.width, fy * s.height};
}

void ProgressTimer::draw(Renderer& renderer, const DrawState& state) {
    const Rect shown = visibleRect();
    if (shown.size.width <= 0 || shown.size.height <= 0) {
        return;
    }
    // The sprite's own tint and opacity are multiplied in here because its visit never does so.
    const Color3B sc = sprite_->getColor();
    const Color4B c{mul(state.displayedColor.r, sc.r), mul(state.displayedColor.g, sc.g),
                    mul(state.displayedColor.b, sc.b), mul(state.displayedOpacity, sprite_->getOpacity())};
    if (c.a == 0) {
        return;
    }
    const Size s = getContentSize();
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (const TexturePtr& tex = sprite_->getTexture(); tex && s.width > 0 && s.height > 0) {
        const Rect tr = sprite_->getTextureRect();
        const auto pw = static_cast<float>(tex->pixelWidth());
        const auto ph = static_cast<float>(tex->pixelHeight());
        const float left = shown.minX() / s.width, right = shown.maxX() / s.width;
        const float bottom = shown.minY() / s.height, top = shown.maxY() / s.height;
        // Texture rows run from the top of the picture down.
        u0 = (tr.minX() + left * tr.size.width) / pw;
        u1 = (tr.minX() + right * tr.size.width) / pw;
        // For the lower half, bottom 0 and top 0.5, v runs from the middle of the texture
        // rectangle to its end.
        v0 = (tr.minY() + (1 - top) * tr.size.height) / ph;
        v1 = (tr.minY() + (1 - bottom) * tr.size.height) / ph;
    }
    QuadVertex quad[4];
    makeQuad(state.world, shown, u0, v0, u1, v1, c, quad);
    submitQuad(renderer, sprite_->getTexture().get(), quad);
}

}  // namespace engine
