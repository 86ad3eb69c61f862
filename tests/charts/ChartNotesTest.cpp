// A chart read into the play core's notes with the chart reading alone: this target links
// nothing of the engine.
#include "charts/ChartNotes.h"

#include <gtest/gtest.h>

#include <numeric>

#include "rules/Terms.h"

namespace {

TEST(ChartNotes, AChartReadsToTheNotesAPlayJudges) {
    // Bar 1 at 120 BPM: a tap on lane 1, an up flick on lane 2 a beat in, a hold on lane 3 and a
    // hold that ends in a down flick on lane 4 (pair number 3) over half the bar, and a hold start
    // on lane 5 that finds no end.
    const ChartNotes chart = ChartNotes::read(
        "#BPM 120\n#00111:01000000\n#00112:00020000\n#00153:01000100\n#00154:03000300\n#00155:0900\n", 4,
        120.0f, 0, 0);
    ASSERT_TRUE(chart.converted);
    EXPECT_TRUE(chart.problems.empty());
    struct Expected {
        int kind, lane;
        int64_t count;
        int32_t holdEnd;
        int64_t holdEndCount;
    };
    const Expected expected[] = {
        {terms::kTap, 1, 0, PlayNote::kNoHoldEnd, 0},
        {terms::kFlickUp, 2, 2400, PlayNote::kNoHoldEnd, 0},
        {terms::kHoldStart, 3, 0, 3, 4800},
        {terms::kRelease, 3, 4800, PlayNote::kNoHoldEnd, 0},
        {terms::kHoldStart, 4, 0, 5, 4800},
        {terms::kFlickDown, 4, 4800, PlayNote::kNoHoldEnd, 0},
        {terms::kHoldStart, 5, 0, PlayNote::kNoHoldEnd, 0},  // played as a tap at its own count
    };
    ASSERT_EQ(chart.notes.size(), std::size(expected));
    for (size_t i = 0; i < chart.notes.size(); ++i) {
        SCOPED_TRACE(i);
        const PlayNote& n = chart.notes[i];
        EXPECT_EQ(n.noteNo, static_cast<int32_t>(i + 1));
        EXPECT_EQ(n.kind, expected[i].kind);
        EXPECT_EQ(n.lane, expected[i].lane);
        EXPECT_EQ(n.count, expected[i].count);
        EXPECT_EQ(n.holdEnd, expected[i].holdEnd);
        if (n.holdEnd != PlayNote::kNoHoldEnd) {
            EXPECT_EQ(n.holdEndCount, expected[i].holdEndCount);
        }
        EXPECT_EQ(n.bpm, 120.0f);
    }
    EXPECT_TRUE(chart.notes[6].isLoneHoldStart());
    // The whole score shared out, the first notes taking the points left over.
    EXPECT_EQ(chart.notes[0].scoreVol, 142858);
    EXPECT_EQ(chart.notes[6].scoreVol, 142857);
    EXPECT_EQ(std::accumulate(chart.notes.begin(), chart.notes.end(), int64_t{0},
                              [](int64_t sum, const PlayNote& n) { return sum + n.scoreVol; }),
              1000000);
    EXPECT_EQ(chart.tempo.timeFromCount(9600), 2.0);
}

TEST(ChartNotes, TheSettingsMoveTheNotesAsInAPlay) {
    // An offset of 2 steps puts every note and tempo change 200 counts later.
    const ChartNotes chart = ChartNotes::read("#BPM 100\n#00111:0001\n", 1, 100.0f, 2, 5);
    ASSERT_EQ(chart.notes.size(), 1u);
    EXPECT_EQ(chart.notes[0].count, 4800 + 200);
    ASSERT_EQ(chart.tempo.changes().size(), 1u);
    EXPECT_EQ(chart.tempo.changes()[0].count, 200);
}

TEST(ChartNotes, AChartThatCannotBeReadPlaysWithoutNotesAndSaysWhy) {
    const ChartNotes empty = ChartNotes::read("", 1, 120.0f, 0, 0);
    EXPECT_TRUE(empty.notes.empty());
    // A tempo that would stop the clock is refused with its line.
    const ChartNotes refused = ChartNotes::read("#BPM 0\n#00111:01\n", 1, 120.0f, 0, 0);
    ASSERT_FALSE(refused.problems.empty());
    EXPECT_EQ(refused.problems[0].line, 1);
    EXPECT_EQ(refused.notes.size(), 1u);
    // Then the song's own tempo runs the clock.
    EXPECT_EQ(refused.tempo.timeFromCount(9600), 2.0);
}

}  // namespace
