#pragma once

#include "engine/Geometry.h"

namespace sdl {

// Show-all: the design area, scaled as large as fits inside the frame with its aspect ratio kept
// and centred, so bars fill the rest. Frame pixels have y going down from the top left.
struct Viewport {
    engine::Rect pixels;  // where the design area lands in the frame
    float scale = 1;      // frame pixels per design unit

    static Viewport showAll(engine::Size design, engine::Size frame);

    // A design point (y up) in frame pixels (y down), and back.
    engine::Vec2 toPixels(engine::Vec2 design, float designHeight) const;
    engine::Vec2 toDesign(engine::Vec2 pixel, float designHeight) const;
};

}  // namespace sdl
