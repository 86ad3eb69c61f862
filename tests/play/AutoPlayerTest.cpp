/*
 * Feeds lists of timed notes to an AutoPlayer and checks the touches it hands out frame by frame.
 * The play helper calls frame() with rising positions and describe turns each answer into text, so
 * an expected list pins the time, phase, id and place of each touch. A player carries its held
 * touches from one frame to the next, so each test builds its own.
 */
#include "play/auto/AutoPlayer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Coordinates are cut to whole numbers, so a fraction in a position does not show in the text.
std::string describe(const std::vector<TouchEvent>& events) {
    std::string out;
    for (const TouchEvent& e : events) {
        out += std::string(out.empty() ? "" : "; ") + TouchScript::phaseName(e.phase) + " " +
               std::to_string(e.id) + " " + std::to_string(static_cast<int>(e.location.x)) + "," +
               std::to_string(static_cast<int>(e.location.y));
    }
    return out;
}

// Runs frames of 1/60 s from 0 ms and writes down each frame that dispatched something.
std::vector<std::string> play(AutoPlayer& player, int frames) {
    std::vector<std::string> out;
    for (int k = 0; k < frames; ++k) {
        // The division is in whole numbers, so frames 1, 2 and 3 fall at 16, 33 and 50 ms.
        const auto position = static_cast<int64_t>(k * 1000 / 60);
        const std::string events = describe(player.frame(position));
        if (!events.empty()) {
            out.push_back(std::to_string(position) + ": " + events);
        }
    }
    return out;
}

// The fifth value of a hold is the time it ends, not its length: 300 with 400 is released at 400.
// The hold with the up flick moves 20 up at 450 and lets go one frame later. The two holds
// overlap, so the second needs id 1.
TEST(AutoPlayer, PlaysEachKindOfNoteAsAFingerWould) {
    using P = AutoNote::Play;
    AutoPlayer player({
        {P::Tap, 3, 1, 100, 0, 7},     // lane 3 at x 320
        {P::Flick, 1, 4, 200, 0, 7},   // flick left on lane 1
        {P::Hold, 5, 6, 300, 400, 7},  // hold with a release
        {P::Hold, 2, 6, 300, 450, 2},  // hold that ends in an up flick
    });
    // Frames are at 0, 16, 33, 50 ... ms.
    EXPECT_EQ(play(player, 40), (std::vector<std::string>{
                                    "100: began 0 320,241",
                                    "116: ended 0 320,241",
                                    "200: began 0 74,241",
                                    "216: moved 0 54,241",
                                    "233: ended 0 54,241",
                                    "300: began 0 566,241; began 1 197,241",
                                    "400: ended 0 566,241",
                                    "450: moved 1 197,261",
                                    "466: ended 1 197,261",
                                }));
    EXPECT_TRUE(player.finished());
}

// Y grows upwards, so direction 2 is +20. Direction 4 is what takes the flick above from x 74 to
// 54.
TEST(AutoPlayer, FlicksMoveTwentyUnitsInTheArrowsDirection) {
    EXPECT_EQ(AutoPlayer::flickMove(2), (engine::Vec2{0, 20}));
    EXPECT_EQ(AutoPlayer::flickMove(3), (engine::Vec2{0, -20}));
    EXPECT_EQ(AutoPlayer::flickMove(4), (engine::Vec2{-20, 0}));
    EXPECT_EQ(AutoPlayer::flickMove(5), (engine::Vec2{20, 0}));
}

// A note starts in the first frame at or after its time: the one due at 20 misses the frame at 16
// and begins at 33, with id 0 free again.
TEST(AutoPlayer, ANoteDueBeforeTheFirstReadIsPlayedAtOnceAndIdsAreReused) {
    using P = AutoNote::Play;
    AutoPlayer player({{P::Tap, 1, 1, -50, 0, 7}, {P::Tap, 2, 1, 0, 0, 7}, {P::Tap, 4, 1, 20, 0, 7}});
    EXPECT_EQ(play(player, 4), (std::vector<std::string>{
                                   "0: began 0 74,241; began 1 197,241",
                                   "16: ended 0 74,241; ended 1 197,241",
                                   "33: began 0 443,241",
                                   "50: ended 0 443,241",
                               }));
}

// Of 25 holds due together, 20 get ids 0 to 19 and five get no touch. Those five must not keep the
// player from finishing once the others are released at 1000.
TEST(AutoPlayer, NeverUsesMoreThanTwentyTouchIds) {
    std::vector<AutoNote> holds;
    for (int i = 0; i < 25; ++i) {
        holds.push_back({AutoNote::Play::Hold, 1 + i % 5, 6, 0, 1000, 7});
    }
    AutoPlayer player(std::move(holds));
    const std::vector<TouchEvent> first = player.frame(0);
    ASSERT_EQ(first.size(), 20u);
    for (const TouchEvent& e : first) {
        EXPECT_LT(e.id, 20);
    }
    EXPECT_EQ(player.frame(1000).size(), 20u);
    EXPECT_TRUE(player.finished());
}

}  // namespace
