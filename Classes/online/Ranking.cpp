/*
 * Builds the ranking popup at once with placeholder values, then fills it when the server's reply
 * arrives. The player's own best comes from the save file and needs no reply. A usable reply
 * brings the list and the average, and its rows are kept so that a tapped index can be turned into
 * a player number. That number, with the song and difficulty, names the replay to fetch, which
 * goes to the watch handler.
 */
#include "online/Ranking.h"

#include "engine/HttpResponse.h"
#include "kit/PanelParts.h"
#include "online/RankingList.h"
#include "online/RankingQuery.h"
#include "replay/ReplayFormat.h"
#include "shared/BridgeData.h"
#include "shared/ClearRecords.h"
#include "shared/SaveFile.h"
#include "shared/Vornix.h"

namespace {

// The icon and texts are children of the layer, not of the popup, so they need a higher order than
// the popup's 1 to show above it.
constexpr int kDepth = 2;
// The packaged popup's size; a missing picture still gives the list its room.
constexpr engine::Size kPopupSize{600, 700};

}  // namespace

Ranking* Ranking::create(int songId, int difficulty) {
    return engine::makeAutoreleased<Ranking>(songId, difficulty);
}

bool Ranking::init(int songId, int difficulty) {
    if (!initPanel()) {
        return false;
    }
    // The order matters: createData looks up the best score by song and difficulty, and
    // showRanking needs the popup and average label that createData makes.
    songId_ = songId;
    difficulty_ = difficulty;
    createData();
    getRanking();
    return true;
}

void Ranking::createData() {
    const float w = winSize.width;
    const float h = winSize.height;
    addChild(PanelParts::shade(winSize, 1.2f));

    popup_ = engine::Sprite::create("res/popup_ranking.png");
    if (popup_ == nullptr) {
        popup_ = engine::Sprite::create();
        // showRanking takes the list's width from the popup's content size, so the empty sprite
        // must be given one.
        popup_->setContentSize(kPopupSize);
    }
    popup_->setPosition(w / 2, h / 2);
    popup_->setCascadeOpacityEnabled(true);
    addChild(popup_, 1);

    PanelParts::picture(this, "res/icon_ranking.png", {w / 2 - 264, h / 2 + 287}, kDepth);
    // With anchorX 0 the text starts at the given x and grows to the right; with 1 it ends there,
    // which keeps the two score values right-aligned whatever their length.
    const auto text = [this](const std::string& s, float size, engine::Vec2 at, float anchorX, bool caption) {
        engine::Label* label = engine::Label::createWithTTF(s, fontFile, size);
        label->setAnchorPoint({anchorX, 0.5f});
        label->setPosition(at);
        if (caption) {
            label->setColor(PanelParts::kCaptionColour);
        }
        addChild(label, kDepth);
        return label;
    };
    text("Best Score Ranking", largeFontSize, {w / 2 - 212, h / 2 + 288}, 0, false);
    text("AVE.", smallFontSize, {w / 2 - 274, h / 2 + 234}, 0, true);
    text("YOUR BEST", smallFontSize, {w / 2 + 21, h / 2 + 234}, 0, true);
    averageLabel_ = text("0", smallFontSize, {w / 2 - 21, h / 2 + 234}, 1, false);
    bestLabel_ =
        text(RankingReply::scoreText(ClearRecords::bestScore(SaveFile::read(), songId_, difficulty_)),
             smallFontSize, {w / 2 + 274, h / 2 + 234}, 1, false);

    closeButton_ = engine::MenuItemImage::create("res/button_cancel.png", "res/button_cancel.png",
                                                 [this](engine::Ref* sender) { closePressed(sender); });
    closeButton_->setPosition(w / 2 - 272, 48);
    engine::Menu* menu = engine::Menu::create({closeButton_});
    menu->setPosition(0, 0);
    addChild(menu, 1);
    setBackButton(closeButton_);
}

void Ranking::getRanking() {
    // Passing this as owner lets the callback capture it: the handler is not called once the layer
    // is gone.
    RankingQuery::send(this, songId_, difficulty_,
                       [this](engine::HttpClient* client, engine::HttpResponse* response) {
                           getRankingRequest(client, response);
                       });
}

void Ranking::getRankingRequest(engine::HttpClient*, engine::HttpResponse* response) {
    // An unusable reply changes nothing: the average stays "0" and no list is added.
    if (const std::optional<RankingReply> reply = RankingQuery::read(response, bridge->getPlayerNumber())) {
        showRanking(*reply);
    }
}

void Ranking::showRanking(const RankingReply& reply) {
    // A second reply replaces the list; without this the old one would stay beneath the new.
    if (list_) {
        list_->removeFromParent();
    }
    const float width = popup_->getContentSize().width;
    // In the order of RankingList::Sizes: view 525.5 high, rows and strips 33, labels dropped by
    // 6, strip centred at 302, name from 20, score ending at 568.
    list_ = RankingList::create(reply, {{width, 525.5f}, 33, 33, 6, 302, 20, 568}, fontFile, largeFontSize);
    popup_->addChild(list_);
    rows_ = reply.rows;
    list_->addEventListener([this](engine::Ref*, engine::ListView::EventType type) {
        // The index is tested before the cast, since -1 would become a huge std::size_t.
        if (type == engine::ListView::EventType::Selected && list_->getCurSelectedIndex() >= 0) {
            watchEntry(static_cast<std::size_t>(list_->getCurSelectedIndex()));
        }
    });
    averageLabel_->setString(RankingReply::scoreText(reply.average));
}

void Ranking::watchEntry(std::size_t row) {
    // Ignores a tap without a handler, during a running fetch, outside the kept rows, or on an
    // entry whose player number is 0.
    if (!watchHandler_ || fetching_ || row >= rows_.size() || rows_[row].player == 0) {
        return;
    }
    fetching_ = true;
    // Player 42, song 7 and difficulty 2 give "replays/42/7/2".
    const std::string path = "replays/" + std::to_string(rows_[row].player) + "/" + std::to_string(songId_) +
                             "/" + std::to_string(difficulty_);
    Vornix::getFile(path, "Replay", this,
                    [this](engine::HttpClient*, engine::HttpResponse* response) { watchRequest(response); });
}

void Ranking::watchRequest(engine::HttpResponse* response) {
    // Cleared before the outcome is known, so that a failed fetch can be tried again by another
    // tap.
    fetching_ = false;
    // The null test must come first. Integer division accepts 200 to 299: 204 / 100 is 2, 304 /
    // 100 is 3. An empty or oversized body counts as a failure too.
    const bool fetched = response && response->isSucceed() && response->getResponseCode() / 100 == 2 &&
                         !response->getResponseData().empty() &&
                         response->getResponseData().size() <= replayformat::kMaxFileBytes;
    if (fetched) {
        watchHandler_(response->getResponseData());
        return;
    }
    const bool english = bridge->getLanguage() != 0;
    const std::string note = english ? "This play cannot be watched now." : "このプレイは今は見られません。";
    // The label is made at the first failure and reused afterwards, so repeated failures do not
    // stack notes.
    if (!watchNote_) {
        watchNote_ = engine::Label::createWithTTF(note, fontFile, smallFontSize);
        watchNote_->setPosition(winSize.width / 2, 100);
        addChild(watchNote_, kDepth);
    }
    watchNote_->setString(note);
}

void Ranking::closePressed(engine::Ref* sender) {
    buttonMotion(sender);
    popDown();
}
