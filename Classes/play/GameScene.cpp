/*
 * Runs one play of a song, from the option panel to the hand-over to the result screen. Setup
 * builds either a refusal screen or the field; the start button then loads the chart into the play
 * core and begins the lead-in. From there the frame loop reads the song clock, judges touches
 * against it, rules and draws the notes, lets the core drop the ended ones and records the frame.
 * A few flags, set in a fixed order, hold the phase of the play. A watched replay takes the same
 * path, with recorded touches and positions in place of live ones.
 */
#include "play/GameScene.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "charts/Bar.h"
#include "charts/Note.h"
#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/ProgressTimer.h"
#include "engine/Sprite.h"
#include "engine/Utf8.h"
#include "kit/ScreenChange.h"
#include "play/field/ClearAnime.h"
#include "play/field/Core.h"
#include "play/field/Judge.h"
#include "play/panels/GameOption.h"
#include "play/panels/Pause.h"
#include "replay/ChartDigest.h"
#include "replay/PlayOutcome.h"
#include "replay/ReplayReader.h"
#include "rules/PlaySettings.h"
#include "rules/ScoreRules.h"
#include "shared/BridgeData.h"
#include "shared/DeviceLatency.h"
#include "shared/EarlyLateMarks.h"
#include "shared/GameTerms.h"
#include "shared/Vornix.h"

engine::Scene* GameScene::scene() {
    return sceneWith<GameScene>();
}

GameScene* GameScene::create() {
    return engine::makeAutoreleased<GameScene>();
}

// ---- Chart: BMS conversion ------------------------------------------------------------------

namespace {

int selectedSongId() {
    return BridgeData::sharedData()->getSelectMusic()["id"].asInt();
}

// The text of a chart (a packaged one found by its relative path), bounded in size; "" when it
// cannot be read, which is said once when `say` is set.
std::string chartText(const std::string& path, bool say) {
    // An empty full path counts as not found; the path is then tried as it was given, and the
    // message below names whichever of the two was used.
    const std::string full = engine::FileUtils::instance().fullPathFor(path);
    std::string text;
    std::string reason;
    if (!Vornix::readChartFile(full.empty() ? path : full, text, reason) && say) {
        std::fprintf(stderr, "velnari: the chart %s %s; the play has no notes\n",
                     engine::utf8Excerpt(full.empty() ? path : full, 200).c_str(), reason.c_str());
    }
    return text;
}

}  // namespace

// Reads and converts the chart, appends its rows to chartRows and has plistContein load them. The
// tempo and the chart's digest go into the replay header on the way, so the header describes this
// chart even when the conversion fails and false is returned.
bool GameScene::load(const char* path) {
    const engine::VariantMap song = BridgeData::sharedData()->getSelectMusic();
    const auto bpm = song.find("bpm");
    if (bpm != song.end()) {
        recordBpm = bpm->second.asFloat();
    }
    // A replay plays on the tempo it was recorded with; a play records the one it uses.
    if (replayDeck.watching()) {
        recordBpm = replayDeck.watchedHeader().recordBpm;
    }
    // Written after a replay's tempo has replaced the song's, so that the header and the tempo in
    // use agree.
    replayDeck.header().recordBpm = recordBpm;
    // A fresh converter, so that no rows or problems of an earlier conversion are mixed into this
    // one.
    bms = BmsConverter(selectedSongId());
    const std::string name = path ? path : "";
    const std::string text = chartText(name, true);
    // Taken from the raw text before the conversion: it depends on the characters of the chart and
    // not on what the converter makes of them.
    replayDeck.header().chartDigest = ChartDigest::of(text);
    // The outcome is kept and tested further down, because the problems are reported and the rows
    // moved out after a failure too.
    const bool converted = bms.convert(text);
    // What the chart tool would say of this chart, once, as it says it.
    const std::string full = engine::FileUtils::instance().fullPathFor(name);
    for (const ChartProblem& problem : bms.problems) {
        std::fprintf(stderr, "velnari: %s\n", problem.describe(full.empty() ? name : full).c_str());
    }
    // Rows made before a failed pass stay in chartRows but are never loaded.
    if (chartRows.empty()) {
        // With nothing loaded before, the whole vector is taken over; otherwise the new rows are
        // moved in behind the old ones, which keep their places.
        chartRows = std::move(bms.chartRows);
    } else {
        chartRows.reserve(chartRows.size() + bms.chartRows.size());
        std::move(bms.chartRows.begin(), bms.chartRows.end(), std::back_inserter(chartRows));
    }
    // Needed after both branches: a moved-from vector has no promised content, and moving element
    // by element leaves the emptied rows behind in it.
    bms.chartRows.clear();
    if (!converted) {
        return false;
    }
    plistContein();
    return true;
}

// Works on the member converter itself and reads the text with no message for an unreadable chart;
// the caller learns of a failure from the returned value.
bool GameScene::loadHeader(const std::string& path) {
    const std::string text = chartText(path, false);
    return bms.loadHeader(BmsConverter::splitLines(text));
}

bool GameScene::loadBmsData(const std::string& path) {
    const std::string text = chartText(path, false);
    return bms.loadBmsData(BmsConverter::splitLines(text));
}

// ---- Play: the screen, the frame loop, judgement and lane input --------------------------

namespace {

constexpr int64_t kLookAheadCounts = PlayCore::kLookAheadCounts;  // notes farther ahead are not moved
constexpr engine::Color3B kCaptionColour{56, 195, 253};

std::string scoreText(uint64_t score) {
    char text[32];
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(score));
    return text;
}

// Takes a number, or a string that is a number from end to end: "128.5" passes, while "128.5 " and
// "128bpm" do not. The value in `out` means something only when true is returned, since a partly
// read string can already have written to it.
bool readNumber(const engine::Variant& v, double& out) {
    if (v.isNumber()) {
        out = v.asDouble();
        return std::isfinite(out);
    }
    if (v.type() != engine::Variant::Type::String) {
        return false;
    }
    // The whole text must be the number, as the record's other readers take it.
    const std::string text = v.asString();
    const char* end = text.data() + text.size();
    // from_chars ignores the locale, so the decimal point is a dot on any device. It also accepts
    // "inf" and "nan", which is why the result still has to be finite.
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc{} && ptr == end && std::isfinite(out);
}

