/*
 * Plain value types for points, sizes, rectangles, colours and 2D affine maps, all passed by value
 * with no shared state. Maps chain with `*`, carry points and rectangles forward with apply, and
 * go back through inverse. The defaulted comparisons are exact, member by member, so floats that
 * differ by rounding compare unequal. Rectangles are stored as origin and size, and nothing here
 * rejects a negative size.
 */
#pragma once

#include <cmath>
#include <cstdint>

namespace engine {

// Design units: 640 wide, y growing upward, origin at the bottom left of the design area.
struct Vec2 {
    float x = 0;
    float y = 0;

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2& operator+=(Vec2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr Vec2& operator-=(Vec2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr bool operator==(const Vec2&) const = default;

    float length() const { return std::sqrt(x * x + y * y); }
    float distance(Vec2 o) const { return (*this - o).length(); }
};

struct Size {
    float width = 0;
    float height = 0;
    constexpr bool operator==(const Size&) const = default;
};

struct Rect {
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Vec2 o, Size s) : origin(o), size(s) {}
    constexpr Rect(float x, float y, float w, float h) : origin{x, y}, size{w, h} {}

    constexpr float minX() const { return origin.x; }
    constexpr float minY() const { return origin.y; }
    constexpr float maxX() const { return origin.x + size.width; }
    constexpr float maxY() const { return origin.y + size.height; }
    constexpr float midX() const { return origin.x + size.width / 2; }
    constexpr float midY() const { return origin.y + size.height / 2; }

    // All four edges count as inside, so a point on the border shared by two neighbours is in
    // both. A negative width or height contains nothing.
    constexpr bool contains(Vec2 p) const {
        return p.x >= origin.x && p.x <= origin.x + size.width && p.y >= origin.y &&
               p.y <= origin.y + size.height;
    }
    // Touching is enough: (0, 0, 10, 10) and (10, 0, 5, 5) intersect, since 10 < 10 is false.
    constexpr bool intersects(const Rect& o) const {
        return !(maxX() < o.minX() || o.maxX() < minX() || maxY() < o.minY() || o.maxY() < minY());
    }
    constexpr bool operator==(const Rect&) const = default;
};

struct Color3B {
    uint8_t r = 255;
    uint8_t g = 255;
    uint8_t b = 255;
    constexpr bool operator==(const Color3B&) const = default;

    static constexpr Color3B white() { return {255, 255, 255}; }
    static constexpr Color3B black() { return {0, 0, 0}; }
};

struct Color4B {
    uint8_t r = 255;
    uint8_t g = 255;
    uint8_t b = 255;
    uint8_t a = 255;
    constexpr bool operator==(const Color4B&) const = default;
};

// A 2D affine map: x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr AffineTransform identity() { return {}; }

    constexpr Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The map that applies `inner` first and then this one.
    constexpr AffineTransform operator*(const AffineTransform& inner) const {
        return {a * inner.a + c * inner.b,        b * inner.a + d * inner.b,
                a * inner.c + c * inner.d,        b * inner.c + d * inner.d,
                a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
    }
    // The identity when the map is singular (a node scaled to zero maps everything to a point).
    AffineTransform inverse() const;
    // The axis-aligned box around the image of a rectangle.
    Rect apply(const Rect& r) const;
    constexpr bool operator==(const AffineTransform&) const = default;
};

inline AffineTransform AffineTransform::inverse() const {
    const float det = a * d - b * c;
    // Dividing by zero or by a non-finite determinant would spread infinities, NaN or zeros
    // through the result.
    if (det == 0 || !std::isfinite(det)) {
        return {};
    }
    const float k = 1.0f / det;
    // The last two terms undo the shift after the linear part is inverted. For a = 2, d = 4, tx =
    // 10, ty = 20, k is 1/8 and the result has a = 0.5, d = 0.25, tx = -5, ty = -5, which takes
    // (12, 24) back to (1, 1).
    return {d * k, -b * k, -c * k, a * k, (c * ty - d * tx) * k, (b * tx - a * ty) * k};
}

inline Rect AffineTransform::apply(const Rect& r) const {
    // All four corners are needed, because a rotation or mirror can make any of them the extreme.
    // A quarter turn (b = 1, c = -1, a = d = 0) takes (0, 0, 4, 2) to (-2, 0, 2, 4).
    const Vec2 p[4] = {apply(Vec2{r.minX(), r.minY()}), apply(Vec2{r.maxX(), r.minY()}),
                       apply(Vec2{r.maxX(), r.maxY()}), apply(Vec2{r.minX(), r.maxY()})};
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Vec2& q : p) {
        x0 = std::fmin(x0, q.x);
        x1 = std::fmax(x1, q.x);
        y0 = std::fmin(y0, q.y);
        y1 = std::fmax(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace engine
