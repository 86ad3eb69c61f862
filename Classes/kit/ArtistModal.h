#pragma once

#include <string>

#include "engine/Menu.h"
#include "engine/Sprite.h"
#include "kit/XTLayer.h"

// A full-screen view of one song's artwork, or of the artist's own picture (art number 0), with
// a close button. Its opener fades it in (popUp); it closes itself. It takes every touch.
class ArtistModal : public XTLayer {
  public:
    static ArtistModal* create(int artistId, int artNumber);
    using XTLayer::init;
    bool init(int artistId, int artNumber);

    // The file shown: "res/artwork/%i_%if.jpg", else its ".png", or "res/artist/%if.jpg" for
    // art number 0; "" when none exists.
    static std::string pictureFor(int artistId, int artNumber);

    int getArtistId() const { return artistId; }
    int getArtNumber() const { return artNumber; }
    engine::Sprite* getPicture() const { return picture; }
    engine::MenuItem* getCloseButton() const { return closeButton; }

  private:
    int artistId = 0;
    int artNumber = 0;
    engine::Sprite* picture = nullptr;
    engine::MenuItem* closeButton = nullptr;
};
