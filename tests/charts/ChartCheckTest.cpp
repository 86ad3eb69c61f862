/*
 * Runs chart texts through the converter and the planner, then compares the problems found with
 * the expected ones by chart line, severity and opening words. The cases cover clashing notes, a
 * chart without notes, missing tempos, and a chart that must give no report at all.
 */
#include "charts/ChartCheck.h"

#include <gtest/gtest.h>

#include "ChartTestSupport.h"

namespace {

struct Found {
    int line;
    std::string start;  // the message begins with this
};

// The order matters: the rows must be in the planner before plistContein builds the notes that
// checkPlayability examines. The converter is passed on as well, since it holds the chart line of
// each row.
std::vector<ChartProblem> check(const std::string& text, ChartPlanner& chart) {
    BmsConverter converter;
    EXPECT_TRUE(converter.convert(text));
    chart.chartRows = converter.chartRows;
    chart.plistContein();
    return checkPlayability(converter, chart);
}

TEST(ChartCheck, ReportsWhatNoFingerCanPlay) {
    charttest::PictureScope scope;
    ChartPlanner chart;
    const std::vector<ChartProblem> problems = check(
        "#BPM 120\n"
        "#00151:0100000001000000\n"  // line 2: a hold on lane 1 from 0 to 4/8
        "#00111:00010000\n"          // line 3: a tap on lane 1 at 1/4, under the hold
        "#00112:01000100\n"          // line 4: lane 2 at 0 and 2/4
        "#00212:01\n"                // line 5
        "#00112:0001\n"              // line 6: lane 2 at 2/4 again
        "#00153:0000000001000000\n"  // line 7: a hold start on lane 3 that never ends
        "#00114:0001\n",             // line 8: fine
        chart);
    const Found expected[] = {{3, "note on lane 1 while the hold from line 2"},
                              {6, "two notes on lane 2 at count 4800"},
                              {7, "hold note on lane 3 (pair 1) has no end"}};
    // Stops the test on a differing count, so the loop can't index past the expected list.
    // Problems are matched by position, so their order counts too.
    ASSERT_EQ(problems.size(), std::size(expected));
    for (size_t i = 0; i < problems.size(); ++i) {
        SCOPED_TRACE(problems[i].message);
        EXPECT_EQ(problems[i].line, expected[i].line);
        // With a start position of 0, rfind gives 0 only when the message begins with this text.
        EXPECT_EQ(problems[i].message.rfind(expected[i].start, 0), 0u);
        EXPECT_TRUE(problems[i].isError());
    }
}

TEST(ChartCheck, AChartWithoutNotes) {
    charttest::PictureScope scope;
    ChartPlanner chart;
    const std::vector<ChartProblem> problems = check("#BPM 120\n#00101:01\n", chart);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].message, "the chart has no notes");
}

TEST(ChartCheck, AChartWithoutAStartingTempo) {
    charttest::PictureScope scope;
    struct Case {
        const char* chart;
        const char* start;
    };
    // In the second chart the tempo arrives a measure after the note: channel 03 holds hex, 78
    // being 120 BPM.
    for (const Case c : {Case{"#00111:01\n", "the chart sets no tempo"},
                         {"#00111:01\n#00203:78\n", "the chart has no #BPM; until its first tempo change"}}) {
        SCOPED_TRACE(c.chart);
        ChartPlanner chart;
        const std::vector<ChartProblem> problems = check(c.chart, chart);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].severity, ChartProblem::Severity::Warning);
        EXPECT_EQ(problems[0].message.rfind(c.start, 0), 0u) << problems[0].message;
    }
}

TEST(ChartCheck, AChartWithoutProblems) {
    charttest::PictureScope scope;
    ChartPlanner chart;
    // The hold on lane 2 spans the taps on lane 1 at 0 and 1/4, which is allowed because the lanes
    // differ.
    EXPECT_TRUE(check("#BPM 120\n#00111:01010101\n#00152:01000100\n#00213:0201\n", chart).empty());
}

}  // namespace
