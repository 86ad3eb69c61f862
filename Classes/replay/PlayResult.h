#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rules/TimingRecord.h"

// The record of one play: written by the play screen (or by a replay's
// re-simulation), copied by the result screen.
struct PlayResult {
    int32_t songId = 0;
    int32_t difficulty = 0;
    int32_t clearState = 0;  // 1 no result, 2 played but not cleared, 3 cleared, 6 full chain
    uint64_t score = 0;      // 0 to 1000000
    int32_t rank = 0;
    int32_t perfect = 0;
    int32_t great = 0;
    int32_t good = 0;
    int32_t miss = 0;
    int32_t maxChain = 0;
    int32_t judgeTotal = 0;   // 3 x perfect + 2 x great + good
    int32_t noteCount = 0;    // notes made by the chart loader
    bool noResult = false;    // quit or nothing hit: neither saved nor submitted
    bool musicPlayed = true;  // false when the song bank could not be played
    std::string replayFile;   // the kept replay of this play, relative to the data folder; "" for none
    std::vector<TimedJudgement> timing;  // the hit notes' grades and deviations, as they ended
    bool replayed = false;  // a replay played back: neither stored nor submitted, and kept nowhere

    bool operator==(const PlayResult&) const = default;
};
