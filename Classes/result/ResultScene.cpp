/*
 * Builds the screen shown after a play and, on the way, stores that play and queues it for the
 * server. init does the lasting work in a fixed order: keep the replay, hand the result to the
 * bridge, queue it, save it, build the boards, then flush the outbox, whose end asks for the
 * ranking. The boards read the latest result from the bridge; the ranking list joins its board
 * when the reply comes. Once the transition is over, revealRank plays the entrance, and the
 * buttons, built invisible, fade in at its end or after the hard release notice.
 */
#include "result/ResultScene.h"

#include <cinttypes>
#include <cstdio>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/UserDefault.h"
#include "engine/Utf8.h"
#include "kit/PanelParts.h"
#include "kit/ScreenChange.h"
#include "online/RankingList.h"
#include "online/RankingQuery.h"
#include "online/RankingReply.h"
#include "play/panels/HardRelease.h"
#include "replay/ResultLine.h"
#include "result/Outbox.h"
#include "result/TimingPanel.h"
#include "shared/BridgeData.h"
#include "shared/ClearRecords.h"
#include "shared/GameTerms.h"
#include "shared/KeptReplays.h"
#include "shared/SaveFile.h"
#include "shared/Vornix.h"
#include "shared/criadx2le.h"

namespace {

constexpr float kButtonFade = 0.6f;
constexpr int kButtonDepth = 10;
// Notices and panels share this height, above the buttons at 10 and the boards at 2.
constexpr int kNoticeDepth = 50;
constexpr int kPanelDepth = 50;
// The timing button stands in the footer right of Retry, in the room left there: the common
// button narrowed, with a smaller caption.
constexpr float kTimingButtonFromRight = 51;
constexpr float kTimingButtonWidthScale = 0.46f;
constexpr float kNarrowCaptionSize = 17;
// The packaged boards' sizes; a board whose picture is missing still places its contents.
constexpr engine::Size kDetailBoardSize{620, 110};
constexpr engine::Size kScoreBoardSize{620, 170};
constexpr engine::Size kRankingBoardSize{620, 300};

// Empty until setBuiltHandler is called, and tested before use. It outlives a single screen: a
// handler once set is called by each later one, until another replaces it.
std::function<void(ResultScene&)>& builtHandler() {
    static std::function<void(ResultScene&)> handler;
    return handler;
}

// Called from init once a play has been queued and saved; a replay being watched or a play without
// a result does not reach it.
std::function<void()>& storedHandler() {
    static std::function<void()> handler;
    return handler;
}

std::string textOf(const engine::VariantMap& record, const char* key) {
    const auto it = record.find(key);
    return it == record.end() ? std::string() : it->second.asString();
}

int intOf(const engine::VariantMap& record, const char* key) {
    const auto it = record.find(key);
    return it == record.end() ? 0 : it->second.asInt();
}

// The pattern must hold exactly one int conversion, since a single int is passed for it.
std::string format(const char* pattern, int value) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// A board picture at its place, or an empty stand-in of the same size when the picture is missing.
engine::Sprite* board(engine::Node* parent, const char* path, engine::Vec2 place, engine::Size fallback) {
    engine::Sprite* sprite = engine::Sprite::create(path);
    if (sprite == nullptr) {
        sprite = engine::Sprite::create();
        sprite->setContentSize(fallback);
    }
    sprite->setPosition(place);
    parent->addChild(sprite, 2);
    return sprite;
}

}  // namespace

engine::MenuItem* ResultScene::narrowButton(const std::string& caption, float widthScale,
                                            engine::MenuItem::Callback callback) {
    engine::MenuItemSprite* button =
        PanelParts::narrowButton("res/button_common.png", widthScale, std::move(callback));
    // Null is passed on, and createDisplay then leaves the button out.
    if (button == nullptr) {
        return nullptr;
    }
    const engine::Size size = button->getContentSize();
    addText(button, caption, kNarrowCaptionSize, {size.width / 2, size.height / 2 + 1}, {0.5f, 0.5f}, true);
    return button;
}

