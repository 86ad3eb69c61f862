/*
 * Keeps one whole-surface pixel copy and restores rectangles of it. keep fills or reuses the copy
 * and records the source's pixel pointer; fits compares that pointer, the size and the format, and
 * putBack changes nothing unless fits agrees. The recorded pointer is only compared, never read
 * through.
 */
#include "Underlay.h"

#include <cstring>

namespace sdl {

namespace {

void copyRows(const SDL_Surface* from, SDL_Surface* to, const SDL_Rect& area) {
    const int bytesPerPixel = from->format->BytesPerPixel;
    const size_t rowBytes = static_cast<size_t>(area.w) * bytesPerPixel;
    for (int y = area.y; y < area.y + area.h; ++y) {
        // Pitch can exceed the visible row and may differ between the two surfaces, so each offset
        // uses its own.
        const auto* source = static_cast<const Uint8*>(from->pixels) +
                             static_cast<ptrdiff_t>(y) * from->pitch +
                             static_cast<ptrdiff_t>(area.x) * bytesPerPixel;
        auto* target = static_cast<Uint8*>(to->pixels) + static_cast<ptrdiff_t>(y) * to->pitch +
                       static_cast<ptrdiff_t>(area.x) * bytesPerPixel;
        std::memcpy(target, source, rowBytes);
    }
}

// `area` within the surface.
SDL_Rect within(const SDL_Surface* surface, const SDL_Rect& area) {
    // copyRows checks no bounds, so an area at x -5 with width 20 becomes x 0 with width 15.
    const SDL_Rect whole{0, 0, surface->w, surface->h};
    SDL_Rect out{0, 0, 0, 0};
    if (!SDL_IntersectRect(&whole, &area, &out)) {
        return SDL_Rect{0, 0, 0, 0};
    }
    return out;
}

}  // namespace

Underlay::~Underlay() {
    forget();
}

void Underlay::forget() {
    SDL_FreeSurface(copy_);
    copy_ = nullptr;
    from_ = nullptr;
}

bool Underlay::keep(SDL_Surface* picture) {
    // Surfaces that need locking are refused, since the copying never locks.
    if (!picture || !picture->pixels || SDL_MUSTLOCK(picture)) {
        forget();
        return false;
    }
    // A copy of the same size and format is reused, sparing an allocation.
    if (copy_ && (copy_->w != picture->w || copy_->h != picture->h ||
                  copy_->format->format != picture->format->format)) {
        forget();
    }
    if (!copy_) {
        copy_ = SDL_CreateRGBSurfaceWithFormat(0, picture->w, picture->h, picture->format->BitsPerPixel,
                                               picture->format->format);
        if (!copy_) {
            return false;
        }
    }
    copyRows(picture, copy_, SDL_Rect{0, 0, picture->w, picture->h});
    from_ = picture->pixels;
    return true;
}

bool Underlay::fits(const SDL_Surface* picture) const {
    return copy_ && picture && picture->pixels == from_ && copy_->w == picture->w && copy_->h == picture->h &&
           copy_->format->format == picture->format->format && !SDL_MUSTLOCK(picture);
}

void Underlay::putBack(SDL_Surface* picture, const SDL_Rect& area) const {
    if (fits(picture)) {
        copyRows(copy_, picture, within(picture, area));
    }
}

}  // namespace sdl
