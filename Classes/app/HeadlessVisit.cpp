/*
 * Gets a run without a window past the title to music select, then asks the program to end with
 * status 0. frame acts on whichever layer the current scene holds: it taps the title, taps OK on
 * the login and only counts time on music select. As each tap is a press in one frame and a
 * release in the next, the pending release is dealt with first.
 */
#include "app/HeadlessVisit.h"

#include <cstdio>
#include <memory>

#include "app/AppDelegate.h"
#include "app/TitleScene.h"
#include "engine/Director.h"
#include "engine/NodeSearch.h"
#include "engine/Scene.h"
#include "online/Login.h"
#include "select/MusicSelect.h"

namespace {

constexpr int kCannotGetIn = 1;

}  // namespace

void HeadlessVisit::install() {
    auto visit = std::shared_ptr<HeadlessVisit>(new HeadlessVisit());
    engine::Director::instance().addPreFrameHook([visit](float dt) { visit->frame(dt); });
}

void HeadlessVisit::tapAt(float x, float y) {
    liftTouch_ = nextTouch_++ % 10;
    liftX_ = x;
    liftY_ = y;
    engine::Director::instance().handleTouch(engine::TouchPhase::Began, liftTouch_, x, y);
}

void HeadlessVisit::frame(float dt) {
    engine::Director& director = engine::Director::instance();
    if (liftTouch_ >= 0) {
        director.handleTouch(engine::TouchPhase::Ended, liftTouch_, liftX_, liftY_);
        liftTouch_ = -1;
        return;
    }
    elapsed_ += dt;
    // elapsed_ is not reset between screens, so this limit covers the whole visit, transitions
    // included.
    if (elapsed_ > kGiveUpSeconds) {
        std::fprintf(stderr, "velnari: the headless run did not get past the title in %.0f s\n",
                     kGiveUpSeconds);
        AppDelegate::requestQuit(kCannotGetIn);
        return;
    }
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
        // No name is typed here. OK is tapped again whenever the flow is back in Idle.
        if (ok && login->getFlow()->getState() == LoginFlow::State::Idle) {
            const engine::Size size = ok->getContentSize();
            const engine::Vec2 at = ok->convertToWorldSpace({size.width / 2, size.height / 2});
            tapAt(at.x, at.y);
        }
        return;
    }
    if (TitleScene* title = engine::firstChildOf<TitleScene>(scene)) {
        // The title is tapped only when no update layer is present and the prompt has a text.
        if (!title->isTapped() && title->getDataUpdate() == nullptr && title->getTapPrompt() &&
            !title->getTapPrompt()->getString().empty()) {
            tapAt(title->getWinSize().width / 2, title->getWinSize().height / 2);
        }
    }
}
