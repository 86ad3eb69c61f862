/*
 * Keeps two linked records in step: what each lane last saw, and which lane and position each
 * touch id has. A press, slide or lift maps x to a lane, clears the lane the finger left if it
 * changed, writes both records and then tells the view. The frame step comes afterwards, advancing
 * the held counts and settling the lights from the same state.
 */
#include "rules/LaneInput.h"

#include <cstdio>

namespace {

std::string laneText(int touchId, bool released) {
    char text[32];
    std::snprintf(text, sizeof text, "%i-%i", touchId, released ? 1 : 0);
    return text;
}

std::string touchText(const char* phase, int touchId, TouchPoint p) {
    // A text too long for the buffer is cut short and still terminated by snprintf.
    char text[96];
    std::snprintf(text, sizeof text, "ID:%i %s (%.2f, %.2f)", touchId, phase, static_cast<double>(p.x),
                  static_cast<double>(p.y));
    return text;
}

// The diagnostic labels, their texts made only for a view that shows them.
void showLane(LaneInputView& view, int lane, int touchId, bool released) {
    if (view.showsLabels()) {
        view.showLaneLabel(lane, laneText(touchId, released));
    }
}

void showTouch(LaneInputView& view, const char* phase, int touchId, TouchPoint p) {
    if (view.showsLabels()) {
        view.showTouchLabel(touchId, touchText(phase, touchId, p));
    }
}

}  // namespace

// Adding one width before dividing makes the result count from 1: x = 300 gives 428 / 128 = 3.34,
// lane 3, and x = 512 gives exactly 5. NaN fails the first comparison and lands on lane 1.
int LaneInput::laneOf(float x) {
    const float lane = (x + lanes::kTouchWidth) * (1.0f / lanes::kTouchWidth);
    // Compared before the conversion so that a far-off or non-finite x never overflows an int.
    if (!(lane >= 2.0f)) {
        return 1;
    }
    if (lane >= float{kLanes}) {
        return kLanes;
    }
    return static_cast<int>(lane);
}

void LaneInput::began(int touchId, TouchPoint p, int64_t nowCount, LaneInputView& view, int64_t songMs) {
    if (!tracks(touchId)) {
        return;
    }
    showTouch(view, "Began", touchId, p);
    const int n = laneOf(p.x);
    LaneState& l = lane(n);
    laneLocated_[static_cast<size_t>(n - 1)] = true;
    // heldFrames is left alone: a second finger on a held lane keeps its count, so it cannot tap.
    l.touchId = touchId;
    l.location = p;
    l.released = false;
    // Taps and hold starts are graded by this moment, not by the frame that later reads it.
    l.touchCount = nowCount;
    l.touchMs = songMs;
    l.used = false;
    touchLane_[static_cast<size_t>(touchId)] = n;
    // Incremented before use, so the first touch gets 1 and 0 stays free to mean no touch.
    down_[static_cast<size_t>(touchId)] = {++lastSerial_, p};
    view.showLight(false, n);
    showLane(view, n, touchId, false);
    touchesChanged_ = true;
}

void LaneInput::moved(int touchId, TouchPoint p, LaneInputView& view) {
    if (!tracks(touchId)) {
        return;
    }
    showTouch(view, "Moved", touchId, p);
    const int old = touchLane_[static_cast<size_t>(touchId)];
    const int now = laneOf(p.x);
    // An id on no lane has 0 here, which release would turn into an index before the array.
    if (old != now && old >= 1) {
        release(old, view);
    }
    // Sliding into a lane registers the finger there without pressing it.
    LaneState& l = lane(now);
    laneLocated_[static_cast<size_t>(now - 1)] = true;
    l.touchId = touchId;
    l.location = p;
    l.used = false;
    touchLane_[static_cast<size_t>(touchId)] = now;
    // A move for an id that is not down must not give it a position.
    if (DownTouch& t = down_[static_cast<size_t>(touchId)]; t.serial != 0) {
        t.location = p;
    }
    view.showLight(false, now);
    showLane(view, now, touchId, false);
}

