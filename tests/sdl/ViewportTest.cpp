/*
 * Checks how sdl::Viewport fits a design area into a frame of pixels: showAll picks one scale and
 * centres the result, and toPixels and toDesign convert points through it.
 */
#include "sdl/Viewport.h"

#include <gtest/gtest.h>

namespace {

TEST(Viewport, ShowAllKeepsTheDesignShapeCentredWithBars) {
    struct Case {
        engine::Size design, frame;
        float left, top, width, height, scale;
    };
    // The smaller ratio sets the scale, so nothing is cut off: 1080/640 = 1.6875 against 2400/1136
    // = 2.11. The height is then 1136 × 1.6875 = 1917, and the bar of 483/2 = 241.5 must come out
    // whole, as 241.
    for (const Case& c : {
             // A tall phone: the design is capped at 1136, so bars above and below.
             Case{{640, 1136}, {1080, 2400}, 0, 241, 1080, 1917, 1.6875f},
             Case{{640, 1136}, {640, 1136}, 0, 0, 640, 1136, 1},
             // A wide desktop window: bars left and right.
             Case{{640, 1136}, {1920, 1136}, 640, 0, 640, 1136, 1},
             Case{{640, 853.3333f}, {768, 1024}, 0, 0, 768, 1024, 1.2f},
             Case{{200, 100}, {400, 400}, 0, 100, 400, 200, 2},
             Case{{200, 100}, {0, 0}, 0, 0, 0, 0, 1},  // no frame yet
         }) {
        SCOPED_TRACE(std::to_string(c.frame.width) + "x" + std::to_string(c.frame.height));
        const sdl::Viewport v = sdl::Viewport::showAll(c.design, c.frame);
        EXPECT_FLOAT_EQ(v.pixels.origin.x, c.left);
        EXPECT_FLOAT_EQ(v.pixels.origin.y, c.top);
        EXPECT_NEAR(v.pixels.size.width, c.width, 0.01);
        EXPECT_NEAR(v.pixels.size.height, c.height, 0.01);
        EXPECT_FLOAT_EQ(v.scale, c.scale);
    }
}

TEST(Viewport, DesignPointsMapToPixelsWithYFlippedAndBack) {
    const sdl::Viewport v = sdl::Viewport::showAll({200, 100}, {400, 400});
    struct Case {
        engine::Vec2 design, pixel;
    };
    // With scale 2 and a bar of 100, design y 25 lies 75 below the top, so its pixel y is 100 + 75
    // × 2 = 250.
    for (const Case& c : {Case{{0, 0}, {0, 300}}, Case{{200, 100}, {400, 100}}, Case{{50, 25}, {100, 250}}}) {
        EXPECT_EQ(v.toPixels(c.design, 100), c.pixel);
        EXPECT_EQ(v.toDesign(c.pixel, 100), c.design);
    }
}

}  // namespace