engine::Scene* ResultScene::scene() {
    return sceneWith<ResultScene>();
}

ResultScene* ResultScene::create() {
    return engine::makeAutoreleased<ResultScene>();
}

void ResultScene::setBuiltHandler(std::function<void(ResultScene&)> handler) {
    builtHandler() = std::move(handler);
}

void ResultScene::setStoredHandler(std::function<void()> handler) {
    storedHandler() = std::move(handler);
}

void ResultScene::chooseArtistOfSongPlayed() {
    // The music selection reopens on the songs of the artist played; a play started from the
    // command line chose no artist, so the song's own is taken.
    BridgeData* bridge = BridgeData::sharedData();
    // Zero or less means no artist was chosen. If the song has no "grp" either, the selection
    // stays as it is.
    if (bridge->getSelectedArtist() <= 0) {
        const engine::VariantMap song = bridge->getSelectMusic();
        if (const auto group = song.find("grp"); group != song.end()) {
            bridge->setSelectedArtist(group->second.asInt());
        }
    }
}

bool ResultScene::init() {
    if (!XTLayer::init()) {
        return false;
    }
    listenTouchesAllAtOnce();
    // A reference into the bridge, not a copy: keepReplay writes the kept file's name through it,
    // and the reset near the end of init clears the bridge's own record.
    PlayResult& current = bridge->getCurrentResult();
    shownDifficulty_ = bridge->getDifficulty();
    // A replay played back is watched, not played: nothing of it is stored or submitted.
    const bool watched = current.replayed;
    const std::string replay = bridge->getPlayReplay();
    // Taken out of the bridge at once, so that a later result screen cannot pick up this play's
    // replay.
    bridge->setPlayReplay({});
    if (!watched) {
        // Has to come before setLatestResult, so that the result handed over names the kept file,
        // and before saveClearData, because it compares the score with the best saved without this
        // play.
        keepReplay(current, replay);
    }
    bridge->setLatestResult(current);
    // The result is queued for the server before the save file takes it: a run that ends in
    // between then leaves a result that is sent later, never a best recorded on the device only.
    if (!watched && !bridge->getLatestResult().noResult) {
        upRanking(replay);
        saveClearData();
        if (const auto& handler = storedHandler()) {
            handler();
        }
    }
    // Built before the flush below, whose callback may run at once when nothing can be sent; a
    // ranking reply needs the board and the average label to be there.
    createDisplay();
    // The query waits for the submissions, so that the list already holds this play; a screen
    // that has gone by then asks nothing.
    Outbox::flush([screen = engine::WeakRef<ResultScene>(this)] {
        if (ResultScene* alive = screen.get()) {
            alive->getRanking();
        }
    });
    // From here on the screen reads getLatestResult, so the current record is emptied for the next
    // play.
    current = PlayResult{};

    // The line that tools and tests read: the figures this screen shows and the save file holds.
    std::printf("%s\n", ResultLine::format(bridge->getLatestResult()).c_str());
    // Standard output to a pipe is held back in a buffer; flushing lets a waiting tool read the
    // line now.
    std::fflush(stdout);
    if (const auto& handler = builtHandler()) {
        handler(*this);
    }
    return true;
}

// Hands the replay to the store and notes the file's name in the result, from where the printed
// line takes it. Without replay bytes nothing is kept and the result is unchanged.
void ResultScene::keepReplay(PlayResult& result, const std::string& replay) {
    if (replay.empty()) {
        return;
    }
    // The best play of a chart is the one whose score the save data then holds as its best: a
    // higher score, or the first replay of a score as high as the saved one.
    const int d = shownDifficulty_;
    const int64_t saved = ClearRecords::bestScore(SaveFile::read(), result.songId, d);
    const auto score = static_cast<int64_t>(result.score);
    // With 800000 saved, a play of 800001 is the best; one of 800000 is so only while no best
    // replay is kept for the chart. A play without a result does not qualify, whatever its score.
    const bool best =
        !result.noResult && (score > saved || (score == saved && !KeptReplays::hasBest(result.songId, d)));
    result.replayFile = KeptReplays::keep(replay, result.songId, d, best);
}

