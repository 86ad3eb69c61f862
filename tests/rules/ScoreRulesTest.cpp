/*
 * Checks the scoring arithmetic of ScoreRules against tables of inputs and expected results, with
 * values on both sides of the boundaries. Each case passes plain numbers and compares one result,
 * so no test depends on another.
 */
#include "rules/ScoreRules.h"

#include <gtest/gtest.h>

namespace {

TEST(ScoreRules, PointsOfAJudgedNote) {
    struct Case {
        int judgeNo;
        int32_t scoreVol;
        int64_t points;
    };
    // A note earns judgeNo thirds of its volume, rounded down: judge 2 on 1000 is 2000 / 3 =
    // 666.67, so 666 and not 667.
    for (const Case c : {Case{3, 1000, 1000},
                         {2, 1000, 666},
                         {1, 1000, 333},
                         {0, 1000, 0},
                         {3, 3334, 3334},
                         {2, 3334, 2222},
                         {1, 3334, 1111},
                         {2, 1, 0},
                         {1, 2, 0}}) {
        SCOPED_TRACE(testing::Message() << c.judgeNo << " " << c.scoreVol);
        EXPECT_EQ(ScoreRules::pointsFor(c.judgeNo, c.scoreVol), c.points);
    }
}

TEST(ScoreRules, GrooveIsTheScoreInPercentOf10000) {
    EXPECT_FLOAT_EQ(ScoreRules::grooveFor(0), 0.0f);
    // 799999 / 10000 is 79.9999, which must not round up to the clear line at 80.
    EXPECT_LT(ScoreRules::grooveFor(799999), 80.0f);
    EXPECT_EQ(ScoreRules::grooveFor(800000), 80.0f);
    EXPECT_FLOAT_EQ(ScoreRules::grooveFor(250000), 25.0f);
    EXPECT_EQ(ScoreRules::grooveFor(1000000), 100.0f);
    EXPECT_EQ(ScoreRules::grooveFor(5000000), 100.0f);
}

TEST(ScoreRules, OverflowGaugeShowsThePartAboveTheClearLine) {
    EXPECT_EQ(ScoreRules::overflowPercent(80.0f), 0.0f);
    EXPECT_EQ(ScoreRules::overflowPercent(50.0f), 0.0f);
    // (90 - 80) / (100 - 80) is half of the range above the clear line.
    EXPECT_FLOAT_EQ(ScoreRules::overflowPercent(90.0f), 50.0f);
    EXPECT_FLOAT_EQ(ScoreRules::overflowPercent(100.0f), 100.0f);
}

TEST(ScoreRules, RankBoundaries) {
    struct Case {
        uint64_t score;
        int rank;
    };
    // Each limit belongs to the higher rank: 950000 is already 7, 949999 still 6.
    for (const Case c : {Case{1000000, 8},
                         {999999, 7},
                         {950000, 7},
                         {949999, 6},
                         {900000, 6},
                         {899999, 5},
                         {850000, 5},
                         {849999, 4},
                         {800000, 4},
                         {799999, 3},
                         {1, 3}}) {
        SCOPED_TRACE(c.score);
        EXPECT_EQ(ScoreRules::rankFor(c.score), c.rank);
    }
}

TEST(ScoreRules, ClearState) {
    EXPECT_EQ(ScoreRules::clearStateFor(120, 120, 40.0f), 6);  // full chain whatever the gauge
    // One note short of the full chain the gauge decides, and exactly 80 is enough.
    EXPECT_EQ(ScoreRules::clearStateFor(119, 120, 80.0f), 3);
    EXPECT_EQ(ScoreRules::clearStateFor(119, 120, 79.99f), 2);
}

TEST(ScoreRules, JudgeTotal) {
    // The three counts weigh 3, 2 and 1.
    EXPECT_EQ(ScoreRules::judgeTotal(10, 4, 3), 30 + 8 + 3);
}

}  // namespace
