/*
 * Gathers touches in a pending frame and moves it into the replay once that frame has run; passing
 * a limit ends the recording for good.
 */
#include "replay/ReplayRecorder.h"

#include "replay/ReplayFormat.h"

void ReplayRecorder::touch(const ReplayTouch& event) {
    if (!complete()) {
        return;
    }
    if (pending_.touches.size() >= replayformat::kMaxTouchesPerFrame ||
        touches_ >= replayformat::kMaxTouches) {
        stop("the play had more touch events than a replay holds");
        return;
    }
    ++touches_;
    pending_.touches.push_back(event);
}

void ReplayRecorder::frame(int64_t positionMs, bool songStarted) {
    if (!complete()) {
        return;
    }
    if (replay_.frames.size() >= replayformat::kMaxFrames) {
        stop("the play ran longer than a replay holds");
        return;
    }
    pending_.positionMs = positionMs;
    pending_.songStarted = songStarted;
    replay_.frames.push_back(std::move(pending_));
    // A moved-from frame has no promised contents, so it is reset before the next touch.
    pending_ = ReplayFrame{};
}

void ReplayRecorder::stop(std::string why) {
    // complete() tests this text, so the reason must not be empty.
    why_ = std::move(why);
    replay_.frames.clear();
    replay_.frames.shrink_to_fit();
    pending_ = ReplayFrame{};
}
