/*
 * Runs one frame at a time, deciding before the director's frame whether a picture is due, asking
 * the window for a capture, and saving it afterwards. Screen changes, marked moments and demo
 * views reach the screenshot queue through callbacks, timed by the director's total time.
 */
#include "FrameLoop.h"

#include <cstdio>

#include "app/DemoPlayer.h"
#include "audio/Output.h"
#include "engine/Director.h"
#include "engine/HttpClient.h"
#include "sdl/Window.h"

FrameLoop::FrameLoop(sdl::Window& window, std::shared_ptr<audio::NullOutput> fixedStepAudio)
    : window_(window), audio_(std::move(fixedStepAudio)) {
    // The first hook of the frame, so replies come before the scripted input of the same frame.
    const bool waitForReplies = audio_ != nullptr;
    repliesHook_ = engine::Director::instance().addPreFrameHook(
        [waitForReplies](float) { engine::HttpClient::getInstance()->deliverResponses(waitForReplies); });
    // A window at rest shows nothing new: a frame that draws what is on the screen is not drawn.
    engine::Director::instance().setFramesShownOnlyWhenChanged(!window_.isHeadless());
}

FrameLoop::~FrameLoop() {
    engine::Director::instance().removePreFrameHook(repliesHook_);
    engine::Director::instance().setFramesShownOnlyWhenChanged(false);
    DemoPlayer::setViewHandler({});
}

void FrameLoop::takeScreenshotsIn(const std::string& dir) {
    screenshots_ = std::make_unique<Screenshots>(dir);
    // Cleared before the callbacks are set, so no picture of this run can be among those removed.
    screenshots_->clearEarlierRuns();
    engine::Director& director = engine::Director::instance();
    director.setSceneChangedCallback([this, &director](engine::Scene* scene) {
        screenshots_->screenChanged(scene, director.getTotalTime());
    });
    director.setMomentCallback([this, &director](const std::string& what, double delay) {
        // The delay counts from now; the queue holds absolute times, so 2 seconds marked at 10 is
        // due at 12.
        screenshots_->moment(what, director.getTotalTime() + delay);
    });
    DemoPlayer::setViewHandler([this, &director](const std::string& view) {
        screenshots_->viewChanged(view, director.getTotalTime());
    });
}

void FrameLoop::runFrame(float dt) {
    frame(dt, false);
}

// Runs at most one extra frame, which takes one picture however many are waiting.
void FrameLoop::finish(float dt) {
    if (screenshots_ && screenshots_->pending()) {
        frame(dt, true);
    }
}

void FrameLoop::frame(float dt, bool forceScreenshot) {
    engine::Director& director = engine::Director::instance();
    // In the background nothing moves, the song position included.
    if (audio_ && director.isAnimating()) {
        audio_->advance(audio::NullOutput::kFramesPerFrame);
    }
    // Worked out ahead, as the capture must be requested before mainLoop draws: at 0.99 with a
    // step of 1/60, a picture due at 1.0 is taken in this frame.
    const double frameTime = director.getTotalTime() + dt;
    const bool capture =
        screenshots_ && (screenshots_->dueAt(frameTime) || (forceScreenshot && screenshots_->pending()));
    if (capture) {
        window_.requestCapture();
        director.showNextFrame();  // read back, so drawn whatever it shows
    }
    director.setFramesRasterised(capture || rasteriseEveryFrame_ || !window_.isHeadless());
    director.mainLoop(dt);
    // Without a capture the path is not taken, so the picture stays queued for a later frame.
    if (capture && window_.hasCapture()) {
        // Taking the path uses up the entry and its number, so a failed write is not tried again.
        const std::string path = screenshots_->takePath();
        if (window_.takeCapture().savePNG(path)) {
            std::fprintf(stderr, "velnari: screenshot %s\n", path.c_str());
        } else {
            std::fprintf(stderr, "velnari: cannot write the screenshot %s\n", path.c_str());
        }
    }
}