// Returns null when no label can be made, and then adds nothing to the parent. Callers that keep
// the pointer test it before use, so a missing font costs the text and not the play.
engine::Label* addLabel(engine::Node* parent, const std::string& text, const std::string& font, float size,
                        engine::Vec2 position, engine::Vec2 anchor, engine::Color3B colour, int z) {
    engine::Label* label = engine::Label::createWithTTF(text, font, size);
    if (label == nullptr) {
        return nullptr;
    }
    label->setAnchorPoint(anchor);
    label->setPosition(position);
    label->setColor(colour);
    parent->addChild(label, z);
    return label;
}

// A picture that cannot be made is left out and null is returned, which callers that keep the
// sprite have to test for.
engine::Sprite* addSprite(engine::Node* parent, const char* file, engine::Vec2 position, int z) {
    engine::Sprite* sprite = engine::Sprite::create(file);
    if (sprite) {
        sprite->setPosition(position);
        parent->addChild(sprite, z);
    }
    return sprite;
}

// A bar that grows along x from its left edge.
engine::ProgressTimer* addGauge(engine::Node* parent, const char* file, engine::Vec2 position,
                                float percent) {
    engine::ProgressTimer* bar = engine::ProgressTimer::create(engine::Sprite::create(file));
    if (bar) {
        bar->setBarChangeRate({1, 0});
        bar->setMidpoint({0, 0});
        // Anchored at the middle of its left edge, so `position` is where the bar starts. The time
        // cursor can therefore use the same x for its zero point.
        bar->setAnchorPoint({0, 0.5f});
        bar->setPosition(position);
        bar->setPercentage(percent);
        parent->addChild(bar, 5);
    }
    return bar;
}

}  // namespace

// Returns why a song cannot be played, or an empty string when it can. It runs before anything
// reads the song's id and tempo, and createBackGround relies on it when it fetches both without a
// check.
std::string GameScene::refusalOf(const engine::VariantMap& song) {
    double id = 0;
    const auto idIt = song.find("id");
    // The upper limit is the largest 32-bit int, because the id is later read as an int. The floor
    // test turns away fractions: 12 passes and 12.5 does not.
    if (idIt == song.end() || !readNumber(idIt->second, id) || id < 0 || id > 2147483647.0 ||
        id != std::floor(id)) {
        return "the song has no numeric id";
    }
    double bpm = 0;
    const auto bpmIt = song.find("bpm");
    // The clock runs at the tempo rounded down to hundredths: below 0.01 it would stand still.
    if (bpmIt == song.end() || !readNumber(bpmIt->second, bpm) || !(std::floor(bpm * 100.0) > 0) ||
        bpm > 9999) {
        return "the song has no tempo from 0.01 to 9999";
    }
    return {};
}

// A refused song still returns true: the scene then exists and shows the reason with a way back.
// It gets no frame updates in that case, as scheduleUpdate is called only for a playable song.
bool GameScene::init() {
    if (!XTLayer::init()) {
        return false;
    }
    listenTouchesAllAtOnce();
    const engine::VariantMap song = bridge->getSelectMusic();
    std::string why = refusalOf(song);
    // startWatching reads the song's id without a check, so it has to wait until refusalOf has
    // accepted the song.
    if (why.empty()) {
        why = startWatching();
    }
    // Read after startWatching, which decides whether a replay is being watched. A replay needs no
    // correction: the positions it holds were recorded with the latency already taken off.
    latencyMs = replayDeck.watching() ? 0 : DeviceLatency::stored();
    if (!why.empty()) {
        buildRefusal(why);
        return true;
    }
    createBackGround();
    scheduleUpdate();
    return true;
}

// Covers the ways out that skip beginFinishing, such as leaving in the middle of a play; switching
// the fine timing off a second time changes nothing.
void GameScene::onExit() {
    engine::Director::instance().setInputTimedFinely(false);
    XTLayer::onExit();
}

