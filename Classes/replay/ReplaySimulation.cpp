/*
 * Runs a replay through PlayCore without a screen and returns the result it comes to. Each frame's
 * touches go in before its song position, in recorded order, since the core's state builds up from
 * call to call.
 */
#include "replay/ReplaySimulation.h"

#include "replay/PlayOutcome.h"
#include "rules/PlayCore.h"

namespace {

PlayCore::TouchEvent coreEvent(const ReplayTouch& t, int64_t lastReadMs) {
    // The phase is cast by number, so both enums must number their phases alike.
    return {.phase = static_cast<PlayCore::TouchEvent::Phase>(t.phase),
            .touchId = t.id,
            .location = {t.x, t.y},
            .songMs = t.ownPosition ? t.positionMs : lastReadMs};
}

}  // namespace

ReplaySimulation::Outcome ReplaySimulation::run(const Replay& replay, std::vector<PlayNote> notes,
                                                TempoTable tempo) {
    const ReplayHeader& h = replay.header;
    PlayResult result;
    result.songId = h.songId;
    result.difficulty = h.difficulty;
    // Counted before notes is moved into the core.
    result.noteCount = static_cast<int32_t>(notes.size());
    result.musicPlayed = !h.musicMissing;
    PlayCore core(std::move(notes), std::move(tempo));
    // A touch without a moment of its own happened at the position the play last read.
    int64_t lastReadMs = 0;
    for (const ReplayFrame& frame : replay.frames) {
        for (const ReplayTouch& touch : frame.touches) {
            core.touch(coreEvent(touch, lastReadMs));
        }
        core.frame({.songMs = frame.positionMs, .songStarted = frame.songStarted});
        // Set after the frame has run: with frames at 1000 and 1016, a touch in the second is
        // stamped 1000.
        lastReadMs = frame.positionMs;
    }
    if (!core.waiting().empty()) {
        return {std::nullopt, "the replay ends before its play does (" +
                                  std::to_string(core.waiting().size()) + " of " +
                                  std::to_string(result.noteCount) + " notes have not ended)"};
    }
    // finish uses the noteCount set above.
    PlayOutcome::finish(result, core.tally(), core.timing(), false);
    return {result, {}};
}
