/*
 * Builds the panel between choosing a difficulty and playing it, and hands the choice over to the
 * count-in. init lays out pictures, labels and buttons from one song record, and createBest adds
 * the saved result for that song and difficulty. Select, the watch button and a play picked in the
 * ranking all end in startPressed, which silences the preview, stores the song and difficulty in
 * the bridge and shows MusicStart. The two replay routes put the replay into the bridge before
 * that call. started_ lets one panel start one play.
 */
#include "select/MusicCover.h"

#include <cstdio>
#include <vector>

#include "engine/Action.h"
#include "engine/FileRead.h"
#include "kit/PanelParts.h"
#include "online/Ranking.h"
#include "play/panels/MusicStart.h"
#include "replay/ReplayFormat.h"
#include "select/MusicDetail.h"
#include "select/SelectParts.h"
#include "shared/BridgeData.h"
#include "shared/GameTerms.h"
#include "shared/KeptReplays.h"
#include "shared/Vornix.h"
#include "shared/criadx2le.h"

namespace {
constexpr float kCoverArtworkScale = 0.625f;
// Higher numbers are drawn in front: the count-in covers the buttons, and the ranking covers both.
constexpr int kButtonsZ = 3;
constexpr int kCountInZ = 20;
constexpr int kRankingZ = 50;
}  // namespace

MusicCover* MusicCover::create(const engine::VariantMap& record, int difficulty) {
    return engine::makeAutoreleased<MusicCover>(record, difficulty);
}

// Below one note the division is skipped. The result is rounded to a whole number: 437 of 500 is
// 87.4 and reads "87%", while 999 of 1000 is 99.9 and already reads "100%".
std::string MusicCover::chainText(int chain, int notes) {
    const float ratio = notes < 1 ? 0.0f : static_cast<float>(chain) * 100.0f / static_cast<float>(notes);
    // The largest int chain over one note gives 12 digits, so 32 characters hold any result.
    char text[32];
    std::snprintf(text, sizeof text, "%.0f%%", ratio);
    return text;
}