// Builds the screen in the state before the start button is pressed: the song's bank is loaded,
// but no chart is read and no clock runs. The core has to exist before gameStart, as the notes are
// put on it as the chart layer.
void GameScene::createBackGround() {
    const float w = winSize.width;
    const float h = winSize.height;
    const engine::VariantMap song = bridge->getSelectMusic();
    const bool english = bridge->getLanguage() > 0;
    // Missing keys give an empty text, so a song without a title or an artist still gets its
    // screen.
    const auto text = [&song](const char* key) {
        const auto it = song.find(key);
        return it == song.end() ? std::string() : it->second.asString();
    };

    // at() throws on a missing key; init comes here only after refusalOf has found both the id and
    // the tempo.
    musicId = song.at("id").asInt();
    recordBpm = song.at("bpm").asFloat();
    PlayResult& result = bridge->getCurrentResult();
    result.songId = musicId;
    result.difficulty = bridge->getDifficulty();
    // The player may still hold the bank of an earlier song, which is released before this song's
    // is loaded into it.
    if (criadx2le::alreadyLoadAcbFile(terms::kSongPlayer)) {
        criadx2le::releaseAcbFile(terms::kSongPlayer);
    }
    char acb[32];
    char awb[32];
    std::snprintf(acb, sizeof acb, "cue/%i.acb", musicId);
    std::snprintf(awb, sizeof awb, "cue/%i.awb", musicId);
    bankLoaded = criadx2le::loadAcbFile(terms::kSongPlayer, acb, awb);

    // A black cover at 153 of 255, or 60 percent, above the rest of the screen. It fades out in
    // 0.24 seconds and then removes itself, so nothing needs to keep a pointer to it.
    engine::Sprite* cover = engine::Sprite::createPlain({0, 0, w, h * 1.4f}, engine::Color3B::black());
    cover->setOpacity(153);
    cover->setPosition(w / 2, h / 2);
    addChild(cover, 100);
    core = Core::create();
    if (core) {
        core->setPosition(w / 2, h / 2);
        addChild(core, 1);
        setChartLayer(core);
    }
    playCore = PlayCore(this);

    addSprite(this, "game/background_game01.png", {w / 2, h / 2}, 2);
    judgeDisplay = Judge::create();
    if (judgeDisplay) {
        judgeDisplay->setPosition(w / 2, h / 2 - 167);
        addChild(judgeDisplay, 5);
        // A replay watched shows the marks as the watcher wants them: they are only shown.
        if (EarlyLateMarks::shown()) {
            judgeDisplay->showEarlyLate(fontFile, static_cast<float>(smallFontSize));
        }
    }
    addLabel(this, "SCORE", fontFile, smallFontSize, {w / 2 + 137, h - 67}, {0, 0.5f}, kCaptionColour, 5);
    scoreLabel = addLabel(this, scoreText(result.score), fontFile, largeFontSize, {w / 2 + 308, h - 67},
                          {1, 0.5f}, engine::Color3B::white(), 5);
    char icon[32];
    std::snprintf(icon, sizeof icon, "res/icon_dif%i_s.png", bridge->getDifficulty());
    addSprite(this, icon, {w / 2 - 208, h - 22}, 5);
    addLabel(this, text("title"), fontFile, smallFontSize, {w / 2 - 186, h - 21}, {0, 0.5f}, kCaptionColour,
             5);
    const std::string artistE = text("artist_e");
    addLabel(this, english && artistE.size() > 1 ? artistE : text("artist"), fontFile, smallFontSize,
             {w / 2 + 308, h - 21}, {1, 0.5f}, kCaptionColour, 5);
    addSprite(this, "game/time03.png", {w / 2 + 45, h - 45}, 5);
    timeBarGauge = addGauge(this, "game/time02.png", {w / 2 - 218, h - 45}, 0);
    timeCursor = addSprite(this, "game/time01.png", {w / 2 - 218, h - 45}, 5);
    addSprite(this, "game/groove05.png", {w / 2 - 64, h - 68}, 5);
    grooveGauge = addGauge(this, "game/groove03.png", {w / 2 - 214, h - 68}, getGroove());
    grooveOverflowGauge = addGauge(this, "game/groove02.png", {w / 2 + 26, h - 68}, 0);
    // Blinks without end from here on; noteEnd only changes how much of the bar is filled, which
    // is nothing at the start.
    if (grooveOverflowGauge) {
        grooveOverflowGauge->runAction(engine::RepeatForever::create(engine::Blink::create(0.08f, 1)));
    }
    addSprite(this, "game/groove04.png", {w / 2 + 25, h - 68}, 5);
    addSprite(this, "game/groove01.png", {w / 2 + 56, h - 68}, 5);
    pauseButton = engine::MenuItemImage::create("game/button_pause.png", "game/button_pause.png",
                                                [this](engine::Ref* sender) { pausePressed(sender); });
    pauseButton->setPosition(w / 2 - 275, h - 45);
    engine::Menu* pauseMenu = engine::Menu::create({pauseButton});
    pauseMenu->setPosition(0, 0);
    addChild(pauseMenu, 5);
    // The back key presses the pause button, and pausePressed ignores that as long as the play is
    // not running.
    setBackButton(pauseButton);
    if (!bankLoaded) {
        // The song will not play: the play still runs on its own clock, and says why it is silent.
        showFieldMessage("NO MUSIC", 48);
        std::fprintf(stderr, "velnari: the song bank cannot be loaded: %s; the play goes on without music\n",
                     engine::utf8Excerpt(criadx2le::loadError(), 300).c_str());
        // dataMove later copies this into the replay header as musicMissing, so a recording tells
        // that it was made without music.
        result.musicPlayed = false;
    }

    criadx2le::stopAll();
    cover->runAction(
        engine::Sequence::create({engine::FadeOut::create(0.24f), engine::RemoveSelf::create(true)}));
    // The panel may be missing; the start button and gameStart both allow for that, and the play
    // can then be started without it.
    option = GameOption::create([](engine::Ref*) {});
    if (option) {
        option->setOpacity(0);
        option->setPosition(0, -50);
        option->setBpm(static_cast<float>(songTempo()));
        // Escape before the play goes back to the song cover, as every panel's back does.
        option->setBack([] { changeScreen(ScreenChange::SongCoverAfterOptions); });
        addChild(option, 5);
        option->runAction(popUp());
    }
    createStartButton();
    createLabels();
    if (replayDeck.watching()) {
        // Under the time bar, so that no one takes a replay for their own play.
        addLabel(this, english ? "REPLAY" : "リプレイ", fontFile, smallFontSize, {w / 2 - 186, h - 92},
                 {0, 0.5f}, engine::Color3B::white(), 6);
    }
}

// Puts a message on the core when there is one, so that it belongs to the field. The centre
// differs between the two cases because a child's position is counted in its parent's coordinates.
void GameScene::showFieldMessage(const char* text, float aboveCentre) {
    // On the field, at the window's centre (the field is centred on the window).
    engine::Node* field = core ? static_cast<engine::Node*>(core) : this;
    const engine::Vec2 centre =
        core ? engine::Vec2{320, 568} : engine::Vec2{winSize.width / 2, winSize.height / 2};
    addLabel(field, text, fontFile, largeFontSize, centre + engine::Vec2{0, aboveCentre}, {0.5f, 0.5f},
             engine::Color3B::white(), 10);
}

// The option panel owns the start button's menu when it exists; without a panel the scene takes
// the menu itself. It must therefore run after `option` has been set.
void GameScene::createStartButton() {
    startButton = engine::MenuItemImage::create("res/button_common.png", "res/button_common.png",
                                                [this](engine::Ref* sender) { gameStart(sender); });
    startButton->setPosition(winSize.width * 0.5f, 48);
    const engine::Size size = startButton->getContentSize();
    addLabel(startButton, bridge->getLanguage() > 0 ? "Play" : "プレイ", fontFile, largeFontSize,
             {size.width / 2, size.height / 2 + 1}, {0.5f, 0.5f}, kCaptionColour, 1);
    engine::Menu* menu = engine::Menu::create({startButton});
    if (option) {
        option->setGameStartMenu(menu);
        option->setMainButton(startButton);
    } else {
        setMainButton(startButton);
        menu->setPosition(0, 0);
        addChild(menu, 5);
    }
}

