/*
 * Builds one difficulty row of a song: the icon and name, then either the best result or the
 * unlock notice. A single pass over the saved clears both collects this difficulty's result and
 * decides the lock, so it must finish before the lower half is laid out. The list that holds the
 * row asks getPermit() whether the row may be touched.
 */
#include "select/MusicDetail.h"

#include <string>

#include "select/SelectParts.h"
#include "shared/BridgeData.h"
#include "shared/GameTerms.h"
#include "shared/Vornix.h"

MusicDetail* MusicDetail::create(const engine::VariantMap& record, int difficulty) {
    return engine::makeAutoreleased<MusicDetail>(record, difficulty);
}

// Values below kClearCleared other than kClearPlayed, such as the 0 of a row without a record,
// give an empty text.
const char* MusicDetail::clearText(int clear) {
    if (clear == terms::kClearPlayed) {
        return "Failed";
    }
    return clear >= terms::kClearCleared ? "Clear" : "";
}

bool MusicDetail::init(const engine::VariantMap& record, int d) {
    if (!initWithFile("res/board_common03.png")) {
        return false;
    }
    data = record;
    difficulty = d;
    const engine::Size size = getContentSize();
    const float w = size.width;
    const float h = size.height;
    highlight_ = SelectParts::highlight(this, "res/board_common03_on.png");
    if (engine::Sprite* icon = engine::Sprite::create("res/icon_dif" + std::to_string(d) + "_l.png")) {
        icon->setPosition(w / 2 - 248, h / 2);
        addChild(icon, 2);
    }
    const engine::Vec2 left{0, 0.5f};
    SelectParts::label(this, terms::difficultyName(d), SelectParts::kFontFile, SelectParts::kLargeFont, left,
                       {w / 2 - 180, h / 2 + 17}, 2);

    // Hard starts locked and the pass below opens it; the other difficulties keep the default of
    // permit, which is true.
    if (d == terms::kHard) {
        permit = false;
    }
    const int songId = SelectParts::intOf(record, "id");
    for (const engine::Variant& r : Vornix::getSaveData()) {
        const engine::VariantMap& clear = r.asMap();
        if (SelectParts::intOf(clear, "mid") != songId) {
            continue;
        }
        const int diff = SelectParts::intOf(clear, "diff");
        // A record without a score counts as 0 and is still ranked. Should a difficulty occur
        // twice, the last record is kept.
        if (diff == d) {
            const auto score = clear.find("score");
            const int64_t value = score == clear.end() ? 0 : score->second.asInt64();
            score_ = static_cast<int>(value);
            rank_ = Vornix::rankSelect(static_cast<int>(value));
            clear_ = SelectParts::intOf(clear, "clear");
        }
        // The unlock looks at the Normal record, not at Hard's own: with Normal failed, Hard stays
        // locked even if a Hard record exists.
        if (d == terms::kHard && diff == terms::kNormal &&
            SelectParts::intOf(clear, "clear") >= terms::kClearCleared) {
            permit = true;
        }
    }

    // score_, rank_ and clear_ are still 0 when nothing was saved, so an open row that was never
    // played shows a score of 0 and no clear text.
    if (permit) {
        engine::Label* caption =
            SelectParts::label(this, "SCORE", SelectParts::kFontFile, SelectParts::kSmallFont, left,
                               {w / 2 - 12, h / 2 - 18}, 2);
        SelectParts::label(this, std::to_string(score_), SelectParts::kFontFile, SelectParts::kSmallFont,
                           left, {w / 2 + 58, h / 2 - 18}, 2);
        engine::Label* rating =
            SelectParts::label(this, "RATING", SelectParts::kFontFile, SelectParts::kSmallFont, left,
                               {w / 2 + 144, h / 2 - 18}, 2);
        for (engine::Label* l : {caption, rating}) {
            if (l) {
                l->setColor(SelectParts::kCaptionColour);
            }
        }
        if (engine::Sprite* rank =
                engine::Sprite::create("res/character/" + std::to_string(rank_) + "_m.png")) {
            rank->setPosition(w / 2 + 248, h / 2);
            addChild(rank, 2);
        }
        SelectParts::label(this, clearText(clear_), SelectParts::kFontFile, SelectParts::kSmallFont, left,
                           {w / 2 + 164, h / 2 + 19}, 2);
    } else {
        const bool english = BridgeData::sharedData()->getLanguage() != 0;
        SelectParts::label(this, english ? "Unlocked by clearing Normal" : "Normalクリアで解禁",
                           SelectParts::kFontFile, SelectParts::kSmallFont, left, {w / 2 - 180, h / 2 - 18},
                           2);
        // Cascading lets the icon and the labels dim with the board; 128 of 255 is about half.
        setCascadeOpacityEnabled(true);
        setOpacity(128);
    }
    return true;
}
