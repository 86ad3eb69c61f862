#pragma once

#include <string>
#include <string_view>

#include "rules/ChartShelf.h"
#include "rules/Resimulation.h"
#include "rules/ResultRules.h"

namespace server {

// What a submitted replay says of the result it came with.
struct ReplayVerdict {
    enum class Kind {
        kProven,       // re-simulated on our chart, it gives exactly the submitted result
        kAutoplay,     // proven too, but the autoplay played it: kept, never ranked
        kRefused,      // it is not this result's replay; reason says why, for the reply
        kUnavailable,  // the check itself could not run; reason says why, for the log only
    };
    Kind kind = Kind::kRefused;
    std::string reason;
};

// A submitted result checked against the inputs that made it: the replay must be of the very
// chart the server holds for the song and difficulty, and the play core, given the replay, must
// come to the same score, counts, chain and clear state.
class ReplayCheck {
  public:
    static constexpr size_t kMaxReplayBytes = terms::kMaxSubmittedReplayBytes;

    ReplayCheck(const ChartShelf& charts, Resimulation& resimulation)
        : charts_(charts), resimulation_(resimulation) {}

    ReplayVerdict check(const PlayResult& claimed, std::string_view replayBytes);

  private:
    const ChartShelf& charts_;
    Resimulation& resimulation_;
};

}  // namespace server
