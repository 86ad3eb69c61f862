/*
 * Keeps the replay side of a play in one of two modes. Until watch is called, touches and frames
 * go to the recorder, and recordedFile turns them into a file; afterwards both record calls do
 * nothing and nextFrame steps through the given replay.
 */
#include "play/ReplayDeck.h"

#include <cstdio>

#include "replay/ReplayFormat.h"
#include "replay/ReplayWriter.h"

// recordTouch casts the phase by number, so these values must match.
static_assert(static_cast<int>(ReplayPhase::Cancelled) == static_cast<int>(engine::TouchPhase::Cancelled) &&
                  static_cast<int>(ReplayPhase::Moved) == static_cast<int>(engine::TouchPhase::Moved) &&
                  static_cast<int>(ReplayPhase::Ended) == static_cast<int>(engine::TouchPhase::Ended),
              "a replay numbers the touch phases as the engine does");

void ReplayDeck::watch(Replay replay) {
    watched_ = std::move(replay);
    nextFrame_ = 0;
}

const ReplayFrame* ReplayDeck::nextFrame() {
    if (!watched_ || nextFrame_ >= watched_->frames.size()) {
        return nullptr;
    }
    // The pointer leads into watched_, so another call to watch invalidates it.
    return &watched_->frames[nextFrame_++];
}

void ReplayDeck::recordTouch(engine::TouchPhase phase, int touchId, engine::Vec2 location,
                             std::optional<int64_t> ownMs) {
    // The lane input ignores ids beyond its table, so a replay can leave out those beyond its own.
    if (watching() || touchId < 0 || touchId > replayformat::kMaxTouchId) {
        return;
    }
    // The flag tells a touch at position 0 from one without its own position.
    recorder_.touch({static_cast<ReplayPhase>(phase), touchId, location.x, location.y, ownMs.has_value(),
                     ownMs.value_or(0)});
}

void ReplayDeck::recordFrame(int64_t positionMs, bool songStarted) {
    if (!watching()) {
        recorder_.frame(positionMs, songStarted);
    }
}

std::string ReplayDeck::recordedFile() const {
    std::string why = recorder_.why();
    std::string file;
    if (why.empty()) {
        file = ReplayWriter::write(recorder_.replay(), &why);
    }
    if (file.empty()) {
        std::fprintf(stderr, "velnari: this play has no replay: %s\n", why.c_str());
    }
    return file;
}
