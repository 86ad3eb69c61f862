/*
 * Builds a row of the Listen list from a song record and switches its icon between play and stop.
 * init copies the record's fields and lays both icons on the same spot; setPlay and setStop then
 * just swap which one is visible, while playback itself is left to the caller.
 */
#include "select/ListenData.h"

#include "select/SelectParts.h"
#include "shared/BridgeData.h"

ListenData* ListenData::create(const engine::VariantMap& record, Callback artworkCallback) {
    return engine::makeAutoreleased<ListenData>(record, std::move(artworkCallback));
}

// Returns false before any field is filled when the board picture cannot be loaded, so exist stays
// false for such a row.
bool ListenData::init(const engine::VariantMap& record, Callback artworkCallback) {
    if (!initWithFile("res/board_common01.png")) {
        return false;
    }
    // Keeps the full record beside the three numbers taken from it, so that owners of the row can
    // get at its other fields.
    data = record;
    mid = SelectParts::intOf(record, "id");
    grp = SelectParts::intOf(record, "grp");
    pack = SelectParts::intOf(record, "pack");
    callback_ = std::move(artworkCallback);
    const engine::Size size = getContentSize();
    const float w = size.width;
    const float h = size.height;
    highlight_ = SelectParts::highlight(this, "res/board_common01_on.png");

    content_ = SelectParts::contentHolder(this);
    const int language = BridgeData::sharedData()->getLanguage();
    engine::Label* title =
        SelectParts::label(content_, SelectParts::textOf(record, "title"), SelectParts::kFontFile,
                           SelectParts::kLargeFont, {0, 0.5f}, {w / 2 - 180, h / 2 + 17});
    engine::Label* artist =
        SelectParts::label(content_, SelectParts::artistName(record, language), SelectParts::kFontFile,
                           SelectParts::kSmallFont, {0, 0.5f}, {w / 2 - 180, h / 2 - 18});
    for (engine::Label* l : {title, artist}) {
        if (l) {
            l->setCascadeOpacityEnabled(true);
        }
    }

    playIcon_ = engine::Sprite::create("res/button_play.png");
    stopIcon_ = engine::Sprite::create("res/button_stop.png");
    // Both icons are hidden first and the play icon is shown afterwards, so a new row starts in
    // the stopped state. A missing picture leaves its pointer null, which setPlay and setStop
    // allow for.
    for (engine::Sprite* icon : {playIcon_, stopIcon_}) {
        if (icon) {
            icon->setPosition(w / 2 + 248, h / 2);
            icon->setVisible(false);
            addChild(icon, 2);
        }
    }
    if (playIcon_) {
        playIcon_->setVisible(true);
    }
    exist = true;

    SelectParts::pictureButton(this, SelectParts::artworkPath(grp, SelectParts::intOf(record, "art")),
                               {w / 2 - 248, h / 2}, 2, [this](engine::Ref*) {
                                   // An empty callback is allowed; the artwork then does nothing
                                   // when pressed.
                                   if (callback_) {
                                       callback_();
                                   }
                               });
    return true;
}

// Marks the row as playing: the icon offers the next action, so it is the stop icon that appears.
void ListenData::setPlay() {
    if (playIcon_) {
        playIcon_->setVisible(false);
    }
    if (stopIcon_) {
        stopIcon_->setVisible(true);
    }
}

// Back to the state that init leaves, also when the row was not playing.
void ListenData::setStop() {
    if (playIcon_) {
        playIcon_->setVisible(true);
    }
    if (stopIcon_) {
        stopIcon_->setVisible(false);
    }
}
