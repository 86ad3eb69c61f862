// The play core judged on its own: notes as plain values, touches with their own moments, frames
// at 60 Hz as the play screen runs them. At 100 BPM a millisecond is 4 counts and the windows are
// ±250 ms perfect, ±275 ms great and ±300 ms good.
#include "rules/PlayCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "rules/Lanes.h"
#include "rules/Terms.h"

namespace {

using Phase = PlayCore::TouchEvent::Phase;

constexpr double kTempo = 100.0;

PlayNote noteAt(int lane, int64_t count, int kind = terms::kTap) {
    PlayNote n;
    n.kind = kind;
    n.lane = lane;
    n.count = count;
    n.bpm = static_cast<float>(kTempo);
    n.scoreVol = 1000;
    return n;
}

// The chart's notes numbered, and each hold start paired with the next note of its lane.
std::vector<PlayNote> chart(std::vector<PlayNote> notes) {
    for (size_t i = 0; i < notes.size(); ++i) {
        notes[i].noteNo = static_cast<int32_t>(i + 1);
        if (notes[i].kind != terms::kHoldStart || notes[i].holdData) {
            continue;
        }
        for (size_t j = i + 1; j < notes.size(); ++j) {
            if (notes[j].lane == notes[i].lane && notes[j].holdData) {
                notes[i].holdEnd = static_cast<int32_t>(j);
                notes[i].holdEndCount = notes[j].count;
                break;
            }
        }
    }
    return notes;
}

PlayNote holdEnd(int lane, int64_t count, int kind = terms::kRelease) {
    PlayNote n = noteAt(lane, count, kind);
    n.holdData = true;
    return n;
}

struct Step {
    int64_t ms;
    Phase phase;
    int touchId;
    TouchPoint at;
};

TouchPoint onLane(int lane, float dx = 0, float dy = 0) {
    return {lanes::centreX(lane) + dx, lanes::kJudgementLineY + dy};
}

// A play: each touch is delivered, with its own moment, before the first frame at or after it;
// frames run at floor(j × 1000 / 60) ms from the song's start to `endMs`, after `leadInFrames`
// frames of lead-in.
struct Play {
    PlayCore core;
    std::vector<PlayCore::NoteEnd> ended;
    std::vector<int32_t> broken;

    explicit Play(std::vector<PlayNote> notes) : core(chart(std::move(notes)), TempoTable({}, kTempo)) {}

    void run(std::vector<Step> steps, int64_t endMs, int leadInFrames = 0) {
        std::stable_sort(steps.begin(), steps.end(),
                         [](const Step& a, const Step& b) { return a.ms < b.ms; });
        size_t next = 0;
        for (int i = 0; i < leadInFrames; ++i) {
            take(core.frame({.songMs = 0, .songStarted = false}));
        }
        for (int64_t j = 0;; ++j) {
            const int64_t ms = j * 1000 / 60;
            if (ms > endMs) {
                break;
            }
            for (; next < steps.size() && steps[next].ms <= ms; ++next) {
                const Step& s = steps[next];
                core.touch({.phase = s.phase, .touchId = s.touchId, .location = s.at, .songMs = s.ms});
            }
            take(core.frame({.songMs = ms, .songStarted = true}));
        }
    }

    void take(const PlayCore::FrameReport& report) {
        ended.insert(ended.end(), report.ended.begin(), report.ended.end());
        broken.insert(broken.end(), report.brokenHolds.begin(), report.brokenHolds.end());
    }

