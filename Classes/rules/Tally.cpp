/*
 * Accumulates judged notes one at a time: add keeps the counts, chain, score and gauge current,
 * and the closing figures are worked out from them through ScoreRules.
 */
#include "rules/Tally.h"

#include "rules/ScoreRules.h"
#include "rules/Terms.h"

void Tally::add(int grade, int64_t points) {
    if (grade != terms::kMiss) {
        const int32_t before = chain;
        ++chain;
        // Moves only once the current chain passes the record: after a chain of 5 and a miss, the
        // sixth new hit raises it.
        if (maxChain <= before) {
            maxChain = chain;
        }
        score += static_cast<uint64_t>(points);
        if (grade == terms::kPerfect) {
            ++perfect;
        } else if (grade == terms::kGreat) {
            ++great;
        } else {
            ++good;
        }
    } else {
        chain = 0;
        ++miss;
    }
    groove = ScoreRules::grooveFor(score);
}

int32_t Tally::judgeTotal() const {
    return ScoreRules::judgeTotal(perfect, great, good);
}

int Tally::rank() const {
    return ScoreRules::rankFor(score);
}

int Tally::clearState(int32_t noteCount) const {
    return ScoreRules::clearStateFor(maxChain, noteCount, groove);
}
