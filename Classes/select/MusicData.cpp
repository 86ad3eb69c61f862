/*
 * Builds one song row from its catalogue record: the title, an artwork button and, for the three
 * difficulties, a mark beside the rank reached. The saved clear records are read before any rank
 * picture is made, because each picture is chosen by its rank. The ranks are worked out in init
 * alone, so a later result shows only on a row built after it.
 */
#include "select/MusicData.h"

#include <string>

#include "select/SelectParts.h"
#include "shared/GameTerms.h"
#include "shared/Vornix.h"

MusicData* MusicData::create(const engine::VariantMap& record, Callback artworkCallback) {
    return engine::makeAutoreleased<MusicData>(record, std::move(artworkCallback));
}

// Difficulties count from 1 and the array from 0, so difficulty 2 reads ranks_[1]. A difficulty
// out of range gives 0.
int MusicData::getRank(int difficulty) const {
    return difficulty >= terms::kEasy && difficulty <= terms::kHard ? ranks_[difficulty - 1] : 0;
}

bool MusicData::init(const engine::VariantMap& record, Callback artworkCallback) {
    if (!initWithFile("res/board_common01.png")) {
        return false;
    }
    data = record;
    mid = SelectParts::intOf(record, "id");
    callback_ = std::move(artworkCallback);
    const engine::Size size = getContentSize();
    const float w = size.width;
    const float h = size.height;
    highlight_ = SelectParts::highlight(this, "res/board_common01_on.png");

    content_ = SelectParts::contentHolder(this);
    SelectParts::label(content_, SelectParts::textOf(record, "title"), SelectParts::kFontFile,
                       SelectParts::kLargeFont, {0, 0.5f}, {w / 2 - 180, h / 2 + 1});

    // The save data holds clears of other songs too. If two records match one difficulty, the
    // later one wins.
    for (const engine::Variant& r : Vornix::getSaveData()) {
        const engine::VariantMap& clear = r.asMap();
        if (SelectParts::intOf(clear, "mid") != mid) {
            continue;
        }
        const int diff = SelectParts::intOf(clear, "diff");
        if (diff >= terms::kEasy && diff <= terms::kHard) {
            const auto score = clear.find("score");
            // A record without a score is ranked as a score of 0.
            ranks_[diff - 1] =
                Vornix::rankSelect(static_cast<int>(score == clear.end() ? 0 : score->second.asInt64()));
        }
    }

    ok = true;
    SelectParts::pictureButton(
        this, SelectParts::artworkPath(SelectParts::intOf(record, "grp"), SelectParts::intOf(record, "art")),
        {w / 2 - 248, h / 2}, 2, [this](engine::Ref*) {
            if (callback_) {
                callback_();
            }
        });

    // From the top down: Easy 26 above the centre, Normal on it, Hard 26 below.
    const float rows[3] = {h / 2 + 26, h / 2, h / 2 - 26};
    for (int d = terms::kEasy; d <= terms::kHard; ++d) {
        const float y = rows[d - 1];
        if (engine::Sprite* mark = engine::Sprite::create("res/icon_dif" + std::to_string(d) + "_s.png")) {
            mark->setPosition(w / 2 + 232, y);
            addChild(mark, 2);
        }
        if (engine::Sprite* rank =
                engine::Sprite::create("res/character/" + std::to_string(ranks_[d - 1]) + "_s.png")) {
            rank->setPosition(w / 2 + 264, y);
            addChild(rank, 2);
        }
    }
    return true;
}
