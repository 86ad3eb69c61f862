/*
 * Fills a convex four-cornered shape straight into a 32-bit surface on the CPU, blending its
 * colour over what is there. prepare turns the vertices into a Quad holding the outline and, for
 * each channel, a plane over x and y, refusing shapes that cannot be described so; canDrawInto
 * vets the pixel format. draw relies on both having succeeded: it clips, finds each row's span
 * from the edges and hands it to fillRun or shadeRun. Both blend a whole pixel at once in one
 * 64-bit integer.
 */
#include "SoftwareFill.h"

#include <algorithm>
#include <cmath>

namespace sdl {

namespace {

constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFull;

// The four bytes of a pixel as four 16-bit lanes, so a channel times a weight cannot carry into
// its neighbour.
uint64_t spread(uint32_t pixel) {
    // 0xAABBCCDD becomes 0x0000AABB0000CCDD, then 0x00AA00BB00CC00DD; gather runs the same steps
    // backwards.
    uint64_t x = pixel;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    return (x | (x << 8)) & kLowBytes;
}

uint32_t gather(uint64_t lanes) {
    lanes &= kLowBytes;
    lanes = (lanes | (lanes >> 8)) & 0x0000FFFF0000FFFFull;
    return static_cast<uint32_t>(lanes | (lanes >> 16));
}

// Each lane (at most 255 × 255) divided by 255 and rounded to the nearest, exactly.
uint64_t divide255(uint64_t lanes) {
    // Adding 128 to each lane makes the division round. The largest lane, 65025, becomes 65153,
    // plus 254 is 65407, and the shift gives 255; since that stays below 65536, no lane carries.
    lanes += 0x0080008000800080ull;
    return ((lanes + ((lanes >> 8) & kLowBytes)) >> 8) & kLowBytes;
}

struct Layout {
    int red, green, blue;  // bit shifts
    uint32_t others;       // the alpha (or unused) byte, drawn as if the colour had alpha 255
};

Layout layoutOf(const SDL_PixelFormat& f) {
    return {f.Rshift, f.Gshift, f.Bshift, ~(f.Rmask | f.Gmask | f.Bmask)};
}

uint32_t pack(const Layout& l, int r, int g, int b) {
    return (static_cast<uint32_t>(r) << l.red) | (static_cast<uint32_t>(g) << l.green) |
           (static_cast<uint32_t>(b) << l.blue) | l.others;
}

// Clamping comes before the 0.5, so 255 becomes 255.5 and truncates back to 255 instead of
// spilling into the next byte in pack.
int unorm(float v) {
    return static_cast<int>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

// One colour over a run of pixels.
void fillRun(uint32_t* row, int from, int to, uint32_t colour, int alpha) {
    if (alpha <= 0) {
        return;
    }
    if (alpha >= 255) {
        std::fill(row + from, row + to, colour);
        return;
    }
    // The two weights add up to 255, so a lane's sum never exceeds the 255 × 255 that divide255
    // accepts.
    const uint64_t source = spread(colour) * static_cast<uint64_t>(alpha);
    const auto rest = static_cast<uint64_t>(255 - alpha);
    for (int x = from; x < to; ++x) {
        row[x] = gather(divide255(source + spread(row[x]) * rest));
    }
}

// A colour that changes from pixel to pixel along the run.
void shadeRun(uint32_t* row, int from, int to, int y, const SoftwareFill::Quad& q, const Layout& l) {
    const float cy = static_cast<float>(y) + 0.5f;
    float c[4];
    // The plane is evaluated at the centre of the first pixel; after that, one addition of perX
    // per pixel keeps it current.
    for (int i = 0; i < 4; ++i) {
        c[i] = q.colour[i] + q.perY[i] * cy + q.perX[i] * (static_cast<float>(from) + 0.5f);
    }
    for (int x = from; x < to; ++x) {
        const int alpha = unorm(c[3]);
        const uint64_t source = spread(pack(l, unorm(c[0]), unorm(c[1]), unorm(c[2])));
        row[x] = gather(divide255(source * static_cast<uint64_t>(alpha) +
                                  spread(row[x]) * static_cast<uint64_t>(255 - alpha)));
        for (int i = 0; i < 4; ++i) {
            c[i] += q.perX[i];
        }
    }
}

}  // namespace

// Corners must follow the outline, in either direction. On false, q may be only partly filled and
// must not be drawn.
bool SoftwareFill::prepare(const SDL_Vertex (&v)[4], Quad& q) {
    for (int i = 0; i < 4; ++i) {
        q.x[i] = v[i].position.x;
        q.y[i] = v[i].position.y;
        if (!std::isfinite(q.x[i]) || !std::isfinite(q.y[i])) {
            return false;
        }
    }
    // Convex: every turn from one edge to the next the same way (or none).
    int sign = 0;
    // Corners (0,0), (10,0), (0,10), (10,10) give cross products of 100 and then -100, so this
    // self-crossing order is refused. Corners in a straight line give 0 and leave the sign alone.
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4, k = (i + 2) % 4;
        const float cross = (q.x[j] - q.x[i]) * (q.y[k] - q.y[j]) - (q.y[j] - q.y[i]) * (q.x[k] - q.x[j]);
        const int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
        if (s != 0 && sign != 0 && s != sign) {
            return false;
        }
        sign = s != 0 ? s : sign;
    }
    const auto channel = [](const SDL_Color& c, int i) {
        return static_cast<float>(i == 0 ? c.r : i == 1 ? c.g : i == 2 ? c.b : c.a);
    };
    q.uniform = true;
    for (int i = 0; i < 4; ++i) {
        q.uniform = q.uniform && channel(v[0].color, i) == channel(v[1].color, i) &&
                    channel(v[0].color, i) == channel(v[2].color, i) &&
                    channel(v[0].color, i) == channel(v[3].color, i);
    }
    // One colour needs no plane, so this case also accepts shapes too thin for the division by det
    // below.
    if (q.uniform) {
        for (int i = 0; i < 4; ++i) {
            q.colour[i] = channel(v[0].color, i);
            q.perX[i] = q.perY[i] = 0;
        }
        return true;
    }
    // The colour plane through corners 0, 1 and 3; corner 2 must lie on it too.
    const float ax = q.x[1] - q.x[0], ay = q.y[1] - q.y[0];
    const float bx = q.x[3] - q.x[0], by = q.y[3] - q.y[0];
    const float det = ax * by - ay * bx;
    if (std::fabs(det) < 1e-6f) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        const float c0 = channel(v[0].color, i);
        // Solves da = perX·ax + perY·ay and db = perX·bx + perY·by. With edges (10,0) and (0,20),
        // da = 100 and db = 0, perX is 2000 / 200 = 10 and perY is 0. colour is then the plane's
        // value at the surface's origin, not at corner 0.
        const float da = channel(v[1].color, i) - c0, db = channel(v[3].color, i) - c0;
        q.perX[i] = (da * by - db * ay) / det;
        q.perY[i] = (db * ax - da * bx) / det;
        q.colour[i] = c0 - q.perX[i] * q.x[0] - q.perY[i] * q.y[0];
        const float at2 = q.colour[i] + q.perX[i] * q.x[2] + q.perY[i] * q.y[2];
        if (std::fabs(at2 - channel(v[2].color, i)) > 0.5f) {
            return false;
        }
    }
    return true;
}

