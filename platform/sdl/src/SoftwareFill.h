#pragma once

#include <SDL.h>

#include <cstdint>

namespace sdl {

// Untextured quads drawn straight into a 32-bit surface the way OpenGL rasterises them: the
// pixels whose centres lie inside, the colour interpolated across the quad and blended over
// what is there (source alpha, one minus source alpha; alpha itself source plus the rest).
// SDL's software renderer takes 5 to 10 ns a pixel for a blended triangle and rounds its colours
// a few units away from OpenGL's; this takes about one and rounds as OpenGL does.
class SoftwareFill {
  public:
    // A quad in pixels (y down), with its colour as an affine function of the pixel's position.
    struct Quad {
        float x[4], y[4];
        float colour[4];         // r, g, b, a at the origin (0, 0)
        float perX[4], perY[4];  // their change for one pixel right and one down
        bool uniform = true;     // one colour over the whole quad
    };

    // False for a quad this cannot draw as OpenGL would: not convex, or corner colours that do
    // not lie on one plane (OpenGL then shades its two triangles apart). Nothing is drawn then.
    static bool prepare(const SDL_Vertex (&corners)[4], Quad& quad);
    // Only surfaces of four bytes a pixel with a byte for each channel are drawn into.
    static bool canDrawInto(const SDL_Surface* surface);
    // Draws inside `clip` (and the surface).
    static void draw(SDL_Surface* surface, const SDL_Rect& clip, const Quad& quad);
};

}  // namespace sdl