void ResultScene::saveClearData() {
    const PlayResult& r = bridge->getLatestResult();
    const int d = shownDifficulty_;
    // A Normal play that ends better than merely played releases the song's hard chart. The
    // setting, "hard12" for song 12, remembers it, so hardReleased_ is set the first time only and
    // the notice is not shown again for that song.
    if (d == terms::kNormal && r.clearState > terms::kClearPlayed) {
        char key[24];
        std::snprintf(key, sizeof key, "hard%i", r.songId);
        if (!settings->getBoolForKey(key, false)) {
            settings->setBoolForKey(key, true);
            // Written out right away, so the release does not depend on a later flush of the
            // settings.
            settings->flush();
            hardReleased_ = true;
        }
    }
    // The save data is read afresh, given this play and written back whole, so what it holds of
    // other songs has to pass through withPlay.
    SaveFile::write(ClearRecords::withPlay(SaveFile::read(), r, d, bridge->getNoteSpeed()));
}

// ---- building the screen --------------------------------------------------------------------

engine::Label* ResultScene::addText(engine::Node* parent, const std::string& text, float size,
                                    engine::Vec2 at, engine::Vec2 anchor, bool caption) {
    engine::Label* label = engine::Label::createWithTTF(text, fontFile, size);
    // The anchor sets the alignment: {0, 0.5} starts the text at the given point, {1, 0.5} ends it
    // there, so that figures of different lengths share their right edge.
    label->setAnchorPoint(anchor);
    label->setPosition(at);
    if (caption) {
        label->setColor(PanelParts::kCaptionColour);
    }
    parent->addChild(label);
    return label;
}

// Lays out the fixed pictures, the three boards and the footer buttons. The boards get their
// figures from the bridge's latest result and the save data, so both must be up to date before
// this runs.
void ResultScene::createDisplay() {
    const float w = winSize.width;
    const float h = winSize.height;
    const engine::VariantMap song = bridge->getSelectMusic();

    PanelParts::picture(this, Vornix::largeArtworkPath(intOf(song, "grp"), intOf(song, "art")),
                        {w / 2, h / 2}, 0);
    PanelParts::picture(this, "res/background_result.png", {w / 2, h / 2}, 0);
    PanelParts::picture(this, "res/header_common.png", {w / 2, h - 48}, 1);
    PanelParts::picture(this, "res/footer_common.png", {w / 2, 48}, 1);
    PanelParts::picture(this, "res/character_result.png", {w / 2, h - 48}, 2);

    createDetail();
    createScore();
    createRanking();

    // Language 0 is Japanese; any other number gets the English captions.
    const bool japanese = bridge->getLanguage() == 0;
    nextButton_ =
        PanelParts::captionButton("res/button_common.png", japanese ? "つぎへ" : "Next", fontFile,
                                  largeFontSize, [this](engine::Ref* sender) { nextPressed(sender); });
    retryButton_ =
        PanelParts::captionButton("res/button_common.png", japanese ? "リトライ" : "Retry", fontFile,
                                  largeFontSize, [this](engine::Ref* sender) { retryPressed(sender); });
    timingButton_ = narrowButton(TimingPanel::title(bridge->getLanguage()), kTimingButtonWidthScale,
                                 [this](engine::Ref* sender) { timingPressed(sender); });
    std::vector<engine::MenuItem*> items;
    // On a window 640 wide the buttons stand at 207, 433 and 589. A button whose making failed is
    // null and is left out of the menu.
    for (auto [button, x] : {std::pair{nextButton_, w / 2 - 113}, std::pair{retryButton_, w / 2 + 113},
                             std::pair{timingButton_, w - kTimingButtonFromRight}}) {
        if (button) {
            button->setPosition(x, 48);
            // Invisible until showButtons fades them in at the end of the entrance.
            button->setOpacity(0);
            items.push_back(button);
        }
    }
    engine::Menu* menu = engine::Menu::createWithArray(items);
    menu->setPosition(0, 0);
    addChild(menu, kButtonDepth);
    setMainButton(nextButton_);
}