bool MusicCover::init(const engine::VariantMap& record, int difficulty) {
    if (!initPanel()) {
        return false;
    }
    // The button handlers run after init has returned, so they read these copies and not the
    // parameters; createBest needs them set as well.
    record_ = record;
    difficulty_ = difficulty;
    const float w = winSize.width;
    const float h = winSize.height;

    addChild(PanelParts::shade(winSize, 1.2f));
    PanelParts::picture(this, "res/popup_select.png", {w / 2, h / 2});

    const int group = SelectParts::intOf(record, "grp");
    const int art = SelectParts::intOf(record, "art");
    if (engine::Sprite* artwork =
            PanelParts::picture(this, SelectParts::largeArtworkPath(group, art), {w / 2, h / 2 + 94})) {
        artwork->setScale(kCoverArtworkScale);
    }

    PanelParts::picture(this, "res/icon_dif" + std::to_string(difficulty) + "_m.png",
                        {w / 2 + 248, h / 2 - 164});
    SelectParts::label(this, terms::difficultyName(difficulty), fontFile, smallFontSize, {0.5f, 0.5f},
                       {w / 2 + 248, h / 2 - 195});
    // The anchor 0, 0.5 pins the left edge, so titles of any length start at the same x.
    SelectParts::label(this, SelectParts::textOf(record, "title"), fontFile, largeFontSize, {0, 0.5f},
                       {w / 2 - 274, h / 2 - 160});
    SelectParts::label(this, SelectParts::artistName(record, bridge->getLanguage()), fontFile, smallFontSize,
                       {0, 0.5f}, {w / 2 - 274, h / 2 - 195});
    createBest();

    // Language 0 gives the Japanese captions, any other value the English ones.
    const bool english = bridge->getLanguage() != 0;
    auto* cancel = engine::MenuItemImage::create("res/button_cancel.png", "res/button_cancel.png",
                                                 [this](engine::Ref* sender) { cancelPressed(sender); });
    cancel->setPosition(w / 2 - 272, 48);
    engine::MenuItemImage* start = PanelParts::captionButton(
        "res/button_common.png", english ? "Select" : "セレクト", fontFile, static_cast<float>(largeFontSize),
        [this](engine::Ref* sender) { startPressed(sender); });
    // captionButton can give null. A picture button with the same handler then stands in, because
    // start is dereferenced and registered as the main button below.
    if (!start) {
        start = engine::MenuItemImage::create("", "", [this](engine::Ref* sender) { startPressed(sender); });
    }
    start->setPosition(w / 2, 48);
    auto* ranking = engine::MenuItemImage::create("res/button_ranking.png", "res/button_ranking.png",
                                                  [this](engine::Ref* sender) { rankingPressed(sender); });
    ranking->setPosition(w / 2 + 272, 48);
    cancelButton_ = cancel;
    startButton_ = start;
    rankingButton_ = ranking;
    std::vector<engine::MenuItem*> buttons = {cancel, start, ranking};
    // The player's own best play of this chart, played back, once there is one to watch.
    if (KeptReplays::hasBest(SelectParts::intOf(record_, "id"), difficulty_)) {
        watchButton_ = PanelParts::captionButton(
            "res/button_common.png", english ? "Watch best" : "ベストを見る", fontFile,
            static_cast<float>(smallFontSize), [this](engine::Ref* sender) { watchPressed(sender); });
        if (watchButton_) {
            watchButton_->setPosition(w / 2, kWatchButtonY);
            buttons.push_back(watchButton_);
        }
    }
    engine::Menu* menu = engine::Menu::createWithArray(buttons);
    // With the menu at the origin, the button positions above are panel coordinates.
    menu->setPosition(0, 0);
    // The screen fades this panel in from opacity 0; cascading lets the menu pass its opacity on
    // to the buttons.
    menu->setCascadeOpacityEnabled(true);
    addChild(menu, kButtonsZ);
    setBackButton(cancel);
    setMainButton(start);
    return true;
}

// Scans all saved records without stopping at a match, so the last one for this song and
// difficulty wins. With no match the zeros stand, and the panel reads score "0" and chain "0%".
void MusicCover::createBest() {
    const float w = winSize.width;
    const float h = winSize.height;
    const int songId = SelectParts::intOf(record_, "id");
    int64_t score = 0;
    int rank = 0;  // without a record, the rank-0 picture, as in the difficulty list
    int clear = 0;
    int chain = 0;
    int notes = 0;
    for (const engine::Variant& r : Vornix::getSaveData()) {
        const engine::VariantMap& best = r.asMap();
        if (SelectParts::intOf(best, "mid") == songId && SelectParts::intOf(best, "diff") == difficulty_) {
            const auto s = best.find("score");
            score = s == best.end() ? 0 : s->second.asInt64();
            // The rank is worked out from the score and not read from the record.
            rank = Vornix::rankSelect(static_cast<int>(score));
            clear = SelectParts::intOf(best, "clear");
            chain = SelectParts::intOf(best, "chain");
            notes = SelectParts::intOf(best, "note");
        }
    }
    const engine::Vec2 left{0, 0.5f};
    const auto small = static_cast<float>(smallFontSize);
    const auto large = static_cast<float>(largeFontSize);
    SelectParts::label(this, "Best Performance", fontFile, small, left, {w / 2 - 274, h / 2 - 252});
    char scoreText[32];
    // int64_t is not long on every platform, so the cast makes the argument fit %li.
    std::snprintf(scoreText, sizeof scoreText, "%li", static_cast<long>(score));
    SelectParts::label(this, scoreText, fontFile, large, left, {w / 2 - 147, h / 2 - 286});
    // Placed by its bottom-left corner, unlike the score, which explains the y 20 units lower.
    SelectParts::label(this, chainText(chain, notes), fontFile, large, {0, 0}, {w / 2 + 69, h / 2 - 306});
    // The first entry names the pair type, and the bare braces after it take the same type.
    for (const auto& [text, x] : {std::pair<const char*, float>{"SCORE", w / 2 - 217},
                                  {"MAX CHAIN", w / 2 - 40},
                                  {"RATING", w / 2 + 144}}) {
        if (engine::Label* caption =
                SelectParts::label(this, text, fontFile, small, left, {x, h / 2 - 289})) {
            caption->setColor(SelectParts::kCaptionColour);
        }
    }
    PanelParts::picture(this, "res/character/" + std::to_string(rank) + "_m.png", {w / 2 + 248, h / 2 - 271});
    SelectParts::label(this, MusicDetail::clearText(clear), fontFile, small, left,
                       {w / 2 + 164, h / 2 - 252});
}

