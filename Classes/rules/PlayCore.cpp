#include "rules/PlayCore.h"

#include <algorithm>
#include <optional>

#include "rules/ScoreRules.h"

namespace {

void eraseFromSorted(std::vector<int32_t>& list, int32_t index) {
    const auto at = std::lower_bound(list.begin(), list.end(), index);
    if (at != list.end() && *at == index) {
        list.erase(at);
    }
}

}  // namespace

PlayCore::PlayCore(std::vector<PlayNote> notes, TempoTable tempo, LaneInputView* view) : view_(view) {
    loadChart(std::move(notes), std::move(tempo));
}

void PlayCore::loadChart(std::vector<PlayNote> notes, TempoTable tempo) {
    notes_ = std::move(notes);
    tempo_ = std::move(tempo);
    states_.assign(notes_.size(), NoteState{});
    noteTimesMs_.clear();
    noteTimesMs_.reserve(notes_.size());
    waiting_.clear();
    waiting_.reserve(notes_.size());
    // A chart's notes start with the tempo in force when it was read: their windows are worked out
    // once for each such tempo, not once for each note.
    std::optional<float> windowsBpm;
    TimingWindows windows{};
    for (size_t i = 0; i < notes_.size(); ++i) {
        NoteState& state = states_[i];
        state.bpm = notes_[i].bpm;
        if (windowsBpm != state.bpm) {
            windowsBpm = state.bpm;
            windows = TimingWindows::forTempo(state.bpm);
        }
        state.windows = windows;
        noteTimesMs_.push_back(tempo_.timeFromCount(notes_[i].count) * 1000.0);
        waiting_.push_back(static_cast<int32_t>(i));
    }
    firstActs_.clear();
    firstActs_.reserve(notes_.size());
    for (size_t i = 0; i < notes_.size(); ++i) {
        firstActs_.push_back(firstActCount(static_cast<int32_t>(i)));
    }
    byCount_ = waiting_;
    std::stable_sort(byCount_.begin(), byCount_.end(), [this](int32_t a, int32_t b) {
        return firstActs_[static_cast<size_t>(a)] < firstActs_[static_cast<size_t>(b)];
    });
    nextInView_ = 0;
    inView_.clear();
    endedSinceFinish_.clear();
    tally_ = Tally{};
    timing_.clear();
    nowCount_ = 0;
    nowMs_ = 0;
    songStarted_ = false;
    tempo_.countAt(0, currentBpm_);
}

int64_t PlayCore::countOf(int64_t songMs) const {
    if (songMs == nowMs_ && songStarted_) {
        return nowCount_;
    }
    const double seconds = static_cast<double>(songMs) * 0.001;
    if (!(seconds >= 0)) {
        return 0;
    }
    double ignored = 0;
    return tempo_.countAt(seconds, ignored);
}

void PlayCore::touch(const TouchEvent& event) {
    // Nothing is judged in the lead-in: a touch then is at count 0, whatever its moment.
    const int64_t count = songStarted_ ? countOf(event.songMs) : nowCount_;
    const bool pressOrLift =
        event.phase == TouchEvent::Phase::Began || event.phase == TouchEvent::Phase::Ended;
    if (pressOrLift && songStarted_ && event.songMs > nowMs_ && LaneInput::tracks(event.touchId)) {
        touchedSinceFrame_[static_cast<size_t>(LaneInput::laneOf(event.location.x) - 1)] = true;
    }
    switch (event.phase) {
        case TouchEvent::Phase::Began:
            lanes_.began(event.touchId, event.location, count, view(), event.songMs);
            break;
        case TouchEvent::Phase::Moved:
            lanes_.moved(event.touchId, event.location, view());
            break;
        case TouchEvent::Phase::Ended:
            lanes_.ended(event.touchId, event.location, count, view(), event.songMs);
            break;
        case TouchEvent::Phase::Cancelled:
            lanes_.cancelled(event.touchId, view());
            break;
    }
}

