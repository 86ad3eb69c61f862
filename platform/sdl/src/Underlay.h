#pragma once

#include <SDL.h>

namespace sdl {

// A copy of the picture a frame drew up to some point, kept beside the window's own surface so
// later frames can put it back where something above it moved: a plain copy of pixels, so what
// is put back is exactly what was there.
class Underlay {
  public:
    Underlay() = default;
    Underlay(const Underlay&) = delete;
    Underlay& operator=(const Underlay&) = delete;
    ~Underlay();

    // Copies the whole of `picture`; false (and nothing kept) when no copy can be made.
    bool keep(SDL_Surface* picture);
    // Whether what is kept was copied from `picture` as it is now (the same pixels, size and
    // format): a window whose surface was made anew since has lost the picture kept.
    bool fits(const SDL_Surface* picture) const;
    // Copies the kept pixels within `area` back into `picture`, which it must fit.
    void putBack(SDL_Surface* picture, const SDL_Rect& area) const;
    void forget();

  private:
    SDL_Surface* copy_ = nullptr;
    const void* from_ = nullptr;  // the pixels of the picture copied
};

}  // namespace sdl
