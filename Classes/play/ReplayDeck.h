#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/Geometry.h"
#include "engine/Touch.h"
#include "replay/Replay.h"
#include "replay/ReplayRecorder.h"

// The play screen's replay: it records the play, or, when the play screen plays a replay back,
// hands out the recorded frames in their order instead.
class ReplayDeck {
  public:
    // Plays `replay` back instead of recording.
    void watch(Replay replay);
    bool watching() const { return watched_.has_value(); }
    const ReplayHeader& watchedHeader() const { return watched_->header; }
    // The next recorded frame; none once every frame has been played.
    const ReplayFrame* nextFrame();

    ReplayHeader& header() { return recorder_.header(); }
    // A touch as the play core was given it: with the song position at which it happened when
    // that is its own, not the one the play last read.
    void recordTouch(engine::TouchPhase phase, int touchId, engine::Vec2 location,
                     std::optional<int64_t> ownMs = std::nullopt);
    void recordFrame(int64_t positionMs, bool songStarted);
    // The file of the recording; "" when the play could not be recorded (said on stderr).
    std::string recordedFile() const;

  private:
    ReplayRecorder recorder_;
    std::optional<Replay> watched_;
    size_t nextFrame_ = 0;
};