PlayCore::FrameReport PlayCore::frame(const Frame& frame) {
    FrameReport report;
    advanceClock(frame);
    bringIntoView();
    // Only the notes in view can change in a frame (ruleNote does nothing to the rest), so a frame
    // costs the notes at hand, not what is left of the chart; they are taken in the play's note
    // order, as the play screen takes its notes.
    for (const int32_t index : inView_) {
        if (ruleNote(index, report)) {
            report.ended.push_back(noteEnd(index));
        }
    }
    finishFrame();
    return report;
}

void PlayCore::advanceClock(const Frame& frame) {
    if (!frame.songStarted) {
        return;
    }
    songStarted_ = true;
    nowMs_ = frame.songMs;
    const double seconds = static_cast<double>(frame.songMs) * 0.001;
    if (!(seconds >= 0)) {
        nowCount_ = 0;
        return;
    }
    nowCount_ = tempo_.countAt(seconds, currentBpm_);
}

bool PlayCore::ruleNote(int32_t index, FrameReport& report) {
    const PlayNote& note = notes_[static_cast<size_t>(index)];
    NoteState& state = states_[static_cast<size_t>(index)];
    if (state.ended || note.count >= nowCount_ + kLookAheadCounts) {
        return false;
    }
    timeOut(index);
    if (!songStarted_ || nowCount_ <= note.count - kJudgeLeadCounts) {
        return false;
    }
    followTempo(state);
    judgement(index, report);
    return state.judged && note.count <= nowCount_;
}

int64_t PlayCore::firstActCount(int32_t index) const {
    // Before this count ruleNote does nothing to the note: it is not judged yet (kJudgeLeadCounts),
    // it cannot time out (its good window, as yet the one it was made with, or a hold's end).
    const PlayNote& note = notes_[static_cast<size_t>(index)];
    int64_t first = std::min(note.count - kJudgeLeadCounts + 1,
                             note.count + states_[static_cast<size_t>(index)].windows.good);
    if (note.isHoldStartWithEnd()) {
        first = std::min(first, note.holdEndCount);
    }
    return first;
}

void PlayCore::bringIntoView() {
    const size_t before = inView_.size();
    while (nextInView_ < byCount_.size() &&
           firstActs_[static_cast<size_t>(byCount_[nextInView_])] <= nowCount_) {
        inView_.push_back(byCount_[nextInView_++]);
    }
    if (inView_.size() > before) {
        std::sort(inView_.begin(), inView_.end());
    }
}

void PlayCore::finishFrame() {
    // The notes that end in a frame are few, and both lists are in note order: each is found by
    // halving, not by looking at every note still waiting.
    for (const int32_t index : endedSinceFinish_) {
        eraseFromSorted(waiting_, index);
        eraseFromSorted(inView_, index);
    }
    endedSinceFinish_.clear();
    lanes_.countHeldFrames();
    lanes_.syncLights(view());
    touchedSinceFrame_.fill(false);
}

bool PlayCore::windowPassed(int32_t index) const {
    const PlayNote& note = notes_[static_cast<size_t>(index)];
    const int64_t end = note.count + states_[static_cast<size_t>(index)].windows.good;
    if (nowCount_ < end) {
        return false;
    }
    // A flick is graded by the clock, never by a touch's moment.
    if (terms::isFlick(note.kind) || !touchedSinceFrame_[static_cast<size_t>(note.lane - 1)]) {
        return true;
    }
    return lanes_.lane(note.lane).touchCount > end;
}

bool PlayCore::letGoInWindowSinceFrame(int32_t index) const {
    const PlayNote& note = notes_[static_cast<size_t>(index)];
    const LaneState& lane = lanes_.lane(note.lane);
    return note.kind == terms::kRelease && touchedSinceFrame_[static_cast<size_t>(note.lane - 1)] &&
           lane.released && lane.touchCount > note.count - kJudgeLeadCounts &&
           gradeOf(states_[static_cast<size_t>(index)].windows, note.count, lane.touchCount) != terms::kMiss;
}

