/*
 * Turns judgements and totals into a play's figures. A note's points come from its score share;
 * the summed score then gives both gauge and rank, and the gauge, with the longest chain, decides
 * the clear state. The functions keep no state, so the caller does the summing.
 */
#include "rules/ScoreRules.h"

#include <initializer_list>

int64_t ScoreRules::pointsFor(int judgeNo, int32_t scoreVol) {
    switch (judgeNo) {
        case terms::kPerfect:
            return scoreVol;
        case terms::kGreat:
            // Widened before doubling so that a large share cannot overflow; the division then
            // truncates: a share of 1000 gives 666 here and 333 for good.
            return (2 * int64_t{scoreVol}) / 3;
        case terms::kGood:
            return int64_t{scoreVol} / 3;
        default:
            return 0;
    }
}

float ScoreRules::grooveFor(uint64_t score) {
    const float groove = static_cast<float>(score) / 10000.0f;
    if (!(groove > 0.0f)) {
        return 0.0f;
    }
    return groove > 100.0f ? 100.0f : groove;
}

float ScoreRules::overflowPercent(float groove) {
    // A gauge of 90 gives 50.
    return groove > kClearGroove ? (groove - kClearGroove) * 100.0f / 20.0f : 0.0f;
}

int ScoreRules::rankFor(uint64_t score) {
    // The save data and the play share one table; no score reaches past an int.
    return rankOfFigure(score > kMaxScore ? static_cast<int>(kMaxScore) + 1 : static_cast<int>(score));
}

int ScoreRules::rankOfFigure(int score) {
    struct Step {
        int from;
        int rank;
    };
    // Above 1000000 cannot be scored; such a figure ranks with the near-perfect plays.
    if (score == static_cast<int>(kMaxScore)) {
        return 8;
    }
    // The steps run from high to low because the first match wins: 870000 stops at 850000 and
    // ranks 5.
    for (const Step step : {Step{950000, 7}, {900000, 6}, {850000, 5}, {800000, 4}, {0, 3}}) {
        if (score >= step.from) {
            return step.rank;
        }
    }
    return 0;
}

int ScoreRules::clearStateFor(int32_t maxChain, int32_t noteCount, float groove) {
    if (maxChain == noteCount) {
        return terms::kClearFullChain;
    }
    return groove >= kClearGroove ? terms::kClearCleared : terms::kClearPlayed;
}

int32_t ScoreRules::judgeTotal(int32_t perfect, int32_t great, int32_t good) {
    return static_cast<int32_t>(terms::judgeTotalOf(perfect, great, good));
}
