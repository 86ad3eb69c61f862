#pragma once

// The play field's lanes as the judging, the field and the fingers of autoplay all take them, in
// design units (640 wide, y upward). Lanes are numbered 1 to kCount from the left.
namespace lanes {

constexpr int kCount = 5;

// A note is hit on the judgement line, at its lane's centre.
constexpr float kJudgementLineY = 241.0f;
constexpr float kFirstCentreX = 74.0f;
constexpr float kCentreSpacing = 123.0f;

constexpr float centreX(int lane) {
    return kFirstCentreX + kCentreSpacing * static_cast<float>(lane - 1);
}

// For touches the lanes are kTouchWidth wide from x = 0 (lane 1 takes in all that lies left of
// lane 2, lane kCount all right of lane kCount − 1), a little wider than the lanes' spacing.
constexpr float kTouchWidth = 128.0f;

// Every touch id the lane input keeps: ids outside 0 to kTouchIds − 1 are ignored.
constexpr int kTouchIds = 20;
// The lane keys' touches: lane n is touch id kFirstKeyTouchId + n − 1. The SDL backend gives the
// mouse 0 and fingers 1 to 10, and the automation presses buttons with 0.
constexpr int kFirstKeyTouchId = 15;
constexpr int kLastKeyTouchId = kFirstKeyTouchId + kCount - 1;
static_assert(kLastKeyTouchId < kTouchIds, "every lane key needs a touch id that the lane input keeps");
static_assert(kFirstKeyTouchId > 10, "the lane keys' ids must not be the mouse's or a finger's");

}  // namespace lanes
