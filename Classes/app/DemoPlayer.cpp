/*
 * Plays through the game by a step run before each frame, which looks at the screen now showing
 * and decides whether to tap. The screen found in the scene drives the progress, while the stage
 * records how far the run has come and limits how long it may wait. A tap is spread over two
 * frames, with the finger put down in one and lifted at the start of the next. Taps mostly wait on
 * a shared view timer, which starts again when the view's name or the stage changes.
 */
#include "app/DemoPlayer.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "app/AppDelegate.h"
#include "app/TitleScene.h"
#include "engine/Director.h"
#include "engine/EditBox.h"
#include "engine/NodeSearch.h"
#include "engine/Scene.h"
#include "online/Login.h"
#include "play/GameScene.h"
#include "play/panels/HardRelease.h"
#include "result/ResultScene.h"
#include "select/MusicCover.h"
#include "select/MusicSelect.h"
#include "shared/RequestProblem.h"

namespace {

// The exit status of a run that got stuck in a stage; a finished demo ends with 0.
constexpr int kStuck = 3;

// The handler is kept outside the player objects, so it can be set before or after install.
std::function<void(const std::string&)>& viewHandler() {
    static std::function<void(const std::string&)> handler;
    return handler;
}

// The hyphen matters: linger passes names containing one to the view handler, so the artist view,
// named plainly "MusicSelect", is not reported there.
const char* viewName(int viewState) {
    switch (viewState) {
        case MusicSelect::kSongView:
            return "MusicSelect-songs";
        case MusicSelect::kDifficultyView:
            return "MusicSelect-difficulties";
        default:
            return "MusicSelect";
    }
}

const char* stageName(DemoPlayer::Stage stage) {
    switch (stage) {
        case DemoPlayer::Stage::WayIn:
            return "the way in (title and login)";
        case DemoPlayer::Stage::Choosing:
            return "choosing the song";
        case DemoPlayer::Stage::Playing:
            return "the play";
        case DemoPlayer::Stage::Result:
            return "the result";
        case DemoPlayer::Stage::Back:
            return "the way back to the songs";
        case DemoPlayer::Stage::Over:
            break;
    }
    return "the demo";
}

std::string secondsText(float seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f s", static_cast<double>(seconds));
    return text;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The hook's copy of the shared pointer is what keeps the player alive after this function
// returns.
void DemoPlayer::install(bool endsRun) {
    auto demo = std::make_shared<DemoPlayer>(endsRun);
    engine::Director::instance().addPreFrameHook([demo](float dt) { demo->frame(dt); });
}

void DemoPlayer::setViewHandler(std::function<void(const std::string&)> handler) {
    viewHandler() = std::move(handler);
}

// Touch ids run from 0 to 9 and then start at 0 again. The id and the place are remembered because
// frame() lifts the finger at the same spot.
void DemoPlayer::tapAt(float x, float y) {
    liftTouch_ = nextTouch_++ % 10;
    liftX_ = x;
    liftY_ = y;
    engine::Director::instance().handleTouch(engine::TouchPhase::Began, liftTouch_, x, y);
}

// Aims at the middle of the node, wherever its parents have put it: a node of 200 by 80 is tapped
// at its own point (100, 40), converted to world coordinates.
void DemoPlayer::tapNode(const engine::Node* node) {
    if (!node) {
        return;
    }
    const engine::Size size = node->getContentSize();
    const engine::Vec2 at = node->convertToWorldSpace({size.width / 2, size.height / 2});
    tapAt(at.x, at.y);
}

// Forgetting the view as well as the times makes the next linger call start from zero, even on a
// view of the same name.
void DemoPlayer::enter(Stage stage) {
    stage_ = stage;
    stageTime_ = 0;
    stageStarted_ = std::chrono::steady_clock::now();
    view_.clear();
    viewTime_ = 0;
}

// The call that first names a view starts the timer and returns false; at 60 frames a second the
// answer turns true about 90 calls later. It then stays true until the view or stage changes, so
// callers need their own guard against tapping again.
bool DemoPlayer::linger(const std::string& view, float dt) {
    if (view != view_) {
        view_ = view;
        viewTime_ = 0;
        // A screen's first view is pictured by its change of screen; the others are told here.
        if (view.find('-') != std::string::npos || view == "MusicCover") {
            if (viewHandler()) {
                viewHandler()(view);
            }
        }
        return false;
    }
    viewTime_ += dt;
    return viewTime_ >= kLingerSeconds;
}

void DemoPlayer::finish(int status, const char* why) {
    std::fprintf(stderr, "velnari: demo %s\n", why);
    stage_ = Stage::Over;
    if (endsRun_) {
        AppDelegate::requestQuit(status);
    }
}

void DemoPlayer::frame(float dt) {
    engine::Director& director = engine::Director::instance();
    // Lifting comes before all other checks, so a finger is not left down when a transition starts
    // or the demo has just ended. Nothing else happens in this frame, and its time is not counted.
    if (liftTouch_ >= 0) {
        director.handleTouch(engine::TouchPhase::Ended, liftTouch_, liftX_, liftY_);
        liftTouch_ = -1;
        return;
    }
    if (stage_ == Stage::Over) {
        return;
    }
    stageTime_ += dt;
    // The limit is measured in frame time, which can run faster or slower than the clock; the
    // message therefore gives both.
    if (stageTime_ > kStageGiveUpSeconds) {
        const std::string why = std::string("stopped: ") + stageName(stage_) + " did not end in " +
                                secondsText(kStageGiveUpSeconds) + " of frames (" +
                                secondsText(static_cast<float>(secondsSince(stageStarted_))) +
                                " real time): " + RequestProblem::lastOr("no request failed");
        finish(kStuck, why.c_str());
        return;
    }
    // The stage time has already been advanced, so a transition that hangs still runs into the
    // limit.
    if (director.isInTransition()) {
        return;
    }
    engine::Scene* scene = director.getContentScene();

    if (TitleScene* title = engine::firstChildOf<TitleScene>(scene)) {
        // linger stands last so that time counts only in frames where the title is ready to be
        // tapped.
        if (!title->isTapped() && title->getDataUpdate() == nullptr && title->getTapPrompt() &&
            !title->getTapPrompt()->getString().empty() && linger("TitleScene", dt)) {
            tapAt(title->getWinSize().width / 2, title->getWinSize().height / 2);
        }
        return;
    }
    if (Login* login = engine::firstChildOf<Login>(scene)) {
        // A new player: the name box, the name, then OK.
        engine::EditBox* box = login->getEditBox();
        engine::MenuItem* ok = login->getOkButton();
        if (!box || !ok || login->getFlow()->getState() != LoginFlow::State::Idle || !linger("Login", dt)) {
            return;
        }
        // Once the login view has lingered, these steps follow without another wait: tap the box,
        // type when it is being edited, then tap OK. typed_ keeps the name from being entered
        // twice.
        if (!typed_ && !box->isEditing()) {
            tapNode(box);
        } else if (!typed_) {
            director.handleTextInput(kPlayerName);
            director.handleKey(engine::Key::Return);
            typed_ = true;
        } else {
            tapNode(ok);
        }
        return;
    }
    if (MusicSelect* select = engine::firstChildOf<MusicSelect>(scene)) {
        if (stage_ == Stage::WayIn) {
            enter(Stage::Choosing);
        } else if (stage_ == Stage::Result) {
            enter(Stage::Back);
        }
        if (!select->isInputEnabled()) {
            return;
        }
        if (stage_ == Stage::Back) {
            // A name of its own gives the returned song list a fresh wait, and its hyphen means
            // that the view handler is told of it too.
            if (select->getViewState() == MusicSelect::kSongView && linger("MusicSelect-back", dt)) {
                finish(0, "over: back on the song list of the artist played");
            }
            return;
        }
        if (stage_ != Stage::Choosing) {
            return;
        }
        if (MusicCover* cover = engine::firstChildOf<MusicCover>(select)) {
            // A cover that is still fading in is left alone, and its waiting time starts at full
            // opacity.
            if (cover->getOpacity() == 255 && linger("MusicCover", dt)) {
                tapNode(cover->getStartButton());
                // Changing the stage at once prevents a second tap: while this screen remains, the
                // check for Choosing above returns first.
                enter(Stage::Playing);
            }
            return;
        }
        const int state = select->getViewState();
        if (!linger(viewName(state), dt)) {
            return;
        }
        if (state == MusicSelect::kArtistView) {
            tapNode(MusicSelect::entryOf(select->getArtistList(), kArtistRow));
        } else if (state == MusicSelect::kSongView) {
            tapNode(MusicSelect::entryOf(select->getSongList(), kSongRow));
        } else if (state == MusicSelect::kDifficultyView) {
            tapNode(MusicSelect::entryOf(select->getDifficultyList(), kDifficultyRow));
        }
        return;
    }
    if (engine::firstChildOf<GameScene>(scene)) {
        // The play is autoplay's.
        if (stage_ != Stage::Playing) {
            enter(Stage::Playing);
        }
        return;
    }
    if (ResultScene* result = engine::firstChildOf<ResultScene>(scene)) {
        if (stage_ != Stage::Result) {
            enter(Stage::Result);
            nextTapped_ = false;
        }
        viewTime_ += dt;
        // A first Normal clear tells that Hard is open; the notice is closed first.
        if (HardRelease* notice = engine::firstChildOf<HardRelease>(result)) {
            if (viewTime_ >= kResultSeconds && notice->getOpacity() == 255 && notice->getOkButton()) {
                tapNode(notice->getOkButton());
                // Puts the timer back to 4.0 - 1.5 = 2.5 seconds, so the next tap on this screen
                // comes 1.5 seconds later.
                viewTime_ = kResultSeconds - kLingerSeconds;
            }
            return;
        }
        if (!nextTapped_ && viewTime_ >= kResultSeconds && result->getNextButton()) {
            tapNode(result->getNextButton());
            nextTapped_ = true;
        }
    }
}