void ResultScene::createDetail() {
    const engine::VariantMap song = bridge->getSelectMusic();
    engine::Sprite* host =
        board(this, "res/board_result01.png", {winSize.width / 2, winSize.height - 168}, kDetailBoardSize);
    // This board's contents are measured from the middle of the window, not of the board.
    const engine::Vec2 o{winSize.width / 2, host->getContentSize().height / 2};

    char icon[40];
    std::snprintf(icon, sizeof icon, "res/icon_dif%i_m.png", shownDifficulty_);
    PanelParts::picture(host, icon, {o.x + 230, o.y + 13});
    addText(host, terms::difficultyName(shownDifficulty_), smallFontSize, {o.x + 230, o.y - 18}, {0.5f, 0.5f},
            false);
    // The title and artist come from song data, so broken UTF-8 is repaired before a label is made
    // of it.
    addText(host, engine::utf8Repair(textOf(song, "title")), largeFontSize, {o.x - 292, o.y + 17}, {0, 0.5f},
            false);
    std::string artist = textOf(song, "artist");
    // Outside Japanese the English artist name is used, provided it is longer than one character;
    // an empty or one-character entry falls back to the main name.
    if (const std::string english = textOf(song, "artist_e");
        bridge->getLanguage() != 0 && engine::utf8Length(english) > 1) {
        artist = english;
    }
    addText(host, engine::utf8Repair(artist), smallFontSize, {o.x - 292, o.y - 18}, {0, 0.5f}, false);
}

void ResultScene::createScore() {
    const PlayResult& r = bridge->getLatestResult();
    engine::Sprite* host =
        board(this, "res/board_result02.png", {winSize.width / 2, winSize.height - 328}, kScoreBoardSize);
    // Offsets count from the middle of the board. The captions start 274 left of it and their
    // values end 21 left of it; the score and rating mirror this on the right half.
    const engine::Vec2 o{host->getContentSize().width / 2, host->getContentSize().height / 2};

    struct Row {
        const char* caption;
        float y;
        std::string value;
    };
    // The rows are 28 apart, from 57 above the middle to 55 below it. The last shows the longest
    // chain as a share of the notes, not as a count.
    const Row rows[] = {{"PERFECT", 57, format("%i", r.perfect)},
                        {"GREAT", 29, format("%i", r.great)},
                        {"GOOD", 1, format("%i", r.good)},
                        {"MISS", -27, format("%i", r.miss)},
                        {"MAX CHAIN", -55, chainPercent(r.maxChain, r.noteCount)}};
    for (const Row& row : rows) {
        addText(host, row.caption, smallFontSize, {o.x - 274, o.y + row.y}, {0, 0.5f}, true);
        addText(host, row.value, smallFontSize, {o.x - 21, o.y + row.y}, {1, 0.5f}, false);
    }
    // A 64-bit score has 20 digits at most, so it fits with its terminator.
    char score[24];
    std::snprintf(score, sizeof score, "%" PRIu64, r.score);
    addText(host, "SCORE", smallFontSize, {o.x + 21, o.y + 57}, {0, 0.5f}, true);
    addText(host, score, largeFontSize, {o.x + 274, o.y + 57}, {1, 0.5f}, false);
    addText(host, "RATING", smallFontSize, {o.x + 21, o.y - 30}, {0, 0.5f}, true);

    char picture[40];
    std::snprintf(picture, sizeof picture, "res/character/%i_l.png", r.rank);
    engine::Sprite* rank = engine::Sprite::create(picture);
    // The entrance animation runs on the rank picture; without one an empty node carries it.
    rankPicture_ = rank ? static_cast<engine::Node*>(rank) : engine::Node::create();
    rankPicture_->setPosition(o.x + 239, o.y - 31);
    rankPicture_->setOpacity(0);
    // Lets the shine, a child of the rank picture, fade in together with it; revealRank switches
    // this off again before the shine fades out.
    rankPicture_->setCascadeOpacityEnabled(true);
    host->addChild(rankPicture_);
    std::snprintf(picture, sizeof picture, "res/character/%i_ls.png", r.rank);
    const engine::Size size = rankPicture_->getContentSize();
    shinePicture_ = PanelParts::picture(rankPicture_, picture, {size.width / 2, size.height / 2});
}

