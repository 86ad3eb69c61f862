/*
 * Fits a design area whole into a frame at one scale, centred between bars, and converts points
 * between design units (y up) and frame pixels (y down).
 */
#include "sdl/Viewport.h"

#include <algorithm>
#include <cmath>

namespace sdl {

Viewport Viewport::showAll(engine::Size design, engine::Size frame) {
    // Written as a negated test so that a NaN size lands here too; scale 1 keeps toDesign's
    // division defined.
    if (!(design.width > 0 && design.height > 0 && frame.width > 0 && frame.height > 0)) {
        return Viewport{{{0, 0}, {frame.width, frame.height}}, 1};
    }
    // Design 640 × 1136 in a 1280 × 1136 frame: min(2, 1) = 1, so left = 320.
    const float scale = std::min(frame.width / design.width, frame.height / design.height);
    const float width = design.width * scale;
    const float height = design.height * scale;
    // Whole pixels for the offsets, so the bars are crisp and equal on both sides.
    const float left = std::floor((frame.width - width) / 2);
    const float top = std::floor((frame.height - height) / 2);
    return Viewport{{{left, top}, {width, height}}, scale};
}

engine::Vec2 Viewport::toPixels(engine::Vec2 design, float designHeight) const {
    return {pixels.origin.x + design.x * scale, pixels.origin.y + (designHeight - design.y) * scale};
}

engine::Vec2 Viewport::toDesign(engine::Vec2 pixel, float designHeight) const {
    return {(pixel.x - pixels.origin.x) / scale, designHeight - (pixel.y - pixels.origin.y) / scale};
}

}  // namespace sdl