void GameScene::createLabels() {
    // Diagnostics of the lane input: never shown, only kept up to date.
    for (size_t i = 0; i < laneLabels.size(); ++i) {
        // Lanes are numbered from 1 and the array from 0, so entry 0 is placed over lane 1;
        // showLaneLabel subtracts the 1 again.
        laneLabels[i] = addLabel(this, "0-1", fontFile, 20,
                                 {lanes::centreX(static_cast<int>(i) + 1), 0.3f * winSize.height},
                                 {0.5f, 0.5f}, kCaptionColour, 100);
        if (laneLabels[i]) {
            laneLabels[i]->setVisible(false);
        }
    }
    for (size_t j = 0; j < touchLabels.size(); ++j) {
        touchLabels[j] = addLabel(this, "", fontFile, 20,
                                  {winSize.width / 2, 0.89f * winSize.height - 24.0f * static_cast<float>(j)},
                                  {0.5f, 0.5f}, kCaptionColour, 100);
        if (touchLabels[j]) {
            touchLabels[j]->setVisible(false);
        }
    }
}

// Takes the play from the options to the lead-in, once per scene. The order matters: the header
// settles speed and offset, then the tempo is set, then the chart is made, then the play core gets
// the finished notes, and only then may frames run.
void GameScene::gameStart(engine::Ref* sender) {
    // A second press, by touch or by key, would append the chart's rows again and start the
    // lead-in twice.
    if (playStarted) {
        return;
    }
    playStarted = true;
    startButton->setEnabled(false);
    buttonMotion(sender);
    if (option) {
        option->endOption();
    }
    // The setting counts in tenths, so 7 becomes a volume of 0.7. dataMove puts the player back to
    // 1.0 when the play is over.
    criadx2le::setVolume(terms::kTouchPlayer, static_cast<float>(bridge->getSoundVolume()) * 0.1f);
    ReplayHeader& header = replayDeck.header();
    header.songId = musicId;
    header.difficulty = bridge->getDifficulty();
    // A replay is shown at the speed and offset it was played with, not at the watcher's settings,
    // because recorded touches fit only the notes as they were timed then.
    header.noteSpeed = replayDeck.watching() ? replayDeck.watchedHeader().noteSpeed : bridge->getNoteSpeed();
    header.noteOffset =
        replayDeck.watching() ? replayDeck.watchedHeader().noteOffset : bridge->getNoteOffset();
    header.autoplay = bridge->getAutoplaying();
    header.gameVersion = engine::Application::version();
    // Both values are worked out from the header and not from the settings, so a play and its
    // replay go through the same figures.
    offsetCounts = settings::offsetCounts(header.noteOffset);
    speedRate = settings::speedRate(header.noteSpeed);
    // Notes take the tempo in force as their first windows: with it set before they are made,
    // none starts with windows of 0 and is missed during the lead-in.
    getCountFromTime(0);
    char path[32];
    std::snprintf(path, sizeof path, "note/%i-%i.bms", musicId, bridge->getDifficulty());
    if (engine::FileUtils::instance().exists(path)) {
        load(path);
        getCountFromTime(0);  // the chart's own first tempo during the lead-in
    } else {
        // The play goes on without notes: when nothing waits in the core, checkEnd shows the end
        // in the very frame the song starts.
        showFieldMessage("NO NOTES", 0);
    }
    // Comes after the chart and its tempo, since the core is handed the finished notes together
    // with the tempo and is not told of later changes here.
    loadPlayCore();
    beginLeadIn();
}

// Stops the run first and then shows the panel, which calls resumePlay to go on. Presses before
// the start, during a pause or after the last note do nothing.
void GameScene::pausePressed(engine::Ref* sender) {
    buttonMotion(sender);
    // Once the end of play is on screen the hand-over is under way; a pause panel then would let
    // a retry race it.
    if (!running || endShown || finishing) {
        return;
    }
    pauseRun();
    // The last argument is false for a watched replay, so the panel can tell the two kinds of play
    // apart.
    if (Pause* panel = Pause::create([this] { resumePlay(); }, static_cast<int>(songPlaybackId),
                                     !replayDeck.watching())) {
        panel->setOpacity(0);
        addChild(panel, 50);
        panel->runAction(engine::FadeIn::create(0.3f));
    }
}

void GameScene::resumePlay() {
    resumeRun();
}

// ---- phases ----

GameScene::Phase GameScene::phase() const {
    if (refused) {
        return Phase::Refused;
    }
    if (finishing) {
        return Phase::Finishing;
    }
    if (!playStarted) {
        return Phase::Options;
    }
    if (!running) {
        return Phase::Paused;
    }
    if (!musicStarted) {
        return Phase::LeadIn;
    }
    return endShown ? Phase::Ending : Phase::Playing;
}

// The flags build on one another: the end can be on show only after the song has started, and the
// song only after the play has. Changes of phase go through the functions below, which check this
// again when they are done.
void GameScene::checkPhase() const {
    assert(!running || playStarted);
    assert(!musicStarted || playStarted);
    assert(!endShown || musicStarted);
    assert(!finishing || endShown);
    assert(!refused || !playStarted);
}

void GameScene::beginLeadIn() {
    // The flags are tested one by one because phase() would answer Paused here: the play has
    // started but is not yet running.
    assert(playStarted && !running && !musicStarted);
    running = true;
    checkPhase();
}

// Clearing `running` makes update return early, so the lead-in countdown, the notes and the
// recording all stand still together with the music.
void GameScene::pauseRun() {
    assert(phase() == Phase::LeadIn || phase() == Phase::Playing);
    criadx2le::pause(terms::kSongPlayer, 1);
    running = false;
    checkPhase();
}

void GameScene::resumeRun() {
    assert(phase() == Phase::Paused);
    criadx2le::pause(terms::kSongPlayer, 0);
    running = true;
    checkPhase();
}

