#include "play/auto/PlayAutomation.h"

#include <cstdio>

#include "app/AppDelegate.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "play/GameScene.h"
#include "play/panels/HowToPlay.h"
#include "shared/BridgeData.h"
#include "shared/GameTerms.h"

namespace {

// One second after the play screen opens, the automation does what a player would.
constexpr double kStartDelaySeconds = 1.0;
// The finger that presses buttons; lane touches of scripts and autoplay use their own ids.
constexpr int kButtonFinger = 0;
// Ten seconds of frames.
constexpr int kPausedFramesBeforeGivingUp = 600;
// Before the song: a button is pressed again half a second after a press that changed nothing,
// and an unattended run gives up after ten seconds.
constexpr double kRetrySeconds = 0.5;
constexpr double kGiveUpSeconds = 10.0;
constexpr int kExitStuck = 3;

template <class T>
T* findNode(engine::Node* root) {
    if (root == nullptr) {
        return nullptr;
    }
    if (auto* found = dynamic_cast<T*>(root)) {
        return found;
    }
    for (engine::Node* child : root->getChildren()) {
        if (T* found = findNode<T>(child)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

void PlayAutomation::install(Fingers fingers, TouchScript script, bool unattended) {
    BridgeData::sharedData()->setAutoplaying(fingers == Fingers::Autoplay);
    auto automation = std::make_shared<PlayAutomation>(fingers, std::move(script), unattended);
    engine::Director::instance().addPreFrameHook([automation](float) { automation->frame(); });
}

PlayAutomation::PlayAutomation(Fingers fingers, TouchScript script, bool unattended)
    : fingers_(fingers), script_(std::move(script)), unattended_(unattended) {}

void PlayAutomation::frame() {
    engine::Director& director = engine::Director::instance();
    if (director.getSceneChangeCount() != sceneChanges_ || game_ == nullptr) {
        // A new screen: a play screen is looked for again, and its play starts from the top.
        sceneChanges_ = director.getSceneChangeCount();
        game_ = findNode<GameScene>(director.getContentScene());
        openedAt_ = director.getTotalTime();
        stage_ = Stage::Starting;
        nextAttempt_ = kStartDelaySeconds;
        autoPlayer_.reset();
        pausedFrames_ = 0;
        tapToLift_.reset();
    }
    if (game_ == nullptr) {
        return;
    }
    if (tapToLift_) {
        director.handleTouch(engine::TouchPhase::Ended, kButtonFinger, tapToLift_->x, tapToLift_->y);
        tapToLift_.reset();
        return;
    }
    if (stage_ == Stage::Starting) {
        start(*game_);
    } else if (game_->isMusicStarted()) {
        startPlaying(*game_);
    }
}

void PlayAutomation::start(GameScene& game) {
    engine::Director& director = engine::Director::instance();
    if (game.isPlayStarted()) {
        stage_ = Stage::Playing;
        return;
    }
    const double since = director.getTotalTime() - openedAt_;
    if (since < nextAttempt_) {
        return;
    }
    nextAttempt_ = since + kRetrySeconds;
    if (unattended_ && since > kGiveUpSeconds) {
        std::fprintf(stderr, "velnari: the play could not be started; ending the run\n");
        AppDelegate::requestQuit(kExitStuck);
        return;
    }
    // The help panel takes every touch until it has slid away; Play comes after it.
    const engine::Size window = director.getWinSize();
    if (findNode<HowToPlay>(&game) != nullptr) {
        tap({window.width / 2 - 272, 48});  // the help panel's close button
    } else {
        tap({window.width / 2, 48});  // Play
    }
}

void PlayAutomation::startPlaying(GameScene& game) {
    const int64_t position = game.getSequenceMs();
    // A script is played by ear: its times are on the song as the player hears it.
    const int64_t heard = game.getHeardMs();
    const std::vector<TouchEvent>& events = script_.events();
    const bool nothingDue =
        scriptNext_ >= events.size() || events[scriptNext_].timeMs > static_cast<double>(heard);
    if (unattended_ && !game.isRunning() && !game.isFinishing() && nothingDue) {
        // Paused with nothing due to resume it: the song position stands still while paused, so a
        // line timed after the pause never comes due, and the run would wait for ever.
        if (++pausedFrames_ == kPausedFramesBeforeGivingUp) {
            std::fprintf(stderr, "velnari: the input script has left the play paused; ending the run\n");
            AppDelegate::requestQuit(kExitStuck);
        }
        return;
    }
    pausedFrames_ = 0;
    if (fingers_ == Fingers::Autoplay) {
        if (!autoPlayer_) {
            autoPlayer_ = std::make_unique<AutoPlayer>(notesOf(game));
        }
        for (const TouchEvent& e : autoPlayer_->frame(position)) {
            dispatch(e);
        }
    } else if (fingers_ == Fingers::Script) {
        while (scriptNext_ < events.size() && events[scriptNext_].timeMs <= static_cast<double>(heard)) {
            dispatch(events[scriptNext_++]);
        }
    }
}

void PlayAutomation::dispatch(const TouchEvent& e) {
    if (e.isKey()) {
        // Where the backend's key events arrive: the engine makes lane keys touches.
        engine::Director::instance().handleKeyEvent(e.keyName, e.keyDown, false);
        return;
    }
    engine::Director::instance().handleTouch(e.phase, e.id, e.location.x, e.location.y);
}

void PlayAutomation::tap(engine::Vec2 location) {
    engine::Director::instance().handleTouch(engine::TouchPhase::Began, kButtonFinger, location.x,
                                             location.y);
    tapToLift_ = location;
}

std::vector<AutoNote> PlayAutomation::notesOf(const GameScene& game) {
    const auto msOf = [&game](int64_t count) { return game.getTimeFromCount(count) * 1000.0; };
    const std::vector<ChartNote>& chart = game.chartNotes();
    std::vector<AutoNote> notes;
    for (size_t i = 0; i < chart.size(); ++i) {
        const ChartNote& note = chart[i];
        if (game.getPlayCore().noteState(static_cast<int32_t>(i)).ended) {
            continue;
        }
        AutoNote a;
        a.line = note.line;
        a.kind = note.kind;
        a.timeMs = msOf(note.endCount);
        if (a.kind == terms::kTap) {
            a.play = AutoNote::Play::Tap;
        } else if (terms::isFlick(a.kind)) {
            if (note.holdData) {
                continue;  // the end of a hold: played with its start
            }
            a.play = AutoNote::Play::Flick;
        } else if (a.kind == terms::kHoldStart) {
            if (note.connected < 0) {
                a.play = AutoNote::Play::Tap;  // a hold start without an end is pressed like a tap
            } else {
                const ChartNote& end = chart[static_cast<size_t>(note.connected)];
                a.play = AutoNote::Play::Hold;
                a.endTimeMs = msOf(end.endCount);
                a.endKind = end.kind;
            }
        } else {
            continue;  // a release is played with its start
        }
        notes.push_back(a);
    }
    return notes;
}
