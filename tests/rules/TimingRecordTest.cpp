#include <gtest/gtest.h>

#include <cmath>

#include "rules/ResultContract.h"
#include "rules/TimingRecord.h"

namespace {

using terms::kGood;
using terms::kGreat;
using terms::kMiss;
using terms::kPerfect;

TEST(TimingRecord, KeepsHitNotesInTheOrderTheyEnd) {
    TimingRecord record;
    record.add(kGreat, 12.5);
    record.add(kMiss, std::nullopt);
    record.add(kMiss, 40.0);  // a miss has no moment, whatever it is handed
    record.add(kPerfect, -3.0);
    EXPECT_EQ(record.judgements(), (std::vector<TimedJudgement>{{kGreat, 12.5}, {kPerfect, -3.0}}));
}

TEST(TimingSummary, AgainstHandWorkedFigures) {
    struct Case {
        const char* name;
        std::vector<TimedJudgement> judgements;
        TimingSummary expected;
    };
    const Case cases[] = {
        {"nothing hit", {}, {0, 0, 0, 0}},
        {"one perfect on time", {{kPerfect, 0}}, {0, 0, 0, 0}},
        // Mean 133, each 133 from it.
        {"on time and a late great", {{kPerfect, 0}, {kGreat, 266}}, {133, 133, 0, 1}},
        // Mean (-30 - 10 + 10 + 30) / 4 = 0; squares 900 + 100 + 100 + 900 over 4 = 500.
        {"early and late around nothing",
         {{kGood, -30}, {kPerfect, -10}, {kPerfect, 10}, {kGreat, 30}},
         {0, std::sqrt(500.0), 1, 1}},
        // A perfect is neither early nor late, however far from its time.
        {"perfects at their windows' edges", {{kPerfect, -250}, {kPerfect, 250}}, {0, 250, 0, 0}},
        // Mean 60 / 4 = 15; squares 1225 + 225 + 225 + 1225 over 4 = 725; a good on time is
        // neither early nor late.
        {"goods on both sides and on time",
         {{kGood, -20}, {kGood, 0}, {kGood, 30}, {kGood, 50}},
         {15, std::sqrt(725.0), 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimingSummary s = TimingSummary::of(c.judgements);
        EXPECT_DOUBLE_EQ(s.meanMs, c.expected.meanMs);
        EXPECT_DOUBLE_EQ(s.spreadMs, c.expected.spreadMs);
        EXPECT_EQ(s.early, c.expected.early);
        EXPECT_EQ(s.late, c.expected.late);
    }
}

}  // namespace