void ResultScene::createRanking() {
    engine::Sprite* host = board(this, "res/board_result03.png", {winSize.width / 2, 267}, kRankingBoardSize);
    // Kept because the list is added to this board later, when the ranking reply arrives.
    rankingBoard_ = host;
    const engine::Vec2 o{host->getContentSize().width / 2, host->getContentSize().height / 2};
    PanelParts::picture(host, "res/icon_ranking.png", {o.x - 264, o.y + 115}, 2);
    addText(host, "Best Score Ranking", largeFontSize, {o.x - 212, o.y + 116}, {0, 0.5f}, false);
    addText(host, "AVE.", smallFontSize, {o.x - 274, o.y + 62}, {0, 0.5f}, true);
    addText(host, "YOUR BEST", smallFontSize, {o.x + 21, o.y + 62}, {0, 0.5f}, true);
    // Shows 0 until a reply brings the average, and keeps it if none does.
    averageLabel_ = addText(host, "0", smallFontSize, {o.x - 21, o.y + 62}, {1, 0.5f}, false);
    const PlayResult& r = bridge->getLatestResult();
    char best[24];
    std::snprintf(best, sizeof best, "%" PRId64,
                  ClearRecords::bestScore(SaveFile::read(), r.songId, r.difficulty));
    bestLabel_ = addText(host, best, smallFontSize, {o.x + 274, o.y + 62}, {1, 0.5f}, false);
}

void ResultScene::upRanking(const std::string& replay) {
    const PlayResult& r = bridge->getLatestResult();
    // Only queues the result, on disk where possible; the flush at the end of init sends it.
    Outbox::add(Outbox::fieldsOf(r, r.difficulty, replay));
}

void ResultScene::getRanking() {
    const PlayResult& r = bridge->getLatestResult();
    RankingQuery::send(this, r.songId, r.difficulty,
                       [this](engine::HttpClient* client, engine::HttpResponse* response) {
                           getRankingRequest(client, response);
                       });
}

void ResultScene::getRankingRequest(engine::HttpClient*, engine::HttpResponse* response) {
    // A reply that cannot be read leaves the board as it is, without a list or a message.
    if (const std::optional<RankingReply> reply = RankingQuery::read(response, bridge->getPlayerNumber())) {
        showRanking(*reply);
    }
}

void ResultScene::showRanking(const RankingReply& reply) {
    // A list from an earlier reply is taken off first, or the two would be drawn over each other.
    if (rankingList_) {
        rankingList_->removeFromParent();
    }
    const float width = rankingBoard_->getContentSize().width;
    rankingList_ =
        RankingList::create(reply, {{width, 181.5f}, 33.5f, 36.3f, 7, 302, 20, 568}, fontFile, largeFontSize);
    rankingBoard_->addChild(rankingList_);
    topScore_ = reply.topScore;
    average_ = reply.average;
    averageLabel_->setString(RankingReply::scoreText(reply.average));
}

// A chart without notes gives 0% instead of a division by zero. The share is rounded to a whole
// number: 187 of 250 is 74.8 and reads 75%, and 999 of 1000 reads 100%, so that figure alone does
// not prove an unbroken chain.
std::string ResultScene::chainPercent(int maxChain, int noteCount) {
    const float percent =
        noteCount < 1 ? 0.0f : static_cast<float>(maxChain) * 100.0f / static_cast<float>(noteCount);
    char text[32];
    std::snprintf(text, sizeof text, "%.0f%%", static_cast<double>(percent));
    return text;
}

