/*
 * Checks how TimingWindows grades a hit by its distance from the note's moment, gives the bounds
 * of each grade and scales its widths by a rate. The windows are symmetrical and nested, so the
 * narrowest one that holds the hit decides the grade.
 */
#include <gtest/gtest.h>

#include "rules/Terms.h"
#include "rules/TimingWindows.h"

namespace {

using terms::kGood;
using terms::kGreat;
using terms::kMiss;
using terms::kPerfect;

TEST(TimingWindows, GradesAtTheEdges) {
    const TimingWindows w{1000, 1100, 1200};
    struct Case {
        int64_t offset;
        int grade;
    };
    // Both edges belong to the window: 1000 off is still perfect, 1001 is great, and beyond 1200
    // on either side it is a miss.
    for (const Case c : {Case{0, kPerfect},
                         {-1000, kPerfect},
                         {1000, kPerfect},
                         {1001, kGreat},
                         {-1100, kGreat},
                         {1101, kGood},
                         {-1101, kGood},
                         {1200, kGood},
                         {-1200, kGood},
                         {1201, kMiss},
                         {-1201, kMiss}}) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(w.gradeAt(9600 + c.offset, 9600), c.grade);
    }
}

TEST(TimingWindows, BoundsOfEachGrade) {
    const TimingWindows w{1000, 1100, 1200};
    EXPECT_EQ(w.earliest(kPerfect, 9600), 8600);
    EXPECT_EQ(w.latest(kPerfect, 9600), 10600);
    EXPECT_EQ(w.earliest(kGreat, 9600), 8500);
    EXPECT_EQ(w.latest(kGood, 9600), 10800);
    // A miss has no window: no count lies inside it.
    EXPECT_GT(w.earliest(kMiss, 9600), w.latest(kMiss, 9600));
}

TEST(TimingWindows, ScaledByTheTempoRoundUp) {
    const TimingWindows base{TimingWindows::kBasePerfect, TimingWindows::kBaseGreat,
                             TimingWindows::kBaseGood};
    struct Case {
        float rate;
        int64_t perfect, great, good;
    };
    // 120.5 BPM: 1000 × 1.205 = 1205, 1100 × 1.205 = 1325.5 → 1326, 1200 × 1.205 = 1446.
    for (const Case c : {Case{1.0f, 1000, 1100, 1200},
                         {1.5f, 1500, 1650, 1800},
                         {1.205f, 1205, 1326, 1446},
                         {0.0f, 0, 0, 0}}) {
        SCOPED_TRACE(c.rate);
        // 1.205f is stored slightly above 1.205, so the exact product is a hair over 1205, yet the
        // result has to be 1205 and not 1206.
        const TimingWindows w = base.scaledBy(c.rate);
        EXPECT_EQ(w.perfect, c.perfect);
        EXPECT_EQ(w.great, c.great);
        EXPECT_EQ(w.good, c.good);
    }
}

TEST(TimingWindows, ZeroWidthWindowsHoldOnlyTheirMoment) {
    // Widths of zero, as a rate of 0 gives, still accept the exact moment because the edges are
    // included.
    const TimingWindows w{0, 0, 0};
    EXPECT_EQ(w.gradeAt(500, 500), kPerfect);
    EXPECT_EQ(w.gradeAt(501, 500), kMiss);
    EXPECT_EQ(w.gradeAt(499, 500), kMiss);
}

}  // namespace