void PlayCore::timeOut(int32_t index) {
    const PlayNote& note = notes_[static_cast<size_t>(index)];
    NoteState& state = states_[static_cast<size_t>(index)];
    if (note.isHoldStartWithEnd()) {
        // A start that went by without being held takes its end with it.
        if (!state.hold && windowPassed(index) && state.judgePermit) {
            state.judgePermit = false;
            states_[static_cast<size_t>(note.holdEnd)].judgePermit = false;
        }
        if (nowCount_ >= note.holdEndCount) {
            state.judged = true;
        }
    } else if (windowPassed(index)) {
        state.judged = true;
    }
}

void PlayCore::followTempo(NoteState& state) const {
    const auto bpm = static_cast<float>(currentBpm_);
    if (bpm == state.bpm) {
        return;
    }
    state.bpm = bpm;
    state.windows = TimingWindows::forTempo(bpm);
}

int PlayCore::gradeOf(const TimingWindows& windows, int64_t target, int64_t count) {
    return windows.gradeAt(count, target);
}

void PlayCore::judgement(int32_t index, FrameReport& report) {
    const PlayNote& note = notes_[static_cast<size_t>(index)];
    switch (note.kind) {
        case terms::kTap:
            tapJudge(index);
            break;
        case terms::kFlickUp:
        case terms::kFlickDown:
        case terms::kFlickLeft:
        case terms::kFlickRight:
            flickJudge(index, terms::flickDirectionOf(note.kind));
            break;
        case terms::kHoldStart:
            if (note.isLoneHoldStart()) {
                tapJudge(index);
            } else {
                holdJudge(index, report);
            }
            break;
        case terms::kRelease:
            openJudge(index);
            break;
        default:
            break;
    }
}

void PlayCore::tapJudge(int32_t index) {
    const PlayNote& note = notes_[static_cast<size_t>(index)];
    NoteState& state = states_[static_cast<size_t>(index)];
    LaneState& lane = lanes_.lane(note.lane);
    if (lane.used || state.judged || lane.released || lane.heldFrames > 1) {
        return;
    }
    // Judged by the moment of touching, not by now.
    if (const int g = gradeOf(state.windows, note.count, lane.touchCount); g != terms::kMiss) {
        state.judgeNo = std::max(state.judgeNo, g);
        state.deviationMs = static_cast<double>(lane.touchMs) - noteTimeMs(index);
    }
    if (state.judgeNo >= terms::kGood) {
        lane.used = true;
        state.judged = true;
    }
}

void PlayCore::flickJudge(int32_t index, int direction) {
    const PlayNote& note = notes_[static_cast<size_t>(index)];
    NoteState& state = states_[static_cast<size_t>(index)];
    if (state.judged || !state.judgePermit) {
        return;
    }
    const LaneState& lane = lanes_.lane(note.lane);
    if (state.touchId == 0) {
        if (lane.released) {
            return;
        }
        const int g = gradeOf(state.windows, note.count, nowCount_);
        if (g == terms::kMiss) {
            return;
        }
        state.hold = true;
        state.flickJudge = g;
        state.deviationMs = static_cast<double>(nowMs_) - noteTimeMs(index);
        state.touchStart = lane.location;
        state.touchId = lane.touchId + 1;
        state.touchSerial = lanes_.touchSerial(lane.touchId);
        return;
    }
    // A grade below perfect follows the current count while it stays within the good window.
    if (state.flickJudge <= terms::kGreat) {
        if (const int g = gradeOf(state.windows, note.count, nowCount_); g != terms::kMiss) {
            state.flickJudge = g;
            state.deviationMs = static_cast<double>(nowMs_) - noteTimeMs(index);
        }
    }
    // Judged by the very touch that engaged the flick while it is down, wherever it has gone
    // (the lane it left no longer knows where it is); once it has ended, by the lane's location,
    // where another finger may finish the flick. A later touch that took the same id is not it,
    // and a lane cleared since has no location to flick to.
    std::optional<TouchPoint> located = lanes_.locationOfTouch(state.touchId - 1, state.touchSerial);
    if (!located) {
        located = lanes_.locationOnLane(note.lane);
    }
    if (!located) {
        return;
    }
    const TouchPoint start = state.touchStart;
    const TouchPoint now = *located;
    const bool fired = (direction == terms::kDirectionUp && start.y + kFlickTravel < now.y) ||
                       (direction == terms::kDirectionDown && now.y + kFlickTravel < start.y) ||
                       (direction == terms::kDirectionLeft && now.x + kFlickTravel < start.x) ||
                       (direction == terms::kDirectionRight && start.x + kFlickTravel < now.x);
    if (fired) {
        state.judgeNo = std::max(state.judgeNo, state.flickJudge);
        state.judged = true;
    }
}