void LaneInput::ended(int touchId, TouchPoint p, int64_t nowCount, LaneInputView& view, int64_t songMs) {
    if (!tracks(touchId)) {
        return;
    }
    showTouch(view, "End", touchId, p);
    int old = touchLane_[static_cast<size_t>(touchId)];
    if (old == 0) {
        old = 1;
    }
    const int now = laneOf(p.x);
    if (old != now) {
        release(old, view);
    }
    // The release count is what a release note is graded by.
    LaneState& l = lane(now);
    laneLocated_[static_cast<size_t>(now - 1)] = true;
    l.touchId = touchId;
    l.location = p;
    // heldFrames keeps its value until countHeldFrames next runs and zeroes it.
    l.released = true;
    l.touchCount = nowCount;
    l.touchMs = songMs;
    l.used = false;
    touchLane_[static_cast<size_t>(touchId)] = 0;
    down_[static_cast<size_t>(touchId)] = {};
    view.showLight(true, now);
    showLane(view, now, touchId, true);
}

void LaneInput::cancelled(int touchId, LaneInputView& view) {
    if (!tracks(touchId)) {
        return;
    }
    const int n = touchLane_[static_cast<size_t>(touchId)];
    if (n >= 1) {
        lane(n).clear();
        laneLocated_[static_cast<size_t>(n - 1)] = false;
        showLane(view, n, 0, true);
    }
    touchLane_[static_cast<size_t>(touchId)] = 0;
    down_[static_cast<size_t>(touchId)] = {};
    touchesChanged_ = true;
}

// A press on a free lane is judged at 0 in its first frame and at 1 in its second; by the third it
// is 2, which tapJudge turns down.
void LaneInput::countHeldFrames() {
    for (LaneState& l : lanes_) {
        l.heldFrames = l.released ? 0 : l.heldFrames + 1;
    }
}

void LaneInput::syncLights(LaneInputView& view) const {
    if (!touchesChanged_) {
        return;
    }
    // A sum of lane numbers, not a count of touches. Entries are 0 or 1 to kLanes, so it is zero
    // only when all five are.
    int onLanes = 0;
    for (size_t id = 0; id < 5; ++id) {
        onLanes += touchLane_[id];
    }
    if (onLanes != 0) {
        return;
    }
    for (int n = 1; n <= kLanes; ++n) {
        showLane(view, n, lane(n).touchId, lane(n).released);
        view.showLight(lane(n).released, n);
    }
}

uint64_t LaneInput::touchSerial(int touchId) const {
    return tracks(touchId) ? down_[static_cast<size_t>(touchId)].serial : 0;
}

// Serial 0 is refused explicitly because an idle entry also holds 0 and would match. If id 0 was
// serial 7, lifted and came down again as 8, asking for 7 finds nothing.
std::optional<TouchPoint> LaneInput::locationOfTouch(int touchId, uint64_t serial) const {
    if (!tracks(touchId) || serial == 0 || down_[static_cast<size_t>(touchId)].serial != serial) {
        return std::nullopt;
    }
    return down_[static_cast<size_t>(touchId)].location;
}

// n must be 1 to kLanes. A lift leaves its location here, so a flick whose own touch has ended can
// still be finished from it.
std::optional<TouchPoint> LaneInput::locationOnLane(int n) const {
    if (!laneLocated_[static_cast<size_t>(n - 1)]) {
        return std::nullopt;
    }
    return lane(n).location;
}

// Serials start again from 1, so one kept from before a reset may equal that of a later touch.
void LaneInput::reset() {
    *this = LaneInput{};
}

// The touch's own lane entry is left as it is; moved and ended overwrite it right after.
void LaneInput::release(int n, LaneInputView& view) {
    lane(n).clear();
    laneLocated_[static_cast<size_t>(n - 1)] = false;
    showLane(view, n, 0, true);
    view.showLight(true, n);
}