// Called in the frame in which the lead-in ends. The playback id set here is what advanceClock
// asks for status and position, so no clock reading may come before it.
void GameScene::startSong() {
    assert(phase() == Phase::LeadIn);
    musicStarted = true;
    songPlaybackId = criadx2le::playCueById(terms::kSongPlayer, terms::kSongCue);
    // A bank that failed to load has already been reported in createBackGround; the second test
    // keeps the silence from being explained twice.
    if (!criadx2le::musicInfomation(terms::kSongPlayer, terms::kSongCue, &musicInfo) && bankLoaded) {
        std::fprintf(stderr, "velnari: the song bank has no song (cue 0); the play goes on without music\n");
        bridge->getCurrentResult().musicPlayed = false;
    }
    musicLengthMs = musicInfo.length;
    // From now on a touch is judged at its own moment, which wants it timed to the millisecond.
    engine::Director::instance().setInputTimedFinely(true);
    // Pictures of the play for a run that takes screenshots: as the song starts and half-way.
    engine::Director::instance().markMoment("SongStart");
    if (musicLengthMs > 0) {
        // Half of the length, turned into seconds: a song of 120000 ms is marked at 60.0.
        engine::Director::instance().markMoment("SongMiddle", static_cast<double>(musicLengthMs) / 2000.0);
    }
    checkPhase();
}

// Entered when the last note has been dropped, while the song may still be sounding. It shows the
// end pictures but leaves the clock running until checkEnd or the end of a replay goes on to
// beginFinishing.
void GameScene::beginEnding() {
    assert(phase() == Phase::Playing);
    endShown = true;
    endShow();
    checkPhase();
}

void GameScene::beginFinishing() {
    assert(phase() == Phase::Ending);
    // From here update does nothing more, so the tally stays as it is for the 1.2 seconds until
    // dataMove reads it.
    finishing = true;
    engine::Director::instance().setInputTimedFinely(false);
    runAction(engine::Sequence::create(
        {engine::DelayTime::create(1.2f), engine::CallFunc::create([this] { dataMove(false); })}));
    checkPhase();
}

// Stands in for createBackGround when there is a reason not to play. No start button is made, so
// playStarted stays false, and the way out is the back button.
void GameScene::buildRefusal(const std::string& why) {
    refused = true;
    const float w = winSize.width;
    const float h = winSize.height;
    const bool english = bridge->getLanguage() > 0;
    engine::Sprite* shade = engine::Sprite::createPlain({0, 0, w, h * 1.4f}, engine::Color3B::black());
    shade->setPosition(w / 2, h / 2);
    addChild(shade, 0);
    addLabel(this, english ? "This song cannot be played." : "この曲はプレイできません。", fontFile,
             largeFontSize, {w / 2, h / 2 + 40}, {0.5f, 0.5f}, engine::Color3B::white(), 1);
    addLabel(this, why, fontFile, smallFontSize, {w / 2, h / 2}, {0.5f, 0.5f}, kCaptionColour, 1);
    engine::MenuItem* back = engine::MenuItemImage::create("res/button_common.png", "res/button_common.png",
                                                           [this](engine::Ref* sender) {
                                                               buttonMotion(sender);
                                                               leave();
                                                           });
    back->setPosition(w / 2, 48);
    const engine::Size size = back->getContentSize();
    addLabel(back, english ? "Back" : "戻る", fontFile, largeFontSize, {size.width / 2, size.height / 2 + 1},
             {0.5f, 0.5f}, kCaptionColour, 1);
    engine::Menu* menu = engine::Menu::create({back});
    menu->setPosition(0, 0);
    addChild(menu, 2);
    setBackButton(back);
}

void GameScene::leave() {
    // Can be reached more than once: when a replay stops before its song starts, update comes back
    // here each frame until the screen has changed.
    if (leaving) {
        return;
    }
    leaving = true;
    changeScreen(ScreenChange::SongListAfterQuit);
}

// The order within a frame is fixed. The clock comes first, as the notes are placed by it;
// finishFrame follows the walk over the waiting notes, as it shortens that list; the recording
// comes last, when the position and the start of the song are settled.
void GameScene::update(float dt) {
    checkPhase();
    if (!running || finishing) {
        return;
    }
    // Recorded touches are judged before the clock moves on. Those with a position of their own
    // carry it along, and the others take the position of the frame before, as they did when they
    // were recorded.
    if (replayDeck.watching() && !takeWatchedFrame()) {
        endOfReplay();
        return;
    }
    musicTimer(dt);
    moveNote();
    playCore.finishFrame();
    replayDeck.recordFrame(sequenceMs, musicStarted);
}

// Returns an empty string both when there is no replay to watch and when one has been accepted;
// any other text is the reason shown on the refusal screen.
std::string GameScene::startWatching() {
    const std::string bytes = bridge->getWatchedReplay();
    if (bytes.empty()) {
        return {};
    }
    // Cleared before the replay is read, so that a replay, accepted or not, is used once and the
    // next play is an ordinary one.
    bridge->setWatchedReplay({});
    // 32 characters are just enough: 5 for "note/", up to 10 for an id that is not negative, 1 for
    // the dash, up to 11 for any int, 4 for ".bms" and the closing zero.
    char path[32];
    std::snprintf(path, sizeof path, "note/%i-%i.bms", bridge->getSelectMusic().at("id").asInt(),
                  bridge->getDifficulty());
    ReplayRead read = ReplayReader::read(bytes, chartText(path, false));
    if (!read.replay) {
        return read.error;
    }
    replayDeck.watch(std::move(*read.replay));
    bridge->getCurrentResult().replayed = true;
    return {};
}

bool GameScene::takeWatchedFrame() {
    // Stays null in an ordinary play, and update goes no further when a replay has run out of
    // frames. The functions further down can therefore take a non-null frame as the sign that a
    // replay is being watched.
    watchedFrame = replayDeck.nextFrame();
    if (watchedFrame == nullptr) {
        return false;
    }
    for (const ReplayTouch& t : watchedFrame->touches) {
        judgeTouch(static_cast<engine::TouchPhase>(t.phase), t.id, {t.x, t.y},
                   t.ownPosition ? std::optional<int64_t>(t.positionMs) : std::nullopt);
    }
    return true;
}

// Brings a replay without further frames to its end from whatever point it has reached. The ending
// is entered first when needed, because beginFinishing expects the end to be on show.
void GameScene::endOfReplay() {
    // A recorded play ran until its end was on show; a replay cut short ends where it stops.
    if (!musicStarted) {
        std::fprintf(stderr, "velnari: the replay ends before its song starts\n");
        leave();
        return;
    }
    if (!endShown) {
        std::fprintf(stderr, "velnari: the replay ends before every note has ended\n");
        beginEnding();
    }
    beginFinishing();
}

