// The timing picture's bins, against hand-worked figures: 65 bins of 10 ms from 325 ms early to
// 325 ms late, bin 32 centred on 0 ([-5, 5)).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "result/TimingHistogram.h"
#include "rules/Terms.h"

namespace {

TEST(TimingHistogram, EachDeviationFallsInItsBinAndTheFarOnesInTheEndBins) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(TimingHistogram::kBins, 65);
    struct Case {
        double ms;
        int bin;
    };
    for (const Case c : {Case{-325, 0},
                         {-315.001, 0},
                         {-315, 1},  // a bin holds its early edge
                         {-5.001, 31},
                         {-5, 32},
                         {0, 32},
                         {4.999, 32},
                         {5, 33},
                         {249.9, 57},
                         {250, 57},
                         {314.999, 63},
                         {315, 64},
                         {325, 64},  // the late end itself, and beyond, in the last bin
                         {1000, 64},
                         {kInfinity, 64},
                         {-325.001, 0},
                         {-1e12, 0},
                         {-kInfinity, 0}}) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(TimingHistogram::binOf(c.ms), c.bin);
    }
    EXPECT_DOUBLE_EQ(TimingHistogram::binStartMs(0), -325);
    EXPECT_DOUBLE_EQ(TimingHistogram::binStartMs(32), -5);
    EXPECT_DOUBLE_EQ(TimingHistogram::binStartMs(64), 315);
}

TEST(TimingHistogram, CountsTheHitNotesWithTheTallestBin) {
    // Three on time, a great 260 ms late (bin 58), a good 290 ms early (bin 3), and two far out
    // that are clamped into the end bins.
    const TimingHistogram h({{terms::kPerfect, 0},
                             {terms::kPerfect, 2},
                             {terms::kPerfect, -5},
                             {terms::kGreat, 260},
                             {terms::kGood, -290},
                             {terms::kGood, 900},
                             {terms::kGood, -900}});
    std::vector<int> expected(65, 0);
    expected[32] = 3;
    expected[58] = 1;
    expected[3] = 1;
    expected[64] = 1;
    expected[0] = 1;
    EXPECT_EQ(h.counts(), expected);
    EXPECT_EQ(h.total(), 7);
    EXPECT_EQ(h.tallest(), 3);
    EXPECT_FALSE(h.empty());

    // No hit note, and a moment that is not a number, make an empty picture: nothing to scale by.
    for (const std::vector<TimedJudgement>& none :
         {std::vector<TimedJudgement>{}, {{terms::kPerfect, std::nan("")}}}) {
        const TimingHistogram empty(none);
        EXPECT_EQ(empty.counts(), std::vector<int>(65, 0));
        EXPECT_EQ(empty.total(), 0);
        EXPECT_EQ(empty.tallest(), 0);
        EXPECT_TRUE(empty.empty());
    }
}

TEST(TimingHistogram, PlacesMomentsAlongTheRangeAndKnowsTheWindows) {
    struct Case {
        double ms, place;
    };
    for (const Case c : {Case{-325, 0}, {0, 0.5}, {325, 1}, {162.5, 0.75}, {-400, 0}, {400, 1}}) {
        SCOPED_TRACE(c.ms);
        EXPECT_DOUBLE_EQ(TimingHistogram::placeOf(c.ms), c.place);
    }
    // 1000, 1100 and 1200 counts at 100 BPM, where a count lasts 0.25 ms.
    EXPECT_DOUBLE_EQ(TimingHistogram::windowMs(terms::kPerfect), 250);
    EXPECT_DOUBLE_EQ(TimingHistogram::windowMs(terms::kGreat), 275);
    EXPECT_DOUBLE_EQ(TimingHistogram::windowMs(terms::kGood), 300);
    EXPECT_DOUBLE_EQ(TimingHistogram::windowMs(terms::kMiss), 0);
}

}  // namespace
