#pragma once

#include <cstdint>

// The running count of a play: the grades so far, the chain, the score and the groove gauge, and
// what they come to once the play is over.
struct Tally {
    int32_t perfect = 0;
    int32_t great = 0;
    int32_t good = 0;
    int32_t miss = 0;
    int32_t chain = 0;
    int32_t maxChain = 0;
    uint64_t score = 0;
    float groove = 0;

    // Counts a note's end of grade `grade` (terms::kMiss to kPerfect) worth `points`.
    void add(int grade, int64_t points);

    int32_t judgeTotal() const;
    int rank() const;
    // The clear state of a play of `noteCount` notes that ended normally.
    int clearState(int32_t noteCount) const;

    bool operator==(const Tally&) const = default;
};
