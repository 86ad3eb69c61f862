/*
 * Builds a row of the artist list and decides whether it carries the blinking badge. init loads
 * the board, adds the picture button and the name on top of it, and asks hasNewSongs once, so the
 * badge keeps its state until the row is built again.
 */
#include "select/ArtistData.h"

#include "engine/Action.h"
#include "select/SelectParts.h"
#include "shared/BridgeData.h"
#include "shared/Vornix.h"

namespace {
// Songs of the packs below this one count for the badge.
constexpr int kBadgePackLimit = 2;
// A song counts as seen once it has a record on each of the three difficulties.
constexpr int kRecordsOfASeenSong = 3;
}  // namespace

ArtistData* ArtistData::create(int id, const std::string& name, Callback artworkCallback) {
    return engine::makeAutoreleased<ArtistData>(id, name, std::move(artworkCallback));
}

// Compares the song list with the saved records and stops at the first qualifying song that has
// too few. A song with records on two difficulties gives true; an artist without songs in packs 0
// and 1 gives false.
bool ArtistData::hasNewSongs(int artistId) {
    const engine::VariantList records = Vornix::getSaveData();
    for (const engine::Variant& song : BridgeData::sharedData()->getMusicList()) {
        const engine::VariantMap& s = song.asMap();
        if (SelectParts::intOf(s, "grp") != artistId || SelectParts::intOf(s, "pack") >= kBadgePackLimit) {
            continue;
        }
        const int id = SelectParts::intOf(s, "id");
        int count = 0;
        for (const engine::Variant& record : records) {
            // Counts by song id alone, so the result relies on the save holding one record for
            // each difficulty.
            if (SelectParts::intOf(record.asMap(), "mid") == id) {
                ++count;
            }
        }
        if (count < kRecordsOfASeenSong) {
            return true;
        }
    }
    return false;
}

bool ArtistData::init(int id, const std::string& name, Callback artworkCallback) {
    if (!initWithFile("res/board_common01.png")) {
        return false;
    }
    artistId_ = id;
    callback_ = std::move(artworkCallback);
    const engine::Size size = getContentSize();
    const float w = size.width;
    const float h = size.height;
    highlight_ = SelectParts::highlight(this, "res/board_common01_on.png");

    SelectParts::pictureButton(this, "res/artist/" + std::to_string(id) + ".png", {w / 2 - 248, h / 2}, 2,
                               [this](engine::Ref*) {
                                   // The row may be created with an empty callback; calling an
                                   // empty std::function would throw.
                                   if (callback_) {
                                       callback_();
                                   }
                               });
    SelectParts::label(this, name, SelectParts::kFontFile, SelectParts::kLargeFont, {0, 0.5f},
                       {w / 2 - 180, h / 2 + 1}, 2);

    if (hasNewSongs(id)) {
        badge_ = engine::Sprite::create("res/character_new.png");
        // If the picture is missing, badge_ stays null, just as when there is nothing new.
        if (badge_) {
            badge_->setPosition(w / 2 - 163, h / 2 + 21);
            addChild(badge_, 3);
            // Half a second out and half a second in, so one blink takes a second.
            badge_->runAction(engine::RepeatForever::create(engine::Sequence::create(
                {engine::FadeTo::create(0.5f, 0), engine::FadeTo::create(0.5f, 255)})));
        }
    }
    return true;
}
