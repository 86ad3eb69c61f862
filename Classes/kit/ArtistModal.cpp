/*
 * Shows one picture over a dimmer, with a close button that also answers the back key. The two ids
 * go through create to init, which asks pictureFor for an existing file and adds it at the window
 * centre; with no file the dimmer is still there. The layer starts fully transparent, so its
 * opener has to run the popUp or popUpNoSE action on it to make it visible.
 */
#include "kit/ArtistModal.h"

#include "engine/FileUtils.h"
#include "kit/PanelParts.h"

namespace {

constexpr float kCloseLeftOfCentre = 272;
constexpr float kCloseHeight = 48;

// Fills one or two %i fields; a pattern with one field ignores the spare argument. A name is cut
// off after 95 characters.
std::string format(const char* pattern, int a, int b) {
    char name[96];
    std::snprintf(name, sizeof name, pattern, a, b);
    return name;
}

}  // namespace

ArtistModal* ArtistModal::create(int artistId, int artNumber) {
    return engine::makeAutoreleased<ArtistModal>(artistId, artNumber);
}

std::string ArtistModal::pictureFor(int artistId, int artNumber) {
    engine::FileUtils& files = engine::FileUtils::instance();
    if (artNumber == 0) {
        const std::string artist = format("res/artist/%if.jpg", artistId, 0);
        return files.exists(artist) ? artist : "";
    }
    // The order is the preference: artist 7 with art 3 tries "res/artwork/7_3f.jpg" first and
    // "res/artwork/7_3f.png" only if that is missing.
    for (const char* pattern : {"res/artwork/%i_%if.jpg", "res/artwork/%i_%if.png"}) {
        const std::string artwork = format(pattern, artistId, artNumber);
        if (files.exists(artwork)) {
            return artwork;
        }
    }
    return "";
}

bool ArtistModal::init(int artist, int art) {
    if (!initPanel()) {
        return false;
    }
    artistId = artist;
    artNumber = art;
    setOpacity(0);
    addChild(PanelParts::shade(winSize));
    if (const std::string file = pictureFor(artistId, artNumber); !file.empty()) {
        picture = PanelParts::picture(this, file, {winSize.width / 2, winSize.height / 2});
    }
    closeButton = engine::MenuItemImage::create("res/button_cancel.png", "res/button_cancel.png",
                                                [this](engine::Ref* sender) {
                                                    buttonMotion(sender);
                                                    popDown();
                                                });
    if (closeButton) {
        closeButton->setCascadeOpacityEnabled(true);
        closeButton->setPosition(winSize.width / 2 - kCloseLeftOfCentre, kCloseHeight);
        engine::Menu* menu = engine::Menu::create({closeButton});
        menu->setPosition(0, 0);
        addChild(menu, 1);
        setBackButton(closeButton);
    }
    return true;
}
