/*
 * Copies a running tally into a result record and, at the end, settles whether the play has a
 * result.
 */
#include "replay/PlayOutcome.h"

#include "rules/ResultContract.h"
#include "rules/Tally.h"
#include "rules/TimingRecord.h"

void PlayOutcome::count(PlayResult& r, const Tally& tally) {
    r.score = tally.score;
    r.perfect = tally.perfect;
    r.great = tally.great;
    r.good = tally.good;
    r.miss = tally.miss;
    r.maxChain = tally.maxChain;
}

void PlayOutcome::finish(PlayResult& r, const Tally& tally, const TimingRecord& timing, bool quit) {
    count(r, tally);
    r.timing = timing.judgements();
    // The counts and timing are already written by now; rank keeps whatever the caller had.
    if (r.score == 0 || r.maxChain == 0 || quit) {
        r.clearState = terms::kClearNoResult;
        r.judgeTotal = 0;
        r.noResult = true;
        return;
    }
    r.rank = tally.rank();
    // Needs noteCount, so the caller sets it before finish.
    r.clearState = tally.clearState(r.noteCount);
    r.judgeTotal = tally.judgeTotal();
    r.noResult = false;
}
