#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "rules/LaneInput.h"
#include "rules/PlayNote.h"
#include "rules/Tally.h"
#include "rules/TempoTable.h"
#include "rules/Terms.h"
#include "rules/TimingRecord.h"
#include "rules/TimingWindows.h"
#include "rules/TouchPoint.h"

// The play's rules on plain data: the note judging and the tally of one play of one chart. It
// knows no engine, no sound and no screen, so the play screen, a replay's re-simulation and the
// game server all judge a sequence of touches the same way, bit for bit.
//
// The contract:
//  - Made from the chart's notes in the play's note order (PlayNote) and the tempo table; the
//    song's position in whole milliseconds is turned into chart counts through that table.
//  - A play is a sequence of calls: touch() for each touch event as it is delivered, and frame()
//    once for every frame of the play screen, lead-in frames included (songStarted false), in the
//    order they happened. Touches between two frames belong before the second.
//  - Each TouchEvent carries the song position at which it happened: in a headless or
//    fixed-step play the position the play last read (the frame before's); in a window, where
//    touches are timed, its own moment, from the frame before's position to this frame's. During
//    the lead-in every touch is at count 0.
//    A touch timed between the frame before and this frame is judged before this frame's clock
//    times out the notes it could have hit: a tap, hold start or release whose window the clock
//    has just left is still taken by a touch on its lane at a moment inside the window, and a
//    release let go inside its window before any frame saw it held there is armed all the same.
//  - frame() returns what ended in it: each note's end (its index, grade and signed deviation
//    from its time in ms), in the order notes end, and the holds broken. tally() is the running
//    count of the play; noteState() what each note's judging has reached, for display.
//  - Nothing is judged before the song starts. The same calls give the same results, every run.
class PlayCore {
  public:
    struct TouchEvent {
        enum class Phase { Began, Moved, Ended, Cancelled };
        Phase phase = Phase::Began;
        int touchId = 0;
        TouchPoint location{};
        int64_t songMs = 0;  // the song position at which it happened
    };

    struct Frame {
        int64_t songMs = 0;        // the song position the play read in this frame
        bool songStarted = false;  // false in the lead-in: the clock is held at count 0
    };

    // One note's end: which note, its grade (terms::kMiss to kPerfect), what it scored, and how far
    // from the note's time in ms the moment that set its grade was (later is positive); a miss
    // has no deviation.
    struct NoteEnd {
        int32_t index = 0;
        int32_t noteNo = 0;
        int grade = 0;
        int64_t points = 0;
        std::optional<double> deviationMs;
    };

    struct FrameReport {
        std::vector<NoteEnd> ended;
        std::vector<int32_t> brokenHolds;  // hold starts whose hold broke in this frame
    };

    // What the judging of one note has reached, as a note's display shows it.
    struct NoteState {
        TimingWindows windows{};   // the current half-widths, following the tempo in force
        float bpm = 0;             // the tempo they were made for
        bool judged = false;       // decided: ends once its count has come
        int judgeNo = 0;           // the grade reached so far
        int flickJudge = 0;        // a flick's grade at engagement, following the count
        int touchId = 0;           // the touch that engaged it, plus one; 0 while unengaged
        uint64_t touchSerial = 0;  // that touch's serial (ids are reused)
        TouchPoint touchStart{};   // where an engaged flick's touch was
        bool hold = false;         // held: a flick or a hold start engaged
        int holdJudgeNo = 0;       // a hold start's grade of its press
        bool open = false;         // a release armed
        bool judgePermit = true;   // still judged: false once its hold has broken or gone by
        bool ended = false;        // its end has been told
        std::optional<double> deviationMs;
    };

    // Notes farther ahead than this are not looked at; judging starts kJudgeLeadCounts before a note.
    static constexpr int64_t kLookAheadCounts = 10 * int64_t{terms::kCountsPerBeat};
    static constexpr int64_t kJudgeLeadCounts = 1000;
    // A flick fires once its touch has travelled more than this in the arrow's way.
    static constexpr float kFlickTravel = 5.0f;

    // `view` is told of the lane lights and labels; it must outlive the core (none: nothing is
    // shown).
    explicit PlayCore(LaneInputView* view = nullptr) : view_(view) {}
    PlayCore(std::vector<PlayNote> notes, TempoTable tempo, LaneInputView* view = nullptr);

