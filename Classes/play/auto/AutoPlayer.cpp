/*
 * Turns a list of timed notes into touch events, one batch per call of frame(). Each call first
 * advances the fingers already down, then puts a new finger down for each note whose time has
 * come. A finger carries the queue of steps that plan() wrote for it and is dropped once that
 * queue is empty. Some steps are counted in calls, so frame() has to run exactly once per frame.
 */
#include "play/auto/AutoPlayer.h"

#include <algorithm>

#include "rules/LaneInput.h"
#include "rules/Lanes.h"
#include "shared/GameTerms.h"

AutoPlayer::AutoPlayer(std::vector<AutoNote> notes) : notes_(std::move(notes)) {
    // frame() stops at the first note that is not yet due, so a late note ahead of an early one
    // would hold it back.
    std::stable_sort(notes_.begin(), notes_.end(),
                     [](const AutoNote& a, const AutoNote& b) { return a.timeMs < b.timeMs; });
}

engine::Vec2 AutoPlayer::flickMove(int kind) {
    switch (kind) {
        case terms::kFlickUp:
            return {0, kFlickTravel};
        case terms::kFlickDown:
            return {0, -kFlickTravel};
        case terms::kFlickLeft:
            return {-kFlickTravel, 0};
        case terms::kFlickRight:
            return {kFlickTravel, 0};
        default:
            return {};
    }
}

engine::Vec2 AutoPlayer::lanePoint(int line) {
    return {lanes::centreX(line), kJudgementLineY};
}

AutoPlayer::Finger AutoPlayer::plan(const AutoNote& note, int id) const {
    const engine::Vec2 down = lanePoint(note.line);
    Finger f{id, {}, 0};
    switch (note.play) {
        case AutoNote::Play::Tap:
            f.steps = {{engine::TouchPhase::Ended, down, 0, 1}};
            break;
        case AutoNote::Play::Flick: {
            const engine::Vec2 away = down + flickMove(note.kind);
            f.steps = {{engine::TouchPhase::Moved, away, 0, 1}, {engine::TouchPhase::Ended, away, 0, 1}};
            break;
        }
        case AutoNote::Play::Hold:
            if (terms::isFlick(note.endKind)) {
                const engine::Vec2 away = down + flickMove(note.endKind);
                f.steps = {{engine::TouchPhase::Moved, away, note.endTimeMs, 0},
                           {engine::TouchPhase::Ended, away, 0, 1}};
            } else {
                f.steps = {{engine::TouchPhase::Ended, down, note.endTimeMs, 0}};
            }
            break;
    }
    return f;
}

int AutoPlayer::freeId() const {
    for (int id = 0; id < LaneInput::kTouchIds; ++id) {
        const bool taken =
            std::any_of(fingers_.begin(), fingers_.end(), [id](const Finger& f) { return f.id == id; });
        if (!taken) {
            return id;
        }
    }
    return -1;
}

std::vector<TouchEvent> AutoPlayer::frame(int64_t lastReadMs) {
    const auto position = static_cast<double>(lastReadMs);
    std::vector<TouchEvent> out;
    // Fingers already down move or lift first, so that a lane is free for the next note on it.
    for (Finger& f : fingers_) {
        const Step& s = f.steps.front();
        // At most one step is taken per call, so a late frame still sends a flick's move and lift
        // in separate frames.
        const bool due = s.framesAfter > 0 ? ++f.framesWaited >= s.framesAfter : position >= s.atMs;
        if (due) {
            out.push_back({position, s.phase, f.id, s.location});
            f.steps.pop_front();
            f.framesWaited = 0;
        }
    }
    // Frees the ids for the notes below, and keeps front() valid in the next call's loop.
    std::erase_if(fingers_, [](const Finger& f) { return f.steps.empty(); });

    while (next_ < notes_.size() && notes_[next_].timeMs <= position) {
        const AutoNote& note = notes_[next_++];
        const int id = freeId();
        // next_ has already moved on, so a note without a free id is dropped, not retried.
        if (id < 0) {
            continue;  // twenty fingers are down already
        }
        Finger f = plan(note, id);
        out.push_back({position, engine::TouchPhase::Began, id, lanePoint(note.line)});
        // Added after the loop above, so a tap's lift comes in the next call at the earliest.
        fingers_.push_back(std::move(f));
    }
    return out;
}
