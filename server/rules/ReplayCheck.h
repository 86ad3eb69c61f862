#pragma once

#include <string>
#include <string_view>

#include "rules/ChartNotesCache.h"
#include "rules/ChartShelf.h"
#include "rules/ResultRules.h"

namespace server {

// What a submitted replay says of the result it came with.
struct ReplayVerdict {
    enum class Kind {
        kProven,    // re-simulated on our chart, it gives exactly the submitted result
        kAutoplay,  // proven too, but the autoplay played it: kept, never ranked
        kRefused,   // it is not this result's replay; reason says why, for the reply
    };
    Kind kind = Kind::kRefused;
    std::string reason;
};

// A submitted result checked against the inputs that made it: the replay must be of the very
// chart the server holds for the song and difficulty, played with settings the game offers, and
// the play core, given the replay, must come to the same score, counts, chain and clear state.
//
// The re-simulation runs in the request's thread with the game's own chart reading and play core.
// Its cost is bounded by what a replay may hold: the file is at most kMaxReplayBytes, its stream
// at most 16 MiB unpacked, 108,000 frames and 400,000 touch events, so no replay can make it run
// long or hold much (a long Hard play takes about a millisecond). The chart's notes for the
// replay's settings are read once and kept for the plays that follow.
class ReplayCheck {
  public:
    static constexpr size_t kMaxReplayBytes = terms::kMaxSubmittedReplayBytes;

    explicit ReplayCheck(const ChartShelf& charts) : charts_(charts) {}

    ReplayVerdict check(const PlayResult& claimed, std::string_view replayBytes) const;

  private:
    const ChartShelf& charts_;
    mutable ChartNotesCache notes_;  // what checking reads, not what it decides
};

}  // namespace server