void GameScene::musicTimer(float dt) {
    if (!startSongWhenDue(dt)) {
        return;
    }
    // The clock moves before the end is tested, but the notes are ruled after both. A last note
    // that ends in this frame therefore brings up the ending in the next one.
    checkEnd(advanceClock(dt), dt);
}

// Returns false during the lead-in, when the song clock must not be read yet, and true from the
// frame in which the song starts.
bool GameScene::startSongWhenDue(float dt) {
    elapsedMs = static_cast<int64_t>(dt * 1000.0f + static_cast<float>(elapsedMs));
    // A replay follows the flag recorded with the frame and not the time passed, so its song
    // starts in the same frame as in the recording even when the frames now take longer or
    // shorter.
    const bool due = watchedFrame ? watchedFrame->songStarted : elapsedMs >= startDelayMs;
    if (!due) {
        return false;
    }
    if (!musicStarted) {
        startSong();
    }
    return true;
}

// Reads the player, settles this frame's song position, judges the waiting touches and moves the
// core on. Returns whether the song is over, which is kept apart from whether the notes are.
bool GameScene::advanceClock(float dt) {
    const int status = criadx2le::getStatus(songPlaybackId);
    // The moment of the reading, on the clock the touches are timed by.
    const engine::InputTime readAt = engine::Director::instance().inputTimeNow();
    const int64_t reportedMs = criadx2le::getSequence(songPlaybackId);
    // A song that cannot play (no bank, no cue) is over as soon as it starts; the clock then runs
    // on by itself so that every note still times out. A looping cue never reports that it has
    // ended, so the song is also over once its position reaches the cue's length.
    const bool songOver = !bankLoaded ||
                          (status != terms::kStatusPreparing && status != terms::kStatusPlaying) ||
                          (musicLengthMs > 0 && reportedMs >= musicLengthMs);
    // The latency is taken off the clock once, here, so touches, notes and recording share one
    // position: a clock at 1000 ms with a latency of 80 ms gives 920.
    sequenceMs =
        watchedFrame ? watchedFrame->positionMs : songClock.advance(reportedMs, songOver, dt) - latencyMs;
    // The touches since the frame before, each at its own moment, come before the notes move on.
    if (!replayDeck.watching()) {
        // Position and reading time are passed as a pair, which ties the input clock to the song:
        // the moment a touch was made can then be turned into a song position.
        for (const TouchMoments::Placed& p : touchMoments.frameRead(sequenceMs, readAt)) {
            judgeTouch(p.touch.phase, p.touch.touchId, p.touch.location,
                       p.ownPosition ? std::optional<int64_t>(p.songMs) : std::nullopt);
        }
    }
    playCore.advanceClock({.songMs = sequenceMs, .songStarted = true});
    nowCount = playCore.nowCount();
    currentBpm = playCore.currentBpm();
    // The time bar and the beat pulse, which share one function, hold still while the player is
    // not playing.
    if (status == terms::kStatusPlaying) {
        timeBar();
    }
    return songOver;
}

// The end needs two things in order: no note left waiting, which shows the pictures, and then a
// finished song, after which endWaitMs runs out.
void GameScene::checkEnd(bool songOver, float dt) {
    if (!endShown) {
        if (!playCore.waiting().empty()) {
            return;
        }
        beginEnding();
    }
    if (songOver) {
        // The wait has to fall below zero. A rest of 1000 ms at 250 ms a frame goes 750, 500, 250,
        // 0 and ends with the fifth frame at -250.
        endWaitMs = static_cast<int64_t>(static_cast<float>(endWaitMs) - dt * 1000.0f);
        if (endWaitMs < 0) {
            beginFinishing();
        }
    }
}

void GameScene::moveNote() {
    if (playCore.waiting().empty()) {
        return;
    }
    PlayCore::FrameReport report;
    // The notes not yet ended, in the play's order; the core drops the ended ones as the frame ends.
    for (const int32_t index : playCore.waiting()) {
        const auto at = static_cast<size_t>(index);
        Note* note = showNoteOnEntry(at);
        // The report gathers the broken holds of the whole frame, so the number before this note
        // is what tells its own from those of earlier notes.
        const size_t brokenBefore = report.brokenHolds.size();
        const bool due = playCore.ruleNote(index, report);
        if (note != nullptr) {
            showJudging(*note, report, brokenBefore);
        }
        if (due) {
            // The note is counted and its effect shown before it is dropped, since noteEnd still
            // looks up the note on the field.
            noteEnd(index);
            dropNote(at);
        }
    }
    // Walks by index and steps on only when the bar stays: erasing moves the next bar into place
    // i, and stepping then would skip it.
    for (size_t i = 0; i < barList.size();) {
        Bar* bar = barList[i];
        if (bar->getEndCount() < nowCount + kLookAheadCounts) {
            bar->barUpdate(nowCount, speedRate);
            if (bar->getEndCount() <= nowCount) {
                if (core) {
                    core->changeColor();
                }
                barList.erase(barList.begin() + static_cast<std::ptrdiff_t>(i));
                // The bar was copied out as a pointer before the erase, so it can still be taken
                // off the field after its place in the list is gone.
                bar->removeFromParentAndCleanup(true);
                continue;
            }
        }
        ++i;
    }
}

// Returns the note on the field, or null when it has not come into view yet. The rules are applied
// in both cases, so judging does not depend on a note being shown.
Note* GameScene::showNoteOnEntry(size_t index) {
    Note* note = shownNote(index);
    if (chartNotes()[index].endCount >= nowCount + kLookAheadCounts) {
        return note;
    }
    if (note == nullptr && entersBy(index, nowCount)) {
        note = showNote(index);  // its first frame on the field
    }
    if (note != nullptr) {
        note->noteUpdate(nowCount, speedRate);
    }
    return note;
}

