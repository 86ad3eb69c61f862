#pragma once

#include "replay/PlayResult.h"

class TimingRecord;
struct Tally;

// What a play's tally comes to on the result record, once every note has ended: the same for a
// play, a replay played back and a replay re-simulated.
class PlayOutcome {
  public:
    PlayOutcome() = delete;
    // The tally's counts so far, as the play screen shows them while it plays.
    static void count(PlayResult& result, const Tally& tally);
    // Writes the tally's counts, the notes' timing and what they come to into `result` (song,
    // difficulty and note count are the caller's). A play that scored nothing, or one quit, has no
    // result.
    static void finish(PlayResult& result, const Tally& tally, const TimingRecord& timing, bool quit);
};
