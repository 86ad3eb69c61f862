/*
 * Plays one packaged song by autoplay and draws it into a headless window. The constructor looks
 * up the song, opens the window, gives its renderer to the process-wide Director and opens the
 * play, stopping at a failure with the reason in error_. The frame methods use the window and the
 * harness unchecked, so error() has to be empty before they are called.
 */
#include "DrawnPlay.h"

#include <fstream>
#include <sstream>

#include <picojson.h>

#include "engine/Director.h"
#include "play/GameScene.h"
#include "shared/Vornix.h"

namespace playtest {

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 1136;

}  // namespace

std::string DrawnPlay::packagedSongRecord(int songId) {
    std::ifstream in(PlayAssets::packagedAssets() / "catalogue.json");
    std::stringstream text;
    text << in.rdbuf();
    picojson::value root;
    // Copying rdbuf() does not touch the state of `in`, so !in means the open failed; parse
    // returns its error text, empty on success.
    if (!in || !picojson::parse(root, text.str()).empty() || !root.get("songs").is<picojson::array>()) {
        return {};
    }
    for (const picojson::value& song : root.get("songs").get<picojson::array>()) {
        if (song.get("id").is<int64_t>() && song.get("id").get<int64_t>() == songId) {
            return song.serialize();
        }
    }
    return {};
}

DrawnPlay::DrawnPlay(const std::string& rendererKind, int songId, int difficulty) {
    const std::string song = packagedSongRecord(songId);
    if (song.empty()) {
        error_ = "song " + std::to_string(songId) + " is not in the packaged catalogue";
        return;
    }
    sdl::WindowSettings settings;
    settings.headless = true;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.rendererKind = rendererKind;
    window_ = sdl::Window::open(settings, &error_);
    if (!window_) {
        return;
    }
    if (window_->rendererName() != rendererKind) {
        error_ = "asked for the " + rendererKind + " renderer, got " + window_->rendererName();
        return;
    }
    window_->setDesignSize({kWidth, kHeight});
    harness_ = std::make_unique<PlayHarness>(PlayAssets::packagedAssets());
    // The harness draws with pictures of no size; this play draws the real ones.
    engine::Director& director = engine::Director::instance();
    director.setRenderer(&window_->renderer());
    director.setFrameSize(window_->frameSize());
    // Seeded before the scene opens, so that random choices made while opening are repeatable too.
    Vornix::useFixedSeed(1);
    harness_->open(song, difficulty, PlayHarness::Fingers::Autoplay);
    if (harness_->game() == nullptr) {
        error_ = "the play screen did not open";
    }
}

DrawnPlay::~DrawnPlay() {
    harness_.reset();
    // The flag lives in the shared Director and would outlast this play.
    engine::Director::instance().setFramesRasterised(true);
}

bool DrawnPlay::runUndrawnTo(int64_t ms) {
    engine::Director& director = engine::Director::instance();
    director.setFramesRasterised(false);
    // At most 36,000 frames, ten minutes at 60 a second. A song already at `ms` returns true
    // without a step.
    for (int frame = 0; frame < 60 * 600 && !harness_->handedOver(); ++frame) {
        const GameScene* game = harness_->game();
        if (game != nullptr && game->isMusicStarted() && game->getSequenceMs() >= ms) {
            director.setFramesRasterised(true);
            return true;
        }
        harness_->step();
    }
    director.setFramesRasterised(true);
    return false;
}

sdl::Image DrawnPlay::captureFrame() {
    // Requested first, because the step that follows draws the frame to be read.
    window_->requestCapture();
    harness_->step();
    return window_->takeCapture();
}

}  // namespace playtest
