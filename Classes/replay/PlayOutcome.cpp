#include "replay/PlayOutcome.h"

#include "rules/ResultContract.h"
#include "rules/Tally.h"

void PlayOutcome::count(PlayResult& r, const Tally& tally) {
    r.score = tally.score;
    r.perfect = tally.perfect;
    r.great = tally.great;
    r.good = tally.good;
    r.miss = tally.miss;
    r.maxChain = tally.maxChain;
}

void PlayOutcome::finish(PlayResult& r, const Tally& tally, bool quit) {
    count(r, tally);
    if (r.score == 0 || r.maxChain == 0 || quit) {
        r.clearState = terms::kClearNoResult;
        r.judgeTotal = 0;
        r.noResult = true;
        return;
    }
    r.rank = tally.rank();
    r.clearState = tally.clearState(r.noteCount);
    r.judgeTotal = tally.judgeTotal();
    r.noResult = false;
}