void GameScene::timeBar() {
    float p = 0;
    if (musicLengthMs > 0) {
        p = static_cast<float>(static_cast<double>(sequenceMs) / static_cast<double>(musicLengthMs));
    }
    // Written as "not greater" so that it catches a position below zero, which the latency can
    // give in the first moments, and also a value that is not a number.
    if (!(p > 0)) {
        p = 0;
    }
    if (p >= 1 || finishing) {
        p = 1;
    }
    if (timeBarGauge) {
        timeBarGauge->setPercentage(p * 100.0f);
    }
    if (timeCursor) {
        // The cursor runs 526 units from the bar's left edge. At 30000 ms of 120000 ms p is 0.25,
        // so the gauge stands at 25 percent and the cursor 131.5 units along.
        timeCursor->setPosition(winSize.width * 0.5f - 218.0f + p * 526.0f, winSize.height - 45.0f);
    }
    // The beat pulse: 0 on every beat, 1 half-way between beats.
    if (core) {
        core->waveBlink(static_cast<float>(std::fabs(
            std::sin(static_cast<double>(nowCount) * 3.1415926535 / double{terms::kCountsPerBeat}))));
    }
}

// Prepares two pictures, both invisible at first. The second, clear or failed, is shown in any
// case; the first is shown before it only when the longest chain takes in all the notes, and
// otherwise stays invisible.
void GameScene::endShow() {
    // Its first picture has faded in by then.
    engine::Director::instance().markMoment("PlayEnd", 0.6);
    const PlayResult& result = bridge->getCurrentResult();
    const float cx = winSize.width / 2;
    const float cy = winSize.height / 2;
    engine::Sprite* first = engine::Sprite::create(result.score == terms::kMaxScore ? "game/c_allperfect.png"
                                                                                    : "game/c_fullchain.png");
    const bool cleared = getGroove() >= ScoreRules::kClearGroove;
    engine::Sprite* second = engine::Sprite::create(cleared ? "game/c_clear.png" : "game/c_failed.png");
    if (cleared) {
        criadx2le::playCueById(terms::kEffectPlayer, terms::kCuePlayEnd);
        if (ClearAnime* anime = ClearAnime::create()) {
            anime->setPosition(cx, cy);
            anime->setScale(2);
            addChild(anime, 9);
        }
    }
    for (engine::Sprite* s : {first, second}) {
        if (s) {
            s->setPosition(cx, cy);
            s->setOpacity(0);
            addChild(s, 10);
        }
    }
    if (result.maxChain == result.noteCount) {
        if (first) {
            // The first picture takes 0.3 + 1.2 + 0.3 = 1.8 seconds, and the second starts to fade
            // in when it is gone. Without a first picture the second starts at once.
            first->runAction(
                engine::Sequence::create({engine::FadeIn::create(0.3f), engine::DelayTime::create(1.2f),
                                          engine::FadeOut::create(0.3f), engine::CallFunc::create([second] {
                                              if (second) {
                                                  second->runAction(engine::FadeIn::create(0.3f));
                                              }
                                          })}));
        } else if (second) {
            second->runAction(engine::FadeIn::create(0.3f));
        }
    } else if (second) {
        second->runAction(engine::FadeIn::create(0.3f));
    }
}

// Closes the play: frees the song's player, completes the result and passes the recording on
// before the screen changes. With no song playing the calls to the player come first, so the bank
// is released after its playback has been stopped.
void GameScene::dataMove(bool noResult) {
    criadx2le::stop(songPlaybackId);
    criadx2le::setVolume(terms::kTouchPlayer, 1.0f);
    criadx2le::releaseAcbFile(terms::kSongPlayer);
    PlayResult& r = bridge->getCurrentResult();
    PlayOutcome::finish(r, playCore.tally(), playCore.timing(), noResult);
    if (!replayDeck.watching()) {
        // Has to be set before recordedFile is called, so that the finished recording contains it.
        replayDeck.header().musicMissing = !r.musicPlayed;
        bridge->setPlayReplay(replayDeck.recordedFile());
    }
    handOver();
}

namespace {

// Kept in a function-local static, made at first use and shared by all scenes of the program. What
// is set stays in force for later plays until it is replaced.
std::function<void()>& handOverHandler() {
    static std::function<void()> handler;
    return handler;
}

std::function<void(const ChartNote&, const PlayCore::NoteState&)>& noteEndObserver() {
    static std::function<void(const ChartNote&, const PlayCore::NoteState&)> observer;
    return observer;
}

}  // namespace

// A handler set here takes the place of the change to the result screen; an empty function brings
// that change back.
void GameScene::setHandOverHandler(std::function<void()> handler) {
    handOverHandler() = std::move(handler);
}

void GameScene::setNoteEndObserver(
    std::function<void(const ChartNote&, const PlayCore::NoteState&)> observer) {
    noteEndObserver() = std::move(observer);
}

// Runs last in dataMove, so a handler finds the result complete and, for a play that was not a
// replay, the recording already stored.
void GameScene::handOver() {
    if (const auto& handler = handOverHandler()) {
        handler();
        return;
    }
    changeScreen(ScreenChange::ResultAfterPlay);
}

// ---- judgement ----

int GameScene::gradeOf(const Note& note, int64_t count) {
    return PlayCore::gradeOf(note.windows(), note.getEndCount(), count);
}

void GameScene::loadPlayCore() {
    // The notes stand in the planner's order, so a note's index there is its index in the core.
    playCore.loadChart(playNotes(), playTempo());
}

// A negative play index marks a note the core does not rule, and it is left as it is.
void GameScene::noteShown(Note& note) {
    // Made late, it shows what the judging has reached so far, as one made at load would; a note
    // shown before the play core has the chart has nothing to show yet.
    const int32_t index = note.getPlayIndex();
    if (index >= 0 && static_cast<size_t>(index) < playCore.notes().size()) {
        note.showState(playCore.noteState(index));
    }
}

// Copies the core's state onto the note and onto the note connected to it, as a ruling on one can
// change both. If the list of broken holds grew past `brokenBefore`, this note's ruling broke one.
void GameScene::showJudging(Note& note, const PlayCore::FrameReport& report, size_t brokenBefore) {
    note.showState(playCore.noteState(note.getPlayIndex()));
    if (Note* end = note.getConnectedNote(); end != nullptr && end->getPlayIndex() >= 0) {
        end->showState(playCore.noteState(end->getPlayIndex()));
    }
    if (report.brokenHolds.size() > brokenBefore) {
        note.setOpenDel();
    }
}