bool SoftwareFill::canDrawInto(const SDL_Surface* s) {
    if (s == nullptr || s->format == nullptr || s->format->BytesPerPixel != 4) {
        return false;
    }
    const SDL_PixelFormat& f = *s->format;
    // The lane arithmetic works on whole bytes, so a channel that is wider, narrower or straddles
    // two bytes rules the format out.
    const auto wholeByte = [](uint32_t mask, int shift) {
        return shift % 8 == 0 && mask == (0xFFu << shift);
    };
    return wholeByte(f.Rmask, f.Rshift) && wholeByte(f.Gmask, f.Gshift) && wholeByte(f.Bmask, f.Bshift) &&
           (f.Amask == 0 || wholeByte(f.Amask, f.Ashift));
}

void SoftwareFill::draw(SDL_Surface* surface, const SDL_Rect& clip, const Quad& q) {
    SDL_Rect area{0, 0, surface->w, surface->h};
    // From here every row and column is bounded by area, which keeps writes inside the surface
    // whatever the quad's size.
    if (!SDL_IntersectRect(&area, &clip, &area)) {
        return;
    }
    const float top = std::min({q.y[0], q.y[1], q.y[2], q.y[3]});
    const float bottom = std::max({q.y[0], q.y[1], q.y[2], q.y[3]});
    // Rows whose centres lie within the quad's height.
    const int firstRow = std::max(area.y, static_cast<int>(std::ceil(top - 0.5f)));
    // The end is exclusive: top 1.5 and bottom 4.2 give rows 1 to 3. A quad that begins at 4.2
    // starts on row 4, so neighbours sharing a level edge never blend a row twice.
    const int endRow = std::min(area.y + area.h, static_cast<int>(std::ceil(bottom - 0.5f)));
    if (firstRow >= endRow) {
        return;
    }
    const Layout layout = layoutOf(*surface->format);
    // Without change along x, a vertical gradient still needs just one colour per row and can take
    // the cheaper fillRun.
    const bool rowsOfOneColour = q.perX[0] == 0 && q.perX[1] == 0 && q.perX[2] == 0 && q.perX[3] == 0;
    const bool locked = SDL_MUSTLOCK(surface);
    if (locked && SDL_LockSurface(surface) != 0) {
        return;
    }
    for (int y = firstRow; y < endRow; ++y) {
        const float cy = static_cast<float>(y) + 0.5f;
        // Where the row's centre line enters and leaves the quad: every edge it crosses.
        float left = INFINITY, right = -INFINITY;
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4;
            // Ordered by height, so an edge shared in any order gives the same crossing.
            const bool down = q.y[i] <= q.y[j];
            const float x0 = down ? q.x[i] : q.x[j], y0 = down ? q.y[i] : q.y[j];
            const float x1 = down ? q.x[j] : q.x[i], y1 = down ? q.y[j] : q.y[i];
            // Including the upper end but not the lower counts a corner between two descending
            // edges once. It also skips level edges, whose y1 - y0 would be a division by zero.
            if (!(y0 <= cy && cy < y1)) {
                continue;
            }
            const float x = x0 + (cy - y0) * (x1 - x0) / (y1 - y0);
            left = std::min(left, x);
            right = std::max(right, x);
        }
        // Also true when no edge was crossed, as left and right then keep their infinities, which
        // must not reach the integer casts below.
        if (!(left < right)) {
            continue;
        }
        // Pixels whose centres lie in [left, right).
        const int from = std::max(area.x, static_cast<int>(std::ceil(left - 0.5f)));
        const int to = std::min(area.x + area.w, static_cast<int>(std::ceil(right - 0.5f)));
        if (from >= to) {
            continue;
        }
        // pitch counts bytes and may include padding, so the row offset is applied before the cast
        // to pixels.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                static_cast<ptrdiff_t>(y) * surface->pitch);
        if (rowsOfOneColour) {
            const float c[4] = {q.colour[0] + q.perY[0] * cy, q.colour[1] + q.perY[1] * cy,
                                q.colour[2] + q.perY[2] * cy, q.colour[3] + q.perY[3] * cy};
            fillRun(row, from, to, pack(layout, unorm(c[0]), unorm(c[1]), unorm(c[2])), unorm(c[3]));
        } else {
            shadeRun(row, from, to, y, q, layout);
        }
    }
    if (locked) {
        SDL_UnlockSurface(surface);
    }
}

}  // namespace sdl
