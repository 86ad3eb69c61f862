#pragma once

// Where a touch is, in design units (640 wide, y upward).
struct TouchPoint {
    float x = 0;
    float y = 0;

    bool operator==(const TouchPoint&) const = default;
};
