#pragma once

#include <cstdint>

#include "rules/Terms.h"

// The arithmetic of a play's result: what a judged note is worth, the groove gauge, the rank and
// the clear state handed to the result screen.
struct ScoreRules {
    static constexpr uint64_t kMaxScore = terms::kMaxScore;
    static constexpr float kClearGroove = 80.0f;

    // Points a note of scoreVol earns for judgement 3 perfect, 2 great, 1 good, 0 miss; a share
    // of a point is dropped.
    static int64_t pointsFor(int judgeNo, int32_t scoreVol);
    // The gauge is the score in percent of 10000 points, from 0 to 100.
    static float grooveFor(uint64_t score);
    // The part of the gauge above the clear line, in percent of the 20 points above it.
    static float overflowPercent(float groove);
    // 8 all perfect, 7 from 950000, 6 from 900000, 5 from 850000, 4 from 800000, else 3.
    static int rankFor(uint64_t score);
    // The same table for a stored figure: 8 for exactly 1000000, 3 from 0 to 799999 and for figures
    // above the maximum, 0 below 0.
    static int rankOfFigure(int score);
    // 6 full chain (whatever the gauge), 3 cleared, 2 played but not cleared.
    static int clearStateFor(int32_t maxChain, int32_t noteCount, float groove);
    static int32_t judgeTotal(int32_t perfect, int32_t great, int32_t good);
};
