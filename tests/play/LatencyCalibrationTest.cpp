#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "shared/LatencyCalibration.h"

namespace {

constexpr int64_t kBeat = LatencyCalibration::kBeatMs;

// The moments a play's frames read at 60 Hz: a tap is seen at the first frame at or after it.
int64_t seenAt(int64_t ms) {
    int64_t frame = 0;
    while (frame * 1000 / 60 < ms) {
        ++frame;
    }
    return frame * 1000 / 60;
}

TEST(LatencyCalibration, TapsThirtyMsLateProposeThirtyWithinAFrame) {
    LatencyCalibration calibration;
    for (int beat = 0; beat < LatencyCalibration::kBeats; ++beat) {
        EXPECT_TRUE(calibration.tap(seenAt(beat * kBeat + 30)));
    }
    ASSERT_TRUE(calibration.proposal().has_value());
    EXPECT_GE(*calibration.proposal(), 30);
    EXPECT_LE(*calibration.proposal(), 30 + 17);
    EXPECT_EQ(calibration.taps(), static_cast<size_t>(LatencyCalibration::kTapsKept));
    EXPECT_LT(calibration.spreadMs(), 17);
}

TEST(LatencyCalibration, OutliersAreLetGoAndOnlyTheLastTwelveCount) {
    LatencyCalibration calibration;
    EXPECT_EQ(calibration.proposal(), std::nullopt);
    EXPECT_EQ(calibration.spreadMs(), 0);
    // Four early taps, then twelve at +30 that push them out; taps off by more than 150 ms, early
    // or late, are let go on the way.
    for (int beat = 0; beat < 4; ++beat) {
        EXPECT_TRUE(calibration.tap(beat * kBeat - 100));
    }
    EXPECT_EQ(calibration.proposal(), -100);
    for (int beat = 4; beat < 16; ++beat) {
        EXPECT_FALSE(calibration.tap(beat * kBeat + 151 + 40 * (beat % 2)));
        EXPECT_FALSE(calibration.tap(beat * kBeat - 151));
        EXPECT_TRUE(calibration.tap(beat * kBeat + 30));
    }
    EXPECT_EQ(calibration.taps(), 12u);
    EXPECT_EQ(calibration.proposal(), 30);
    EXPECT_EQ(calibration.spreadMs(), 0);
}

TEST(LatencyCalibration, TheMedianOfAnEvenCountIsBetweenItsMiddleTwo) {
    struct Case {
        std::vector<int64_t> deviations;
        int proposal;
        double spread;
    };
    const Case cases[] = {
        {{10}, 10, 0},
        {{10, 20}, 15, 5},
        // Mean 15: squares 3025 + 225 + 25 + 5625.
        {{-40, 0, 10, 90}, 5, std::sqrt(8900.0 / 4)},
        // Mean 16.2: squares 14.44 + 14.44 + 23.04 + 10774.44 + 13502.44.
        {{20, 20, 21, 120, -100}, 20, std::sqrt(24328.8 / 5)},
    };
    for (const Case& c : cases) {
        LatencyCalibration calibration;
        for (size_t i = 0; i < c.deviations.size(); ++i) {
            calibration.tap(static_cast<int64_t>(i + 1) * kBeat + c.deviations[i]);
        }
        EXPECT_EQ(calibration.proposal(), c.proposal);
        EXPECT_NEAR(calibration.spreadMs(), c.spread, 1e-6);
    }
}

}  // namespace