    int gradeOf(int32_t index) const {
        for (const PlayCore::NoteEnd& e : ended) {
            if (e.index == index) {
                return e.grade;
            }
        }
        return -1;  // never ended
    }
};

std::vector<Step> tapAt(int64_t ms, int lane = 3, int touchId = 1) {
    return {{ms, Phase::Began, touchId, onLane(lane)}, {ms + 17, Phase::Ended, touchId, onLane(lane)}};
}

TEST(PlayCore, ATapIsGradedByTheMomentOfItsTouchUpToEachWindowsEdge) {
    // The note is at 2400 ms (count 9600). Judging begins 1000 counts (250 ms at this tempo)
    // before a note and a touch taps only in its first two frames, so an early touch beyond the
    // perfect window is judged only when a frame falls in time; a late one up to the good
    // window's end, even where the frame after it (2700 ms for a touch at 2690) has reached that end.
    struct Case {
        int64_t ms;
        int64_t count;
        int grade;
    };
    const Case cases[] = {
        {2150, 8600, terms::kPerfect}, {2149, 8596, terms::kGreat},    {2124, 8496, terms::kMiss},
        {2400, 9600, terms::kPerfect}, {2650, 10600, terms::kPerfect}, {2651, 10604, terms::kGreat},
        {2675, 10700, terms::kGreat},  {2676, 10704, terms::kGood},    {2683, 10732, terms::kGood},
        {2690, 10760, terms::kGood},   {2700, 10800, terms::kGood},    {2701, 10804, terms::kMiss},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        Play play({noteAt(3, 9600)});
        play.run({{c.ms, Phase::Began, 1, onLane(3)}}, 2800);
        EXPECT_EQ(play.core.laneInput().lane(3).touchCount, c.count);
        ASSERT_EQ(play.ended.size(), 1u);
        EXPECT_EQ(play.ended[0].grade, c.grade);
        if (c.grade == terms::kMiss) {
            EXPECT_FALSE(play.ended[0].deviationMs.has_value());
        } else {
            ASSERT_TRUE(play.ended[0].deviationMs.has_value());
            EXPECT_DOUBLE_EQ(*play.ended[0].deviationMs, static_cast<double>(c.ms - 2400));
        }
    }
}

TEST(PlayCore, OneTouchTapsOneNoteAndAHeldTouchTapsNothing) {
    // Two notes of one lane 50 ms apart: one touch takes the first; the second needs a touch of its own.
    Play once({noteAt(2, 9600), noteAt(2, 9800)});
    once.run({{2400, Phase::Began, 1, onLane(2)}}, 2800);
    EXPECT_EQ(once.gradeOf(0), terms::kPerfect);
    EXPECT_EQ(once.gradeOf(1), terms::kMiss);

    Play twice({noteAt(2, 9600), noteAt(2, 9800)});
    std::vector<Step> steps = tapAt(2400, 2, 1);
    for (const Step& s : tapAt(2450, 2, 2)) {
        steps.push_back(s);
    }
    twice.run(steps, 2800);
    EXPECT_EQ(twice.gradeOf(0), terms::kPerfect);
    EXPECT_EQ(twice.gradeOf(1), terms::kPerfect);
}

TEST(PlayCore, AFlickFiresByItsOwnTouchOrByTheLanesLocation) {
    struct Case {
        const char* what;
        int kind;
        std::vector<Step> steps;
        int grade;
    };
    const Case cases[] = {
        {"up by 20",
         terms::kFlickUp,
         {{2400, Phase::Began, 1, onLane(3)}, {2417, Phase::Moved, 1, onLane(3, 0, 20)}},
         terms::kPerfect},
        {"up by only 5",
         terms::kFlickUp,
         {{2400, Phase::Began, 1, onLane(3)}, {2417, Phase::Moved, 1, onLane(3, 0, 5)}},
         terms::kMiss},
        {"the wrong way",
         terms::kFlickLeft,
         {{2400, Phase::Began, 1, onLane(3)}, {2417, Phase::Moved, 1, onLane(3, 20, 0)}},
         terms::kMiss},
        {"right, off its lane",
         terms::kFlickRight,
         {{2400, Phase::Began, 1, onLane(3)}, {2417, Phase::Moved, 1, onLane(4)}},
         terms::kPerfect},
        {"down, engaged late: a grade below perfect follows the count",
         terms::kFlickDown,
         {{2655, Phase::Began, 1, onLane(3)}, {2680, Phase::Moved, 1, onLane(3, 0, -20)}},
         terms::kGood},
        {"down, engaged perfect: the grade stays",
         terms::kFlickDown,
         {{2400, Phase::Began, 1, onLane(3)}, {2680, Phase::Moved, 1, onLane(3, 0, -20)}},
         terms::kPerfect},
        {"finished by another finger on the lane",
         terms::kFlickUp,
         {{2400, Phase::Began, 1, onLane(3)},
          {2410, Phase::Ended, 1, onLane(3)},
          {2420, Phase::Began, 2, onLane(3)},
          {2440, Phase::Moved, 2, onLane(3, 0, 20)}},
         terms::kPerfect},
        {"its lane cleared since: no location to flick to",
         terms::kFlickUp,
         {{2400, Phase::Began, 1, onLane(3)},
          {2417, Phase::Cancelled, 1, onLane(3)},
          {2430, Phase::Moved, 2, onLane(4, 0, 20)}},
         terms::kMiss},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Play play({noteAt(3, 9600, c.kind)});
        play.run(c.steps, 2800);
        EXPECT_EQ(play.gradeOf(0), c.grade);
    }
}

TEST(PlayCore, AHoldIsGradedByItsPressAndItsReleaseByTheMomentOfLettingGo) {
    // A hold from 2400 ms to 4800 ms (counts 9600 to 19200) on lane 1.
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int start, end;
        bool broken;
    };
    const Case cases[] = {
        {"pressed and let go on time",
         {{2400, Phase::Began, 1, onLane(1)}, {4800, Phase::Ended, 1, onLane(1)}},
         terms::kPerfect,
         terms::kPerfect,
         false},
        {"let go late in the release's great window",
         {{2400, Phase::Began, 1, onLane(1)}, {5060, Phase::Ended, 1, onLane(1)}},
         terms::kPerfect,
         terms::kGreat,
         false},
        {"let go half-way: broken",
         {{2400, Phase::Began, 1, onLane(1)}, {3600, Phase::Ended, 1, onLane(1)}},
         terms::kMiss,
         terms::kMiss,
         true},
        {"let go early once armed: the release graded",
         {{2400, Phase::Began, 1, onLane(1)}, {4580, Phase::Ended, 1, onLane(1)}},
         terms::kPerfect,
         terms::kPerfect,
         false},
        // The release is judged from 250 ms before it on: a finger lifted before then breaks the
        // hold, though the start, held into its end's good window, keeps the grade of its press.
        {"let go before the release is armed",
         {{2400, Phase::Began, 1, onLane(1)}, {4540, Phase::Ended, 1, onLane(1)}},
         terms::kPerfect,
         terms::kMiss,
         true},
        {"never pressed", {}, terms::kMiss, terms::kMiss, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Play play({noteAt(1, 9600, terms::kHoldStart), holdEnd(1, 19200)});
        play.run(c.steps, 5400);
        EXPECT_EQ(play.gradeOf(0), c.start);
        EXPECT_EQ(play.gradeOf(1), c.end);
        EXPECT_EQ(!play.broken.empty(), c.broken);
    }
}

TEST(PlayCore, ATouchBetweenFramesInsideAWindowIsJudgedThoughTheFrameAfterHasLeftIt) {
    // A hold from 2400 ms to 4800 ms on lane 1; frames at 2683 and 2700 ms, 4550 and 4566 ms,
    // 5083 and 5100 ms, the good windows of the press and the release ending at 2700 and 5100 ms.
    // A touch between two frames is judged at its own moment before the frame after times the
    // note out or breaks the hold.
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int start, end;
    };
    const Case cases[] = {
        {"pressed at the press window's last moment",
         {{2699, Phase::Began, 1, onLane(1)}, {4800, Phase::Ended, 1, onLane(1)}},
         terms::kGood,
         terms::kPerfect},
        {"pressed just after it",
         {{2701, Phase::Began, 1, onLane(1)}, {4800, Phase::Ended, 1, onLane(1)}},
         terms::kMiss,
         terms::kMiss},
        {"let go at the release window's last moment",
         {{2400, Phase::Began, 1, onLane(1)}, {5099, Phase::Ended, 1, onLane(1)}},
         terms::kPerfect,
         terms::kGood},
        {"let go just after it",
         {{2400, Phase::Began, 1, onLane(1)}, {5101, Phase::Ended, 1, onLane(1)}},
         terms::kPerfect,
         terms::kMiss},
        // The release is judged from 4550 ms on; the frame then is its first and sees nothing yet.
        {"let go before a frame saw the release held",
         {{2400, Phase::Began, 1, onLane(1)}, {4560, Phase::Ended, 1, onLane(1)}},
         terms::kPerfect,
         terms::kPerfect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Play play({noteAt(1, 9600, terms::kHoldStart), holdEnd(1, 19200)});
        play.run(c.steps, 5400);
        EXPECT_EQ(play.gradeOf(0), c.start);
        EXPECT_EQ(play.gradeOf(1), c.end);
    }
}

TEST(PlayCore, AHoldStartWithoutAnEndIsPlayedAsATap) {
    Play play({noteAt(4, 9600, terms::kHoldStart)});
    play.run(tapAt(2460, 4), 2800);
    EXPECT_EQ(play.gradeOf(0), terms::kPerfect);
}

TEST(PlayCore, NothingIsJudgedBeforeTheSongAndALeadInTouchIsAtCountZero) {
    // A note at 100 ms, pressed during the lead-in and held: the touch is at count 0, and by the
    // time judging begins the lane has been held too long to tap.
    Play play({noteAt(2, 400)});
    play.core.touch({.phase = Phase::Began, .touchId = 1, .location = onLane(2), .songMs = 1500});
    for (int i = 0; i < 30; ++i) {
        EXPECT_TRUE(play.core.frame({.songMs = 0, .songStarted = false}).ended.empty());
    }
    EXPECT_EQ(play.core.laneInput().lane(2).touchCount, 0);
    EXPECT_EQ(play.core.nowCount(), 0);
    play.run({}, 600);
    EXPECT_EQ(play.gradeOf(0), terms::kMiss);
}

TEST(PlayCore, LaneKeysTouchWithIdsOfTheirOwn) {
    // Each lane key's id is kept by the lane input; the first id past them is not.
    for (int lane = 1; lane <= lanes::kCount; ++lane) {
        SCOPED_TRACE(lane);
        Play play({noteAt(lane, 9600)});
        play.run(tapAt(2400, lane, lanes::kFirstKeyTouchId + lane - 1), 2800);
        EXPECT_EQ(play.gradeOf(0), terms::kPerfect);
    }
    Play beyond({noteAt(5, 9600)});
    beyond.run(tapAt(2400, 5, lanes::kTouchIds), 2800);
    EXPECT_EQ(beyond.gradeOf(0), terms::kMiss);
}

TEST(PlayCore, TheTallyCountsGradesChainScoreAndGauge) {
    // Four notes: perfect, great, miss, good.
    Play play({noteAt(1, 9600), noteAt(2, 14400), noteAt(3, 19200), noteAt(4, 24000)});
    std::vector<Step> steps = tapAt(2400, 1);
    for (const Step& s : tapAt(3600 + 260, 2, 2)) {
        steps.push_back(s);
    }
    for (const Step& s : tapAt(6000 + 280, 4, 3)) {
        steps.push_back(s);
    }
    play.run(steps, 6400);
    ASSERT_EQ(play.ended.size(), 4u);
    std::vector<int> grades;
    for (const PlayCore::NoteEnd& e : play.ended) {
        grades.push_back(e.grade);
    }
    EXPECT_EQ(grades, (std::vector<int>{terms::kPerfect, terms::kGreat, terms::kMiss, terms::kGood}));
    const Tally& t = play.core.tally();
    EXPECT_EQ(t.perfect, 1);
    EXPECT_EQ(t.great, 1);
    EXPECT_EQ(t.good, 1);
    EXPECT_EQ(t.miss, 1);
    EXPECT_EQ(t.chain, 1);
    EXPECT_EQ(t.maxChain, 2);
    EXPECT_EQ(t.score, 1000u + 666u + 333u);
    EXPECT_FLOAT_EQ(t.groove, 0.1999f);
    EXPECT_EQ(t.judgeTotal(), 3 + 2 + 1);
    EXPECT_EQ(t.clearState(4), terms::kClearPlayed);
    EXPECT_NEAR(play.ended[1].deviationMs.value_or(0), 260.0, 1e-6);
}

TEST(PlayCore, TheSamePlayGivesTheSameResult) {
    const auto once = [] {
        Play play({noteAt(1, 9600), noteAt(2, 9700, terms::kFlickUp), noteAt(3, 12000, terms::kHoldStart),
                   holdEnd(3, 16800, terms::kFlickLeft)});
        play.run({{2380, Phase::Began, 1, onLane(1)},
                  {2420, Phase::Began, 2, onLane(2)},
                  {2440, Phase::Moved, 2, onLane(2, 3, 30)},
                  {2990, Phase::Began, 3, onLane(3)},
                  {4200, Phase::Moved, 3, onLane(3, -20, 0)}},
                 4800);
        return play.core.tally();
    };
    EXPECT_EQ(once(), once());
}

}  // namespace
