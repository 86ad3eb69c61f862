#pragma once

#include <cstdint>

#include "engine/Geometry.h"

// Touch state of one lane of the play field, kept by the touch handlers and read by judgement.
struct LaneState {
    int32_t touchId = 0;      // id of the touch last seen on the lane
    engine::Vec2 location{};  // where that touch was last seen, design units
    bool released = true;     // no touch is down on the lane
    int64_t heldFrames = 0;   // frames the lane has been held; 0 while released
    int64_t touchCount = 0;   // play count when a touch last began or ended on the lane
    bool used = false;        // the current touch has already hit a tap note

    // Back to a free lane, as when a finger leaves it or is cancelled.
    void clear() { *this = LaneState{}; }
};