    // The chart of the play, once its notes are known: the lanes keep what touched them before
    // (the play screen's lanes see touches from the moment it is shown), the tally starts at 0 and
    // the tempo in force is the one at time 0.
    void loadChart(std::vector<PlayNote> notes, TempoTable tempo);

    void touch(const TouchEvent& event);
    FrameReport frame(const Frame& frame);

    // The play screen's steps of a frame, each on its own: the clock to a song position (none in
    // the lead-in), the rules of one note, and the lanes' held frames with the lights.
    void advanceClock(const Frame& frame);
    // One note's rules in this frame, in the play's note order; true once it is due to end, which
    // noteEnd then scores.
    bool ruleNote(int32_t index, FrameReport& report);
    void finishFrame();

    // The judging of one note, by kind; each does nothing for a note it does not apply to.
    void judgement(int32_t index, FrameReport& report);
    void tapJudge(int32_t index);
    void flickJudge(int32_t index, int direction);
    void holdJudge(int32_t index, FrameReport& report);
    void openJudge(int32_t index);
    // Scores a note once; the end it reports.
    NoteEnd noteEnd(int32_t index);

    // The grade of a count against windows around a note's count, bounds included.
    static int gradeOf(const TimingWindows& windows, int64_t target, int64_t count);

    const std::vector<PlayNote>& notes() const { return notes_; }
    const NoteState& noteState(int32_t index) const { return states_[static_cast<size_t>(index)]; }
    // The notes not yet ended, in the play's note order.
    const std::vector<int32_t>& waiting() const { return waiting_; }
    const Tally& tally() const { return tally_; }
    // The hit notes' grades and deviations, in the order they ended.
    const TimingRecord& timing() const { return timing_; }
    const LaneInput& laneInput() const { return lanes_; }
    const TempoTable& tempo() const { return tempo_; }
    int64_t nowCount() const { return nowCount_; }
    double currentBpm() const { return currentBpm_; }
    bool songStarted() const { return songStarted_; }
    // A note's time: the song position in ms at which the clock reaches its count.
    double noteTimeMs(int32_t index) const { return noteTimesMs_[static_cast<size_t>(index)]; }

  private:
    struct NullView : LaneInputView {
        void showLight(bool, int) override {}
        void showLaneLabel(int, const std::string&) override {}
        void showTouchLabel(int, const std::string&) override {}
        bool showsLabels() const override { return false; }
    };

    int64_t countOf(int64_t songMs) const;
    // The count from which ruleNote may change a note, and the notes in view once the clock has
    // reached theirs.
    int64_t firstActCount(int32_t index) const;
    void bringIntoView();
    void timeOut(int32_t index);
    // Whether the note's good window has gone by: the clock has reached its end, and, for a note
    // graded by the moment a touch began or ended on its lane, no touch came there since the
    // frame before at a moment inside it.
    bool windowPassed(int32_t index) const;
    // Whether a release note's lane was let go since the frame before at a moment inside its good
    // window, once its judging had begun: it was held in the window up to then, as armed.
    bool letGoInWindowSinceFrame(int32_t index) const;
    void followTempo(NoteState& state) const;
    LaneInputView& view() { return view_ != nullptr ? *view_ : nullView_; }

    std::vector<PlayNote> notes_;
    std::vector<NoteState> states_;
    std::vector<double> noteTimesMs_;
    std::vector<int32_t> waiting_;
    // Each note's first count to act, the notes by it (ties in note order), how many of them have
    // come into view, and those in view that have not ended, in note order.
    std::vector<int64_t> firstActs_;
    std::vector<int32_t> byCount_;
    size_t nextInView_ = 0;
    std::vector<int32_t> inView_;
    std::vector<int32_t> endedSinceFinish_;  // the notes that ended since the last frame's finish
    TempoTable tempo_;
    LaneInput lanes_;
    Tally tally_;
    TimingRecord timing_;
    LaneInputView* view_ = nullptr;
    NullView nullView_;
    // The lanes on which a touch began or ended at a moment after the frame before's position.
    std::array<bool, LaneInput::kLanes> touchedSinceFrame_{};
    int64_t nowCount_ = 0;
    int64_t nowMs_ = 0;
    double currentBpm_ = 0;
    bool songStarted_ = false;
};
