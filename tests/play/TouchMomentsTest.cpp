// Where the play screen places a timed touch between two frames' readings of the song.
#include "play/TouchMoments.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TouchMoments::Touch at(engine::InputTime time, int id = 1) {
    return {engine::TouchPhase::Began, id, {100, 200}, time};
}

TEST(TouchMoments, ATouchWaitsForTheNextFrameOnlyWhileAReadingIsThereToGoBy) {
    TouchMoments moments;
    EXPECT_FALSE(moments.waits(5000));  // no frame has read the song yet
    EXPECT_TRUE(moments.frameRead(1000, 5000).empty());
    EXPECT_TRUE(moments.waits(5003));
    EXPECT_FALSE(moments.waits(std::nullopt));  // untimed: taken at its frame
    moments.add(at(5003));
    EXPECT_TRUE(moments.waits(std::nullopt));  // behind a waiting touch, so as not to overtake it
    moments.add(at(std::nullopt, 2));
    // A frame without the clock: what waited is placed, and nothing waits any more.
    const std::vector<TouchMoments::Placed> placed = moments.frameRead(1016, std::nullopt);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].songMs, 1003);
    EXPECT_EQ(placed[1].songMs, 1003);
    EXPECT_EQ(placed[1].touch.touchId, 2);
    EXPECT_FALSE(moments.waits(5030));
}

TEST(TouchMoments, ATouchIsPlacedAtItsMomentWithinTheTwoFramesInTheOrderTouchesCame) {
    // The frame before read 1000 ms at 5000 on the clock, the next one reads 1017 ms.
    struct Case {
        const char* what;
        std::vector<engine::InputTime> times;
        std::vector<int64_t> songMs;
        std::vector<bool> own;
    };
    const Case cases[] = {
        {"at the reading before", {5000}, {1000}, {false}},
        {"between the readings", {5007, 5012}, {1007, 1012}, {true, true}},
        {"at the next reading", {5017}, {1017}, {true}},
        {"past it: held at the next frame's", {5040}, {1017}, {true}},
        {"dated before the reading before", {4990}, {1000}, {false}},
        {"dated before the touch before it: no earlier", {5010, 5004}, {1010, 1010}, {true, true}},
        {"untimed behind a timed one: with it", {5010, std::nullopt}, {1010, 1010}, {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TouchMoments moments;
        moments.frameRead(1000, 5000);
        for (const engine::InputTime& time : c.times) {
            ASSERT_TRUE(moments.waits(time));
            moments.add(at(time));
        }
        const std::vector<TouchMoments::Placed> placed = moments.frameRead(1017, 5017);
        ASSERT_EQ(placed.size(), c.songMs.size());
        for (size_t i = 0; i < placed.size(); ++i) {
            EXPECT_EQ(placed[i].songMs, c.songMs[i]) << i;
            EXPECT_EQ(placed[i].ownPosition, c.own[i]) << i;
        }
    }
}

}  // namespace
