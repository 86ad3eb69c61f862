/*
 * Drives LaneInput with hand-made touches and checks three things: the state of each lane, the
 * record kept for each touch id, and the calls made to the display. Touches enter through began,
 * moved, ended and cancelled, while countHeldFrames and syncLights stand for the work done once a
 * frame. FieldView takes the display's place and keeps what it is told, so a test can compare
 * lights and labels with the lanes. Each test builds its own input and view, so no state passes
 * from one to another.
 */
#include "rules/LaneInput.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Records what lane input shows, as the field would.
struct FieldView : LaneInputView {
    std::map<int, bool> lightReleased;  // lane -> last light state asked for
    // Keeps repeats and order, which the map overwrites, so an empty list proves that no light was
    // touched at all.
    std::vector<std::pair<bool, int>> lightCalls;
    std::map<int, std::string> laneLabels;
    std::map<int, std::string> touchLabels;

    void showLight(bool released, int lane) override {
        lightReleased[lane] = released;
        lightCalls.emplace_back(released, lane);
    }
    void showLaneLabel(int lane, const std::string& text) override { laneLabels[lane] = text; }
    void showTouchLabel(int id, const std::string& text) override { touchLabels[id] = text; }
};

TEST(LaneInput, LaneOfALocation) {
    struct Case {
        float x;
        int lane;
    };
    // Lanes are 128 wide and a boundary belongs to the lane on its right: 127.9 is lane 1, 128 is
    // lane 2. Beyond the ends the lane is clamped, so 640, which plain division would put in a
    // sixth lane, stays in 5. The 1e30 cases do not fit an int, so clamping has to come before any
    // conversion to one.
    for (const Case c : {Case{127.9f, 1},
                         {128.0f, 2},
                         {255.9f, 2},
                         {256.0f, 3},
                         {383.9f, 3},
                         {384.0f, 4},
                         {511.9f, 4},
                         {512.0f, 5},
                         {640.0f, 5},
                         {-10.0f, 1},
                         {-1e30f, 1},
                         {1e30f, 5},
                         {0.0f, 1}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(LaneInput::laneOf(c.x), c.lane);
    }
    // NaN fails every ordered comparison, so a clamp may let it through; it still has to give a
    // valid lane.
    EXPECT_EQ(LaneInput::laneOf(std::numeric_limits<float>::quiet_NaN()), 1);
}

TEST(LaneInput, BeginPressesTheLaneUnderTheFinger) {
    LaneInput input;
    FieldView view;
    input.began(2, {320, 241}, 4800, view);
    const LaneState& l = input.lane(3);
    EXPECT_FALSE(l.released);
    EXPECT_EQ(l.touchId, 2);
    EXPECT_EQ(l.touchCount, 4800);
    EXPECT_EQ(l.location, (TouchPoint{320, 241}));
    EXPECT_EQ(input.touchLane(2), 3);
    EXPECT_TRUE(input.touchesChanged());
    EXPECT_FALSE(view.lightReleased.at(3));
    // The label reads 2-0 while touch 2 presses the lane, and 0-1 once a lane has been cleared.
    EXPECT_EQ(view.laneLabels.at(3), "2-0");
    EXPECT_EQ(view.touchLabels.at(2), "ID:2 Began (320.00, 241.00)");
}

TEST(LaneInput, HeldFramesCountWhilePressedAndASecondFingerKeepsThem) {
    LaneInput input;
    FieldView view;
    input.began(0, {74, 241}, 100, view);
    input.countHeldFrames();
    input.countHeldFrames();
    EXPECT_EQ(input.lane(1).heldFrames, 2);
    // The newer finger takes over the lane's touch id and count, but the held frames run on from
    // the first press.
    input.began(1, {80, 300}, 900, view);
    EXPECT_EQ(input.lane(1).heldFrames, 2);  // so the second finger cannot tap
    EXPECT_EQ(input.lane(1).touchCount, 900);
    EXPECT_EQ(input.lane(1).touchId, 1);
    input.ended(0, {74, 241}, 1000, view);  // lifting either finger releases the lane
    EXPECT_TRUE(input.lane(1).released);
    // Counting once more after the release shows that a released lane gathers no held frames.
    input.countHeldFrames();
    EXPECT_EQ(input.lane(1).heldFrames, 0);
}

TEST(LaneInput, SlidingIntoALaneRegistersWithoutPressing) {
    LaneInput input;
    FieldView view;
    input.began(0, {197, 241}, 100, view);
    input.countHeldFrames();
    input.moved(0, {200, 260}, view);  // within the lane: still pressed, location follows
    EXPECT_FALSE(input.lane(2).released);
    EXPECT_EQ(input.lane(2).location, (TouchPoint{200, 260}));

    // Crossing from x 200 to 320 leaves lane 2 for lane 3. The old lane is wiped, count and
    // location included, while the new one is lit and takes the id but stays released, so a slide
    // is not a press.
    input.moved(0, {320, 260}, view);
    EXPECT_TRUE(input.lane(2).released);
    EXPECT_EQ(input.lane(2).touchCount, 0);
    EXPECT_EQ(input.lane(2).heldFrames, 0);
    EXPECT_EQ(input.lane(2).location, (TouchPoint{0, 0}));
    EXPECT_TRUE(view.lightReleased.at(2));
    EXPECT_EQ(view.laneLabels.at(2), "0-1");
    EXPECT_TRUE(input.lane(3).released);  // lit but not pressed
    EXPECT_FALSE(view.lightReleased.at(3));
    EXPECT_EQ(input.lane(3).touchId, 0);
    EXPECT_EQ(input.touchLane(0), 3);

    input.ended(0, {330, 250}, 2400, view);
    EXPECT_TRUE(input.lane(3).released);
    // The lift is recorded even though this lane was never pressed.
    EXPECT_EQ(input.lane(3).touchCount, 2400);
    // Lanes are numbered from 1, so 0 means the touch is on none.
    EXPECT_EQ(input.touchLane(0), 0);
    EXPECT_EQ(view.touchLabels.at(0), "ID:0 End (330.00, 250.00)");
}

TEST(LaneInput, LiftingOnAnotherLaneReleasesBothAndRecordsOnlyUnderTheFinger) {
    LaneInput input;
    FieldView view;
    input.began(4, {443, 241}, 100, view);
    // No move comes between, so the lift itself has to clear lane 4, where the touch was
    // registered, as well as release lane 5 under x 566.
    input.ended(4, {566, 241}, 700, view);
    EXPECT_TRUE(input.lane(4).released);
    EXPECT_EQ(input.lane(4).touchCount, 0);
    EXPECT_TRUE(input.lane(5).released);
    EXPECT_EQ(input.lane(5).touchCount, 700);
    EXPECT_TRUE(view.lightReleased.at(4));
    EXPECT_TRUE(view.lightReleased.at(5));
}

TEST(LaneInput, CancelFreesTheLaneWithoutAReleaseCount) {
    LaneInput input;
    FieldView view;
    input.began(3, {320, 241}, 100, view);
    input.cancelled(3, view);
    EXPECT_TRUE(input.lane(3).released);
    EXPECT_EQ(input.lane(3).touchCount, 0);
    EXPECT_EQ(input.touchLane(3), 0);
    EXPECT_EQ(view.laneLabels.at(3), "0-1");
    EXPECT_FALSE(view.lightReleased.at(3));  // the light is put out by the frame step

    input.syncLights(view);
    EXPECT_TRUE(view.lightReleased.at(3));
    EXPECT_EQ(view.laneLabels.at(3), "0-1");
}

TEST(LaneInput, LightsAreNotSyncedWhileAFingerWithALowIdIsOnALane) {
    LaneInput input;
    FieldView view;
    input.began(1, {74, 241}, 0, view);
    input.began(7, {320, 241}, 0, view);
    input.cancelled(7, view);
    // The two presses have already lit lanes, so the record is emptied to leave only what
    // syncLights does. Lane 3 is still lit though released, yet touch 1 on lane 1 holds the sync
    // back.
    view.lightCalls.clear();
    input.syncLights(view);
    EXPECT_TRUE(view.lightCalls.empty());
}

TEST(LaneInput, AMoveOrCancelOfAnUnregisteredTouchClearsNoLane) {
    LaneInput input;
    FieldView view;
    input.began(0, {74, 241}, 100, view);
    // Touch 5 never began and so has no lane; cancelling it must not disturb the one touch 0
    // holds.
    input.cancelled(5, view);
    EXPECT_FALSE(input.lane(1).released);
    input.moved(6, {80, 300}, view);  // registers on lane 1 without clearing it
    EXPECT_FALSE(input.lane(1).released);
    EXPECT_EQ(input.lane(1).touchId, 6);
}

TEST(LaneInput, TouchIdsOutsideTheTableAreIgnored) {
    LaneInput input;
    FieldView view;
    for (int id : {20, 21, 1000, -1}) {
        input.began(id, {320, 241}, 100, view);
        input.moved(id, {74, 241}, view);
        input.ended(id, {74, 241}, 200, view);
        input.cancelled(id, view);
        EXPECT_EQ(input.touchLane(id), 0);
        EXPECT_EQ(input.touchSerial(id), 0u);
    }
    for (int n = 1; n <= LaneInput::kLanes; ++n) {
        EXPECT_TRUE(input.lane(n).released);
    }
    // Released lanes alone would prove little, since a lane also reads released after a normal
    // lift; the empty records show that no call got through.
    EXPECT_TRUE(view.lightCalls.empty());
    EXPECT_TRUE(view.touchLabels.empty());
}

TEST(LaneInput, KeepsTheLocationOfATouchAfterItLeavesItsLane) {
    LaneInput input;
    FieldView view;
    input.began(2, {250, 241}, 0, view);
    const uint64_t serial = input.touchSerial(2);
    EXPECT_NE(serial, 0u);
    input.moved(2, {262, 241}, view);
    EXPECT_EQ(input.lane(2).location, (TouchPoint{0, 0}));
    // The lane forgets its location when the finger leaves, but the touch's own record follows it
    // to x 262, found by id and serial together.
    EXPECT_EQ(input.locationOfTouch(2, serial), (TouchPoint{262, 241}));
    EXPECT_EQ(input.touchSerial(3), 0u);
    EXPECT_FALSE(input.locationOfTouch(3, serial).has_value());
}

// Ids are reused: a touch that has ended is not the next touch with its id.
TEST(LaneInput, EachTouchHasASerialOfItsOwnUntilItEnds) {
    LaneInput input;
    FieldView view;
    input.began(0, {443, 241}, 0, view);
    // Has to be read while the touch is down, because the serial returns to 0 when it ends.
    const uint64_t first = input.touchSerial(0);
    input.ended(0, {443, 241}, 10, view);
    EXPECT_EQ(input.touchSerial(0), 0u);
    EXPECT_FALSE(input.locationOfTouch(0, first).has_value());
    input.began(0, {197, 400}, 20, view);
    const uint64_t second = input.touchSerial(0);
    EXPECT_NE(second, first);
    // Id 0 is in use again, but the old serial must find nothing, or whoever kept it would follow
    // the wrong finger.
    EXPECT_FALSE(input.locationOfTouch(0, first).has_value());
    EXPECT_EQ(input.locationOfTouch(0, second), (TouchPoint{197, 400}));
    input.cancelled(0, view);
    EXPECT_FALSE(input.locationOfTouch(0, second).has_value());
    // A move of a touch that never began registers it on a lane but makes it no touch of its own.
    input.moved(4, {74, 241}, view);
    EXPECT_EQ(input.touchSerial(4), 0u);
}

}  // namespace
