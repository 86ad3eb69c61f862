/*
 * Stateless arithmetic that turns judgements, score and chain into points, gauge, rank and clear
 * state.
 */
#include "play/ScoreRules.h"

#include "shared/Vornix.h"

int64_t ScoreRules::pointsFor(int judgeNo, int32_t scoreVol) {
    switch (judgeNo) {
        case terms::kPerfect:
            return scoreVol;
        case terms::kGreat:
            // Widened to 64 bits before doubling, so a large scoreVol cannot overflow. A note of
            // 1000 gives 666 here and 333 for a good.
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
    // A groove of 90 is 10 points above the line and gives 50 percent.
    return groove > kClearGroove ? (groove - kClearGroove) * 100.0f / 20.0f : 0.0f;
}

int ScoreRules::rankFor(uint64_t score) {
    // The save data and the play share one table; no score reaches past an int.
    return Vornix::rankSelect(score > kMaxScore ? static_cast<int>(kMaxScore) + 1 : static_cast<int>(score));
}

int ScoreRules::clearStateFor(int32_t maxChain, int32_t noteCount, float groove) {
    // Tested before the gauge, so a full chain wins even below the clear line.
    if (maxChain == noteCount) {
        return terms::kClearFullChain;
    }
    return groove >= kClearGroove ? terms::kClearCleared : terms::kClearPlayed;
}

int32_t ScoreRules::judgeTotal(int32_t perfect, int32_t great, int32_t good) {
    // The judgement numbers serve as weights: 10 perfect, 2 great and 1 good give 30 + 4 + 1 = 35.
    return terms::kPerfect * perfect + terms::kGreat * great + terms::kGood * good;
}
