#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "replay/PlayResult.h"
#include "replay/Replay.h"
#include "rules/PlayNote.h"
#include "rules/TempoTable.h"

// A replay played again by the play core alone: no engine, no sound, no screen. What the game
// printed for the play, what --replay prints and what this gives are the same result, bit for
// bit; velnari-replay prints it and the game server checks submitted plays with it.
class ReplaySimulation {
  public:
    struct Outcome {
        std::optional<PlayResult> result;
        std::string error;  // why there is none: the replay cannot be read, or ends before its play
    };

    ReplaySimulation() = delete;
    // A replay on its chart's notes and tempo table, as the chart reading made them with the
    // replay's settings and song tempo (its header).
    static Outcome run(const Replay& replay, std::vector<PlayNote> notes, TempoTable tempo);
};
