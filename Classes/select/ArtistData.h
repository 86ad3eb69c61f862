#pragma once

#include <functional>
#include <string>

#include "engine/Sprite.h"

// A row of the artist list: the artist's picture (which opens the picture viewer), the name, and
// a blinking "new" badge while any of the artist's first-pack songs lacks a result on some
// difficulty.
class ArtistData : public engine::Sprite {
  public:
    using Callback = std::function<void()>;

    static ArtistData* create(int id, const std::string& name, Callback artworkCallback);
    using engine::Sprite::init;
    virtual bool init(int id, const std::string& name, Callback artworkCallback);

    int getArtistId() const { return artistId_; }
    engine::Sprite* getHighlight() const { return highlight_; }
    // nullptr when no badge is shown.
    engine::Sprite* getNewBadge() const { return badge_; }

    // Whether the artist has a song of pack 0 or 1 with fewer than three clear records.
    static bool hasNewSongs(int artistId);

  private:
    int artistId_ = 0;
    Callback callback_;
    engine::Sprite* highlight_ = nullptr;  // children of this board
    engine::Sprite* badge_ = nullptr;
};