// Nothing is stored on the way out: in this class the song and difficulty reach the bridge only
// through startPressed.
void MusicCover::cancelPressed(engine::Ref* sender) {
    buttonMotion(sender);
    popDown();
}

void MusicCover::rankingPressed(engine::Ref* sender) {
    buttonMotion(sender);
    Ranking* ranking = Ranking::create(SelectParts::intOf(record_, "id"), difficulty_);
    if (!ranking) {
        return;
    }
    // A ranked play picked on the list is watched as the player's own best is.
    ranking->setWatchHandler([this, popup = engine::WeakRef<Ranking>(ranking)](const std::string& replay) {
        if (Ranking* shown = popup.get()) {
            shown->popDown();
        }
        // Stored before startPressed, so the replay is in place when the count-in is created.
        bridge->setWatchedReplay(replay);
        startPressed(nullptr);
    });
    ranking->setOpacity(0);
    ranking->setPosition(0, -50);
    addChild(ranking, kRankingZ);
    ranking->runAction(ranking->popUp());
}

void MusicCover::watchPressed(engine::Ref* sender) {
    // Tested before the file is read, so a press after the start cannot replace the replay already
    // chosen.
    if (started_) {
        return;
    }
    std::string replay;
    std::string reason;
    const std::string path = KeptReplays::bestPath(SelectParts::intOf(record_, "id"), difficulty_);
    // The read is capped at kMaxFileBytes. On failure the reason goes to stderr and started_ is
    // still false, so Select keeps working.
    if (engine::readRegularFile(path, replayformat::kMaxFileBytes, replay, &reason) !=
        engine::FileRead::Read) {
        std::fprintf(stderr, "velnari: the replay %s %s\n", path.c_str(), reason.c_str());
        return;
    }
    bridge->setWatchedReplay(replay);
    startPressed(sender);
}

void MusicCover::startPressed(engine::Ref* sender) {
    // The count-in takes every touch once it is shown; this keeps a second press in the same
    // frame from starting a second one.
    if (started_) {
        return;
    }
    started_ = true;
    buttonMotion(sender);
    // Runs before the preview is stopped below. MusicSelect clears its previewPlaying_ here;
    // otherwise its update would see the playback removed and start the song again.
    if (cueStop_) {
        cueStop_();
    }
    // The song itself starts at its beginning and at full level, without the preview's envelope.
    criadx2le::playStartTimeDelete(terms::kSongPlayer);
    criadx2le::attackReleaseDetach(terms::kSongPlayer);
    criadx2le::stop(bridge->getPreviewPlaybackId());
    // MusicSelect::init reads this pair back when it reopens the cover after the options panel.
    bridge->setDifficulty(difficulty_);
    bridge->setSelectMusic(record_);
    criadx2le::playCueById(terms::kEffectPlayer, terms::kCueStart);

    MusicStart* countIn = MusicStart::create();
    if (!countIn) {
        return;
    }
    countIn->setOpacity(0);
    countIn->setPosition(0, -50);
    addChild(countIn, kCountInZ);
    countIn->runAction(countIn->popUp());
}