void GameScene::judgement(Note& note) {
    PlayCore::FrameReport report;
    playCore.judgement(note.getPlayIndex(), report);
    // The report was made for this call alone, so any broken hold in it belongs to this note;
    // hence the 0.
    showJudging(note, report, 0);
}

void GameScene::tapJudge(Note& note) {
    playCore.tapJudge(note.getPlayIndex());
    note.showState(playCore.noteState(note.getPlayIndex()));
}

void GameScene::flickJudge(Note& note, int direction) {
    playCore.flickJudge(note.getPlayIndex(), direction);
    note.showState(playCore.noteState(note.getPlayIndex()));
}

void GameScene::holdJudge(Note& note) {
    PlayCore::FrameReport report;
    playCore.holdJudge(note.getPlayIndex(), report);
    showJudging(note, report, 0);
}

void GameScene::openJudge(Note& note) {
    playCore.openJudge(note.getPlayIndex());
    note.showState(playCore.noteState(note.getPlayIndex()));
}

// Closes a note in the core and brings the result, the labels, the gauges and the field up to date
// with the new tally. It works with no note on the field too, since the effect is placed by the
// chart's line.
void GameScene::noteEnd(int32_t index) {
    // Keeps a note from being counted twice, for instance when it is reached again before the core
    // has dropped it at the end of the frame.
    if (playCore.noteState(index).ended) {
        return;
    }
    const PlayCore::NoteEnd end = playCore.noteEnd(index);
    const ChartNote& note = chartNotes()[static_cast<size_t>(index)];
    if (Note* shown = shownNote(static_cast<size_t>(index))) {
        shown->showState(playCore.noteState(index));
    }
    const Tally& tally = playCore.tally();
    PlayResult& r = bridge->getCurrentResult();
    // Comes before the score label is set, which shows the score as this call leaves it in the
    // result.
    PlayOutcome::count(r, tally);
    const int n = end.grade;
    if (judgeDisplay) {
        judgeDisplay->setJudgeKind(n, tally.chain, end.deviationMs);
    }
    if (scoreLabel) {
        scoreLabel->setString(scoreText(r.score));
    }
    if (grooveGauge) {
        grooveGauge->setPercentage(tally.groove);
    }
    if (grooveOverflowGauge) {
        grooveOverflowGauge->setPercentage(ScoreRules::overflowPercent(tally.groove));
    }
    if (n != terms::kMiss && core) {
        core->createExplode(note.kind, note.pairNo, n, Note::judgementPoint(note.line));
    }
    // Called at the very end, so an observer sees the note's final state and an up-to-date result.
    if (const auto& observer = noteEndObserver()) {
        observer(note, playCore.noteState(index));
    }
}

// ---- lane input ----

void GameScene::xtTouchesBegan(const std::vector<engine::Touch*>& touches, engine::Event*) {
    for (engine::Touch* t : touches) {
        touchLanes(engine::TouchPhase::Began, t->getId(), t->getLocation(), t->getTime());
    }
}

void GameScene::xtTouchesMoved(const std::vector<engine::Touch*>& touches, engine::Event*) {
    for (engine::Touch* t : touches) {
        touchLanes(engine::TouchPhase::Moved, t->getId(), t->getLocation(), t->getTime());
    }
}

void GameScene::xtTouchesEnded(const std::vector<engine::Touch*>& touches, engine::Event*) {
    for (engine::Touch* t : touches) {
        touchLanes(engine::TouchPhase::Ended, t->getId(), t->getLocation(), t->getTime());
    }
}

void GameScene::onTouchesCancelled(const std::vector<engine::Touch*>& touches, engine::Event*) {
    for (engine::Touch* t : touches) {
        touchLanes(engine::TouchPhase::Cancelled, t->getId(), t->getLocation(), t->getTime());
    }
}

// Decides when a touch is judged. If touchMoments wants to wait, the touch is kept until
// advanceClock has read the song position that places it in time; otherwise it is judged at once,
// without a moment of its own.
void GameScene::touchLanes(engine::TouchPhase phase, int touchId, engine::Vec2 location,
                           engine::InputTime time) {
    // While a replay plays, the fingers on the screen play no part: the recorded ones do.
    if (replayDeck.watching()) {
        return;
    }
    if (touchMoments.waits(time)) {
        touchMoments.add({phase, touchId, location, time});
        return;
    }
    judgeTouch(phase, touchId, location, std::nullopt);
}

void GameScene::judgeTouch(engine::TouchPhase phase, int touchId, engine::Vec2 location,
                           std::optional<int64_t> ownMs) {
    // Recorded with its own moment or with none, just as it came in. A replay hands the same pair
    // back to this function and so gets the same song position.
    replayDeck.recordTouch(phase, touchId, location, ownMs);
    using Phase = PlayCore::TouchEvent::Phase;
    Phase corePhase = Phase::Began;
    switch (phase) {
        case engine::TouchPhase::Began:
            corePhase = Phase::Began;
            break;
        case engine::TouchPhase::Moved:
            corePhase = Phase::Moved;
            break;
        case engine::TouchPhase::Ended:
            corePhase = Phase::Ended;
            break;
        case engine::TouchPhase::Cancelled:
            corePhase = Phase::Cancelled;
            break;
    }
    // Without a moment of its own, at the song position the play last read: the touch is taken at
    // the frame it arrives in.
    playCore.touch({.phase = corePhase,
                    .touchId = touchId,
                    .location = {location.x, location.y},
                    .songMs = ownMs.value_or(sequenceMs)});
}

// Without a core there is no field to light, and the call does nothing.
void GameScene::showLight(bool released, int lane) {
    if (core) {
        core->setLight(released, lane);
    }
}

// The lane must be from 1 up to the number of labels; lane 1 is entry 0.
void GameScene::showLaneLabel(int lane, const std::string& text) {
    if (engine::Label* label = laneLabels[static_cast<size_t>(lane - 1)]) {
        label->setString(text);
    }
}

// Touch ids are used as they are, counted from 0, unlike the lanes above.
void GameScene::showTouchLabel(int touchId, const std::string& text) {
    if (engine::Label* label = touchLabels[static_cast<size_t>(touchId)]) {
        label->setString(text);
    }
}

// ---- end of Play --------------------------------------------------------------------------
