#pragma once

#include <cstdint>

#include "rules/TouchPoint.h"

// Touch state of one lane of the play field, kept by the touch handlers and read by judgement.
struct LaneState {
    int32_t touchId = 0;     // id of the touch last seen on the lane
    TouchPoint location{};   // where that touch was last seen
    bool released = true;    // no touch is down on the lane
    int64_t heldFrames = 0;  // frames the lane has been held; 0 while released
    int64_t touchCount = 0;  // play count when a touch last began or ended on the lane
    int64_t touchMs = 0;     // the song position, in ms, at that moment
    bool used = false;       // the current touch has already hit a tap note

    // Back to a free lane, as when a finger leaves it or is cancelled.
    void clear() { *this = LaneState{}; }
};
