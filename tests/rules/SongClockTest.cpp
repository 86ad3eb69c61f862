#include "rules/SongClock.h"

#include <gtest/gtest.h>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

TEST(SongClock, FollowsThePlayingSong) {
    SongClock clock;
    EXPECT_EQ(clock.advance(0, false, kFrame), 0);
    EXPECT_EQ(clock.advance(16, false, kFrame), 16);
    EXPECT_EQ(clock.advance(33, false, kFrame), 33);
}

TEST(SongClock, RunsOnByTheFrameTimeOnceTheSongHasFinished) {
    SongClock clock;
    clock.advance(1000, false, kFrame);
    // Finished: the position reads -1 from now on.
    EXPECT_EQ(clock.advance(-1, true, kFrame), 1016);  // 1000 + 16.67
    EXPECT_EQ(clock.advance(-1, true, kFrame), 1033);  // 1000 + 33.33
    EXPECT_EQ(clock.advance(-1, true, kFrame), 1050);
    // A finished song stays finished even if a position were reported again.
    EXPECT_EQ(clock.advance(5000, false, kFrame), 1066);
    EXPECT_TRUE(clock.finished());
}

TEST(SongClock, ASongThatNeverPlaysStillHasAClock) {
    SongClock clock;
    for (int frame = 0; frame < 60; ++frame) {
        clock.advance(-1, false, kFrame);
    }
    EXPECT_EQ(clock.positionMs(), 1000);
}

TEST(SongClock, APositionThatReadsBelowZeroForAWhileIsTakenUpAgainWithoutGoingBack) {
    SongClock clock;
    clock.advance(100, false, kFrame);
    EXPECT_EQ(clock.advance(-1, false, kFrame), 116);
    EXPECT_EQ(clock.advance(110, false, kFrame), 116);  // behind the clock: it does not go back
    EXPECT_EQ(clock.advance(150, false, kFrame), 150);
}

}  // namespace