// ---- entrance and buttons -------------------------------------------------------------------

void ResultScene::onEnterTransitionDidFinish() {
    XTLayer::onEnterTransitionDidFinish();
    // Started here and not in init, so that the entrance does not play unseen behind the screen
    // transition.
    revealRank();
}

// Runs as one sequence on the rank picture: 0.2 s of waiting, the sound with 0.1 s beside it, a
// fade-in of 0.2 s, then 0.9 s more, so the buttons or the notice come after 1.4 s. The shine
// starts its own 1.6 s fade at 0.5 s and is still fading when they appear.
void ResultScene::revealRank() {
    engine::Node* rank = rankPicture_;
    engine::Sprite* shine = shinePicture_;
    rank->runAction(engine::Sequence::create(
        {engine::DelayTime::create(0.2f),
         engine::Spawn::create(
             {engine::CallFunc::create([] { criadx2le::playCueById(terms::kEffectPlayer, terms::kCueRank); }),
              engine::DelayTime::create(0.1f)}),
         engine::FadeIn::create(0.2f), engine::CallFunc::create([rank, shine] {
             // From here on the shine has an opacity of its own. It may be missing when its
             // picture is, hence the test.
             rank->setCascadeOpacityEnabled(false);
             if (shine) {
                 shine->runAction(engine::FadeOut::create(1.6f));
             }
         }),
         engine::DelayTime::create(0.9f), engine::CallFunc::create([this] {
             if (!hardReleased_) {
                 showButtons();
                 return;
             }
             // The buttons wait until the notice calls back, so the player sees it before leaving.
             // If it cannot be made they appear at once, since without them the screen could not
             // be left by its buttons.
             HardRelease* notice = HardRelease::create([this](HardRelease*) { showButtons(); });
             if (notice == nullptr) {
                 showButtons();
                 return;
             }
             // Starts transparent and 50 below its place, and popUp is run on it from there.
             notice->setOpacity(0);
             notice->setPosition(0, -50);
             addChild(notice, kNoticeDepth);
             notice->runAction(notice->popUp());
         })}));
}

void ResultScene::showButtons() {
    for (engine::MenuItem* button : {nextButton_, retryButton_, timingButton_}) {
        if (button) {
            button->runAction(engine::FadeIn::create(kButtonFade));
        }
    }
}

void ResultScene::nextPressed(engine::Ref* sender) {
    // Next and Retry share this flag, so the first press decides and a second one cannot start
    // another change of screen.
    if (leaving_) {
        return;
    }
    leaving_ = true;
    buttonMotion(sender);
    // The preview and the play's music are stopped before the menu music begins, and the new
    // playback's id replaces the old one in the bridge, so that whoever stops the music next stops
    // the right one.
    criadx2le::stop(bridge->getPreviewPlaybackId());
    criadx2le::stop(bridge->getMusicPlaybackId());
    bridge->setMusicPlaybackId(criadx2le::playCueById(terms::kMusicPlayer, terms::kCueMenuMusic));
    changeScreen(ScreenChange::SongListAfterResult);
}

void ResultScene::retryPressed(engine::Ref* sender) {
    if (leaving_) {
        return;
    }
    leaving_ = true;
    buttonMotion(sender);
    changeScreen(ScreenChange::PlayAgainAfterResult);
}

void ResultScene::timingPressed(engine::Ref* sender) {
    // The weak reference reads as null once the panel is gone, so the panel can be opened again
    // after it closes but not twice at a time. Nothing opens once the screen is being left.
    if (leaving_ || timingPanel_.get() != nullptr) {
        return;
    }
    buttonMotionNoSE(sender);
    TimingPanel* panel = TimingPanel::create(bridge->getLatestResult().timing);
    if (panel == nullptr) {
        return;
    }
    timingPanel_ = engine::WeakRef<TimingPanel>(panel);
    panel->setOpacity(0);
    panel->setPosition(0, -50);
    addChild(panel, kPanelDepth);
    panel->runAction(panel->popUp());
}
