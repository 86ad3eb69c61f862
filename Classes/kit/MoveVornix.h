#pragma once

#include "engine/Action.h"

// Ready-made actions for screens to run on their nodes. Every helper returns a new action, so an
// action is never shared between nodes.
class MoveVornix {
  public:
    MoveVornix() = delete;

    // A one-step sequence: fade to the opacity (0 to 255) over the duration.
    static engine::Sequence* fade(float duration, int opacity);
    // Type 4: a colour cycle of seven tints of 0.04 s, ending on black, for ever. Any other type:
    // fade out and in over 0.5 s each, for ever, leaving the colour alone.
    static engine::RepeatForever* lampBlink(int type);
};