void PlayCore::holdJudge(int32_t index, FrameReport& report) {
    const PlayNote& note = notes_[static_cast<size_t>(index)];
    NoteState& state = states_[static_cast<size_t>(index)];
    if (state.judged) {
        return;
    }
    const LaneState& lane = lanes_.lane(note.lane);
    if (state.touchId == 0) {
        if (lane.released) {
            return;
        }
        const int g = gradeOf(state.windows, note.count, lane.touchCount);
        if (g == terms::kMiss) {
            return;
        }
        state.hold = true;
        state.holdJudgeNo = std::max(state.holdJudgeNo, g);
        state.deviationMs = static_cast<double>(lane.touchMs) - noteTimeMs(index);
        state.touchId = note.lane;
        return;
    }
    // Kept to its end: worth the grade of its press.
    if (nowCount_ >= note.holdEndCount - state.windows.good && !lane.released && state.judgePermit) {
        state.judgeNo = std::max(state.judgeNo, state.holdJudgeNo);
    }
    // Let go after the press window has passed: the hold is broken, unless its release has been
    // armed already, which is then graded by the moment of letting go.
    NoteState* end =
        note.holdEnd == PlayNote::kNoHoldEnd ? nullptr : &states_[static_cast<size_t>(note.holdEnd)];
    const bool releaseArmed = end != nullptr && (end->open || letGoInWindowSinceFrame(note.holdEnd));
    if (nowCount_ >= note.count + state.windows.good && lane.released && !releaseArmed) {
        state.holdJudgeNo = terms::kMiss;
        state.judgePermit = false;
        if (end != nullptr) {
            end->judgePermit = false;
        }
        report.brokenHolds.push_back(index);
    }
}

void PlayCore::openJudge(int32_t index) {
    const PlayNote& note = notes_[static_cast<size_t>(index)];
    NoteState& state = states_[static_cast<size_t>(index)];
    if (state.judged || !state.judgePermit) {
        return;
    }
    const LaneState& lane = lanes_.lane(note.lane);
    if (!state.open) {
        // Let go between two frames inside the window: the lane was held in it up to that moment.
        const bool letGo = letGoInWindowSinceFrame(index);
        if (lane.released && !letGo) {
            return;
        }
        const bool inWindow =
            note.count - state.windows.good <= nowCount_ && nowCount_ <= note.count + state.windows.good;
        if (letGo || inWindow) {
            state.touchId = note.lane;
            state.open = true;
        }
        if (!letGo) {
            return;
        }
    }
    if (lane.released) {
        state.judged = true;
        // Graded by the moment the finger left the lane.
        if (const int g = gradeOf(state.windows, note.count, lane.touchCount); g != terms::kMiss) {
            state.judgeNo = std::max(state.judgeNo, g);
            state.deviationMs = static_cast<double>(lane.touchMs) - noteTimeMs(index);
        }
    }
}

PlayCore::NoteEnd PlayCore::noteEnd(int32_t index) {
    const PlayNote& note = notes_[static_cast<size_t>(index)];
    NoteState& state = states_[static_cast<size_t>(index)];
    NoteEnd end{index, note.noteNo, state.judgeNo, 0, std::nullopt};
    if (state.ended) {
        return end;
    }
    state.ended = true;
    endedSinceFinish_.push_back(index);
    end.points = ScoreRules::pointsFor(state.judgeNo, note.scoreVol);
    if (state.judgeNo != terms::kMiss) {
        end.deviationMs = state.deviationMs;
    }
    tally_.add(state.judgeNo, end.points);
    timing_.add(state.judgeNo, end.deviationMs);
    return end;
}
