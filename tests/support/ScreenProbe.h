#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/Geometry.h"
#include "engine/Node.h"
#include "sdl/Window.h"

// Looking at a drawn frame of the design size (640 × 1136, one pixel a design unit, y upward in
// design space and downward in the picture) and at where nodes end up on it.
namespace testsupport {

constexpr float kDesignHeight = 1136;

// The node's content rectangle in world (design) coordinates.
inline engine::Rect worldBox(const engine::Node* node) {
    const engine::Size size = node->getContentSize();
    const engine::Vec2 corners[4] = {
        node->convertToWorldSpace({0, 0}), node->convertToWorldSpace({size.width, 0}),
        node->convertToWorldSpace({0, size.height}), node->convertToWorldSpace({size.width, size.height})};
    float left = corners[0].x, right = corners[0].x, bottom = corners[0].y, top = corners[0].y;
    for (const engine::Vec2& c : corners) {
        left = std::min(left, c.x);
        right = std::max(right, c.x);
        bottom = std::min(bottom, c.y);
        top = std::max(top, c.y);
    }
    return {{left, bottom}, {right - left, top - bottom}};
}

inline bool contains(const engine::Rect& outer, const engine::Rect& inner) {
    return inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y &&
           inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width &&
           inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height;
}

inline engine::Color4B colourAt(const sdl::Image& image, engine::Vec2 point) {
    return image.pixel(static_cast<int>(point.x), static_cast<int>(kDesignHeight - point.y));
}

inline bool close(engine::Color4B a, engine::Color4B b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// How many pixels of a design rectangle are within `tolerance` of the colour.
inline int pixelsOf(const sdl::Image& image, const engine::Rect& box, engine::Color4B colour,
                    int tolerance = 40) {
    int count = 0;
    for (int y = static_cast<int>(box.origin.y); y < box.origin.y + box.size.height; ++y) {
        for (int x = static_cast<int>(box.origin.x); x < box.origin.x + box.size.width; ++x) {
            if (close(colourAt(image, {static_cast<float>(x), static_cast<float>(y)}), colour, tolerance)) {
                ++count;
            }
        }
    }
    return count;
}

// The picture kept as NAME.png for a person to look at: in the folder that VELNARI_TEST_PICTURES
// names, else in test-pictures/ of the build folder; nothing is written outside a test run.
inline void keepPicture(const sdl::Image& image, const std::string& name) {
    std::string folder;
    if (const char* named = std::getenv("VELNARI_TEST_PICTURES"); named && *named) {
        folder = named;
    } else if (const char* build = std::getenv("VELNARI_BINARY_DIR"); build && *build) {
        folder = std::string(build) + "/test-pictures";
    } else {
        return;
    }
    std::filesystem::create_directories(folder);
    image.savePNG(folder + "/" + name + ".png");
}

}  // namespace testsupport
