#pragma once

#include <string>

#include "replay/Replay.h"

// Records a play as it runs: the touch events the play screen receives, then, once a frame has
// run, the song position it read. Events that come while the play is not running (paused, before
// Play) wait for the next frame that runs, as the play itself takes them up only then.
//
// A play longer or busier than the format allows stops being recorded: it then has no replay,
// and why says so, rather than a replay that would play back otherwise.
class ReplayRecorder {
  public:
    void setHeader(const ReplayHeader& header) { replay_.header = header; }
    ReplayHeader& header() { return replay_.header; }

    void touch(const ReplayTouch& event);
    void frame(int64_t positionMs, bool songStarted);

    bool complete() const { return why_.empty(); }
    const std::string& why() const { return why_; }
    // The recording so far; events still waiting for a frame are left out, since no frame of the
    // play took them.
    const Replay& replay() const { return replay_; }

  private:
    void stop(std::string why);

    Replay replay_;
    ReplayFrame pending_;
    size_t touches_ = 0;
    std::string why_;
};
