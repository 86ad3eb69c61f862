#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "rules/LaneState.h"
#include "rules/Lanes.h"
#include "rules/TouchPoint.h"

// What lane input shows on the field: the lane lights and the hidden diagnostic labels.
class LaneInputView {
  public:
    virtual ~LaneInputView() = default;
    virtual void showLight(bool released, int lane) = 0;
    virtual void showLaneLabel(int lane, const std::string& text) = 0;
    virtual void showTouchLabel(int touchId, const std::string& text) = 0;
    // A view without the labels (the re-simulation of a replay) spares their texts being made.
    virtual bool showsLabels() const { return true; }
};

// Turns fingers into lane state: which of the five lanes is pressed, since when, by which touch
// and where that touch is now. Judgement reads only this state, never the touches themselves.
class LaneInput {
  public:
    static constexpr int kLanes = lanes::kCount;
    static constexpr int kTouchIds = lanes::kTouchIds;

    // The lane a touch at x is on (lanes::kTouchWidth wide); left of the field is lane 1, right of
    // it the last lane.
    static int laneOf(float x);
    // Touch ids outside 0 to kTouchIds - 1 do not fit the tables and are ignored.
    static bool tracks(int touchId) { return touchId >= 0 && touchId < kTouchIds; }

    // `nowCount` and `songMs` are the moment of the touch as a play count and as a song position.
    void began(int touchId, TouchPoint p, int64_t nowCount, LaneInputView& view, int64_t songMs = 0);
    void moved(int touchId, TouchPoint p, LaneInputView& view);
    void ended(int touchId, TouchPoint p, int64_t nowCount, LaneInputView& view, int64_t songMs = 0);
    void cancelled(int touchId, LaneInputView& view);

    // Once per frame, after judgement: count the frames each pressed lane has been held.
    void countHeldFrames();
    // While touches have changed and no touch with id 0 to 4 is on a lane, bring every light in
    // line with its lane (a cancel leaves lights on that only this puts out).
    void syncLights(LaneInputView& view) const;

    LaneState& lane(int n) { return lanes_[static_cast<size_t>(n - 1)]; }
    const LaneState& lane(int n) const { return lanes_[static_cast<size_t>(n - 1)]; }
    int touchLane(int touchId) const {
        return tracks(touchId) ? touchLane_[static_cast<size_t>(touchId)] : 0;
    }
    bool touchesChanged() const { return touchesChanged_; }
    // Ids are reused (the mouse is always 0, a new finger takes the lowest free id), so each
    // touch, from touching down to lifting, also has a serial number no other touch has. The
    // serial of the touch with this id that is down now; 0 when none is.
    uint64_t touchSerial(int touchId) const;
    // Where that very touch is, even after it left its lane; none once it has ended or been
    // cancelled.
    std::optional<TouchPoint> locationOfTouch(int touchId, uint64_t serial) const;
    // The lane's location while it has one: none from the moment it was cleared (its finger slid
    // off it or was cancelled; the cleared location (0, 0) is nowhere) until a touch is seen there.
    std::optional<TouchPoint> locationOnLane(int n) const;

    void reset();

  private:
    void release(int lane, LaneInputView& view);

    std::array<LaneState, kLanes> lanes_{};
    std::array<int32_t, kTouchIds> touchLane_{};
    struct DownTouch {
        uint64_t serial = 0;  // 0: no touch with this id is down
        TouchPoint location{};
    };
    std::array<DownTouch, kTouchIds> down_{};
    std::array<bool, kLanes> laneLocated_{};
    uint64_t lastSerial_ = 0;
    bool touchesChanged_ = false;
};
