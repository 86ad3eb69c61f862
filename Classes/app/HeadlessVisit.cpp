/*
 * Walks an unattended run from the title to the music select screen by looking at the content
 * scene before each frame and acting on the screen it finds there. frame() makes each decision; a
 * tap spans two frames, since tapAt() presses and leaves the finger in liftTouch_ for the next
 * frame to lift. The run ends through AppDelegate::requestQuit(), with status 0 from the select
 * screen or through giveUp() when the time is up.
 */
#include "app/HeadlessVisit.h"

#include <cstdio>
#include <memory>

#include "app/AppDelegate.h"
#include "app/DataUpdate.h"
#include "app/TitleScene.h"
#include "engine/Director.h"
#include "engine/NodeSearch.h"
#include "engine/Scene.h"
#include "online/Login.h"
#include "select/MusicSelect.h"
#include "shared/RequestProblem.h"

namespace {

constexpr int kCannotGetIn = 1;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

void HeadlessVisit::install() {
    // The hook's lambda holds the shared pointer, so the visit lives as long as the hook does.
    auto visit = std::shared_ptr<HeadlessVisit>(new HeadlessVisit());
    engine::Director::instance().addPreFrameHook([visit](float dt) { visit->frame(dt); });
}

void HeadlessVisit::giveUp() {
    engine::Scene* scene = engine::Director::instance().getContentScene();
    std::string why = "no request failed";
    if (TitleScene* title = engine::firstChildOf<TitleScene>(scene)) {
        if (title->getDataUpdate() && title->getDataUpdate()->getDialogKind() == DataUpdate::kUpdateDialog) {
            why = "the server asks for a newer version of the game";
        }
    } else if (Login* login = engine::firstChildOf<Login>(scene)) {
        if (login->getFlow()->getState() == LoginFlow::State::Stuck) {
            why = "the server did not log the player in";
        }
    }
    // Frames can wait long for a slow server: the real time is said beside the frames' time.
    std::fprintf(
        stderr,
        "velnari: the headless run did not get past the title in %.0f s of frames (%.0f s real time): "
        "%s\n",
        static_cast<double>(kGiveUpSeconds), secondsSince(started_), RequestProblem::lastOr(why).c_str());
    AppDelegate::requestQuit(kCannotGetIn);
}

void HeadlessVisit::tapAt(float x, float y) {
    // Touch numbers go round from 0 to 9: the eleventh tap has nextTouch_ at 10 and uses 0 again.
    liftTouch_ = nextTouch_++ % 10;
    liftX_ = x;
    liftY_ = y;
    engine::Director::instance().handleTouch(engine::TouchPhase::Began, liftTouch_, x, y);
}

void HeadlessVisit::frame(float dt) {
    engine::Director& director = engine::Director::instance();
    // The lift has the frame to itself and returns before elapsed_ grows, so a press and its
    // release never fall in the same frame.
    if (liftTouch_ >= 0) {
        director.handleTouch(engine::TouchPhase::Ended, liftTouch_, liftX_, liftY_);
        liftTouch_ = -1;
        return;
    }
    elapsed_ += dt;
    if (elapsed_ > kGiveUpSeconds) {
        giveUp();
        return;
    }
    // Nothing is tapped during a fade, but its time has already counted towards kGiveUpSeconds.
    if (director.isInTransition()) {
        return;
    }
    engine::Scene* scene = director.getContentScene();
    if (engine::firstChildOf<MusicSelect>(scene)) {
        atSelect_ += dt;
        if (atSelect_ >= kLingerSeconds) {
            AppDelegate::requestQuit(0);
        }
        return;
    }
    if (Login* login = engine::firstChildOf<Login>(scene)) {
        engine::MenuItem* ok = login->getOkButton();
        if (ok && login->getFlow()->getState() == LoginFlow::State::Idle) {
            const engine::Size size = ok->getContentSize();
            const engine::Vec2 at = ok->convertToWorldSpace({size.width / 2, size.height / 2});
            tapAt(at.x, at.y);
        }
        return;
    }
    if (TitleScene* title = engine::firstChildOf<TitleScene>(scene)) {
        // The prompt is empty until the title's update callback fills it.
        if (!title->isTapped() && title->getDataUpdate() == nullptr && title->getTapPrompt() &&
            !title->getTapPrompt()->getString().empty()) {
            tapAt(title->getWinSize().width / 2, title->getWinSize().height / 2);
        }
    }
}
