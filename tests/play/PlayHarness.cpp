/*
 * Plays the game's play screen inside the test process, with no window, pictures or audible sound.
 * The constructor points the process-wide director, file lookup and sound output at the test's
 * folders; open() hands the song over through BridgeData and starts the scene, and step() moves
 * sound and director on by one frame. Two callbacks from GameScene record the hand-over and the
 * ended notes, which grades() and runToResult() then read. Because that state is shared by the
 * whole process, only one harness may live at a time.
 */
#include "PlayHarness.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <picojson.h>

#include "audio/BankBuilder.h"
#include "audio/Output.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "play/GameScene.h"
#include "play/auto/PlayAutomation.h"
#include "replay/ResultLine.h"
#include "shared/BridgeData.h"
#include "shared/criadx2le.h"

namespace fs = std::filesystem;

namespace playtest {

namespace {

// Empty until the first harness fills it, then kept for the life of the process; this is how later
// harnesses know that the sound is already running.
std::shared_ptr<audio::NullOutput>& nullOutput() {
    static std::shared_ptr<audio::NullOutput> output;
    return output;
}

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

engine::TexturePtr PictureFreeRenderer::loadTexture(const std::string&) {
    return sizedTexture(64, 64);
}

engine::TexturePtr PictureFreeRenderer::renderText(const std::string& utf8, const engine::TextStyle& style) {
    // Width goes by bytes, not characters: a Latin letter counts 10 and a three-byte Japanese
    // character 30.
    return sizedTexture(static_cast<int>(utf8.size()) * 10, static_cast<int>(style.fontSize));
}

void PlayHarness::writeSoundBase(const fs::path& dir) {
    writeText(dir / "sound/SoundGame.acf",
              "version 1\noutput_rate 44100\noutput_channels 2\nbuses 8\ndsp_bus_setting normal "
              "master_volume 1.0\n");
}

PlayHarness::PlayHarness(const fs::path& assets) {
    std::string pattern = (fs::temp_directory_path() / "velnari-harness-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    data_ = pattern;
    // The audio settings go into the writable folder, which is looked up first: the assets
    // folder may hold links to packaged content, which a test never writes to.
    writeSoundBase(data_);
    engine::FileUtils::instance().setSearchPaths({assets.string()});
    engine::FileUtils::instance().setWritablePath(data_.string());
    engine::Director& director = engine::Director::instance();
    director.reset();
    director.setDesignResolutionSize(640, 1136);
    // The director is given a pointer to a member of this harness, which is why the destructor
    // sets it back to null.
    director.setRenderer(&renderer_);
    director.setPathResolver([](const std::string& name) {
        const std::string full = engine::FileUtils::instance().fullPathFor(name);
        // A name that is not found is passed on unchanged; the renderer above opens no file, so a
        // missing picture does not matter.
        return full.empty() ? name : full;
    });
    if (!nullOutput()) {
        // No play test listens to the sound: it is counted through, not decoded.
        nullOutput() = std::make_shared<audio::NullOutput>(audio::NullOutput::Listener::NoOne);
        audio::selectOutput(nullOutput());
        criadx2le::initialize();
    }
}

PlayHarness::~PlayHarness() {
    // The scene goes first, while the renderer it was drawn with still exists.
    engine::Director::instance().reset();
    engine::Director::instance().setRenderer(nullptr);
    criadx2le::stopAll();
    // A play whose song had no bank may have loaded nothing to release.
    if (criadx2le::alreadyLoadAcbFile(terms::kSongPlayer)) {
        criadx2le::releaseAcbFile(terms::kSongPlayer);
    }
    // Both callbacks capture this harness and would otherwise be left with a dangling pointer.
    GameScene::setHandOverHandler({});
    GameScene::setNoteEndObserver({});
    std::error_code ignored;
    fs::remove_all(data_, ignored);
}

void PlayHarness::open(const std::string& songJson, int difficulty, Fingers fingers,
                       const std::string& script) {
    picojson::value element;
    picojson::parse(element, songJson);
    BridgeData* bridge = BridgeData::sharedData();
    bridge->resetForTesting();
    bridge->setWatchedReplay(std::move(watchNext_));
    // A moved-from string has no guaranteed content; clearing it makes the replay count for one
    // open() only.
    watchNext_.clear();
    bridge->setSelectMusic(BridgeData::songRecord(element));
    bridge->setDifficulty(difficulty);
    handedOver_ = false;
    GameScene::setHandOverHandler([this] { handedOver_ = true; });
    ended_.clear();
    GameScene::setNoteEndObserver([this](const ChartNote& note, const PlayCore::NoteState& state) {
        const GameScene* play = game();
        // The position is worked out as the note ends, in seconds turned into milliseconds; -1
        // stands for no play screen at that moment.
        ended_.push_back({note.noteNo, note.line, note.kind,
                          play != nullptr ? play->getTimeFromCount(note.endCount) * 1000.0 : -1.0,
                          state.judgeNo});
    });

    engine::Director& director = engine::Director::instance();
    // A second open() must drop the earlier hook, or two automations would act in the same frame.
    // Zero means none was added yet.
    if (hookId_ != 0) {
        director.removePreFrameHook(hookId_);
    }
    const auto mode = fingers == Fingers::Autoplay ? PlayAutomation::Fingers::Autoplay
                      : fingers == Fingers::Script ? PlayAutomation::Fingers::Script
                                                   : PlayAutomation::Fingers::None;
    auto automation = std::make_shared<PlayAutomation>(mode, TouchScript::parse(script));
    automation_ = automation;
    // The hook holds its own reference, so the automation lives as long as the hook does.
    hookId_ = director.addPreFrameHook([automation](float) { automation->frame(); });
    director.runWithScene(GameScene::scene());
}

void PlayHarness::step() {
    step(audio::NullOutput::kFramesPerFrame, 1.0f / 60.0f);
}

void PlayHarness::step(int audioFrames, float dt) {
    // Sound first, so that the director's frame already sees the new song position.
    nullOutput()->advance(audioFrames);
    engine::Director::instance().mainLoop(dt);
    ++frames_;
}

std::vector<int> PlayHarness::grades() const {
    const GameScene* g = game();
    if (g == nullptr || !g->isPlayStarted()) {
        return {};
    }
    // noteNo counts from 1 and the list from 0: with two notes of which only the second has ended,
    // as perfect, the result is -1, 3.
    std::vector<int> out(static_cast<size_t>(BridgeData::sharedData()->getCurrentResult().noteCount), -1);
    for (const EndedNote& note : ended_) {
        if (note.noteNo >= 1 && static_cast<size_t>(note.noteNo) <= out.size()) {
            out[static_cast<size_t>(note.noteNo) - 1] = note.judgeNo;
        }
    }
    return out;
}

bool PlayHarness::runToResult(int maxFrames) {
    // Checked before each step, so a play already handed over takes no further frame. The default
    // limit of 36000 frames is ten minutes of play.
    for (int i = 0; i < maxFrames && !handedOver_; ++i) {
        step();
    }
    return handedOver_;
}

// Reads the running figures, so it can also be called in the middle of a play.
Result PlayHarness::result() const {
    const PlayResult& r = BridgeData::sharedData()->getCurrentResult();
    Result out;
    out.songId = r.songId;
    out.difficulty = r.difficulty;
    out.clearState = r.clearState;
    out.score = static_cast<int64_t>(r.score);
    out.rank = r.rank;
    out.perfect = r.perfect;
    out.great = r.great;
    out.good = r.good;
    out.miss = r.miss;
    out.maxChain = r.maxChain;
    out.judgeTotal = r.judgeTotal;
    out.noteCount = r.noteCount;
    out.noResult = r.noResult;
    out.line = ResultLine::format(r);
    return out;
}

// Searched anew on each call, among the direct children only; null once another scene has taken
// over. The scene owns the pointer, so it must not be kept beyond that.
GameScene* PlayHarness::game() const {
    engine::Scene* scene = engine::Director::instance().getContentScene();
    if (scene == nullptr) {
        return nullptr;
    }
    for (engine::Node* child : scene->getChildren()) {
        if (auto* game = dynamic_cast<GameScene*>(child)) {
            return game;
        }
    }
    return nullptr;
}

}  // namespace playtest
