#pragma once

#include "replay/Replay.h"

namespace replaytest {

// A small replay that uses every kind of field: lead-in frames, touches of each phase, a key's
// touch, a scaled mouse position, a touch with its own position.
Replay sample();

// A replay shaped like a two-minute Hard play: 7,200 frames, about 1,000 notes' worth of taps,
// flicks and holds by two fingers.
Replay twoMinuteHard();

}  // namespace replaytest
