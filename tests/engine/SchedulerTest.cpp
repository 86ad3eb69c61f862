/*
 * Checks when timers and per-frame updates run, by stepping the running scene in frames of 1/60 s
 * and counting the calls. Times in seconds therefore turn into exact frame numbers: 0.1 s is 6
 * frames and 0.25 s is 15. The later tests change the schedule from inside a callback, or take
 * nodes out of the scene and put them back, to pin down what survives.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"

using namespace engine;
using enginetest::EngineTest;

// Suites named after what they test, on the shared running-scene fixture.
class SchedulerTimers : public EngineTest {};

namespace {

class Counter : public Node {
  public:
    ENGINE_CREATE_FUNC(Counter)
    void update(float dt) override {
        // Counted before the hook runs, so a hook already sees the current update included.
        ++updates;
        total += dt;
        if (onUpdate) {
            onUpdate();
        }
    }
    int updates = 0;
    float total = 0;
    std::function<void()> onUpdate;
};

}  // namespace

TEST_F(SchedulerTimers, TimerRepeatCountsTheFiringsAfterTheFirst) {
    struct Case {
        unsigned repeat;
        float delay;
        std::vector<int> expectedFrames;
    };
    // Interval 0.25 s = 15 frames; with a delay the first firing comes at the delay.
    const Case cases[] = {
        {0, 0, {15}},           {1, 0, {15, 30}},
        {2, 0, {15, 30, 45}},   {Node::kRepeatForever, 0, {15, 30, 45, 60, 75, 90, 105, 120}},
        {2, 0.1f, {6, 21, 36}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repeat);
        std::vector<int> fired;
        int frame = 0;
        Node* node = Node::create();
        scene->addChild(node);
        // The callback reads frame by reference and so records the frame it fires in. With repeat
        // 2 and delay 0.1 s that is 6, then 6 + 15 = 21, then 36: repeat + 1 firings in all.
        node->schedule([&](float) { fired.push_back(frame); }, 0.25f, c.repeat, c.delay, "tick");
        for (frame = 1; frame <= 120; ++frame) {
            frames(1);
        }
        EXPECT_EQ(fired, c.expectedFrames);
        // A finite timer is gone after its last firing; only the endless one is still scheduled
        // after 120 frames.
        EXPECT_EQ(node->isScheduled("tick"), c.repeat == Node::kRepeatForever);
        node->removeFromParent();
    }
}

TEST_F(SchedulerTimers, TimerThatUnschedulesItselfOnFirstFiringFiresOnce) {
    // The double-tap window: interval 0.25 s, repeat 1, and the handler unschedules itself.
    Node* layer = Node::create();
    scene->addChild(layer);
    int calls = 0;
    layer->schedule(
        [&](float) {
            ++calls;
            layer->unschedule("tapHandler");
        },
        0.25f, 1, 0, "tapHandler");
    frames(14);
    EXPECT_EQ(calls, 0);
    frames(1);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(layer->isScheduled("tapHandler"));
    // Long enough to pass frame 30, where the one repeat would have fired.
    frames(60);
    EXPECT_EQ(calls, 1);
}

TEST_F(SchedulerTimers, TimerCanScheduleItsOwnKeyAgain) {
    Node* node = Node::create();
    scene->addChild(node);
    std::vector<int> fired;
    int frame = 0;
    std::function<void(float)> again = [&](float) {
        fired.push_back(frame);
        // Stops after three firings; the 40 frames leave room for a fourth at 24, which must not
        // come.
        if (fired.size() < 3) {
            node->scheduleOnce(again, 0.1f, "again");
        }
    };
    node->scheduleOnce(again, 0.1f, "again");
    for (frame = 1; frame <= 40; ++frame) {
        frames(1);
    }
    // Each new timer starts counting in the frame after it was made.
    EXPECT_EQ(fired, (std::vector<int>{6, 12, 18}));
}

TEST_F(SchedulerTimers, ZeroIntervalFiresEveryFrameAndScheduleOnceOnce) {
    Node* node = Node::create();
    scene->addChild(node);
    int every = 0, once = 0;
    node->schedule(
        [&](float dt) {
            ++every;
            EXPECT_FLOAT_EQ(dt, 1.0f / 60);
        },
        "every");
    node->scheduleOnce([&](float) { ++once; }, 0.5f, "once");
    // The single timer is due at frame 30, so this stops one frame short of it.
    frames(29);
    EXPECT_EQ(once, 0);
    frames(31);
    EXPECT_EQ(every, 60);
    EXPECT_EQ(once, 1);
    node->unschedule("every");
    frames(5);
    EXPECT_EQ(every, 60);
}

TEST_F(SchedulerTimers, TimersAndUpdatesFreezeOutsideTheSceneAndStopOnCleanup) {
    Counter* node = Counter::create();
    // The scene's reference goes with the removal below, so the test needs its own to keep the
    // node alive until the release at the end.
    node->retain();
    scene->addChild(node);
    node->scheduleUpdate();
    int ticks = 0;
    node->schedule([&](float) { ++ticks; }, 0.1f, "tick");
    frames(12);
    EXPECT_EQ(node->updates, 12);
    EXPECT_EQ(ticks, 2);
    // Without cleanup the timers are only paused. The 30 frames outside the scene don't count
    // towards the interval, so the third tick comes 6 frames after the return.
    node->removeFromParentAndCleanup(false);
    frames(30);
    EXPECT_EQ(node->updates, 12);
    EXPECT_EQ(ticks, 2);
    scene->addChild(node);
    frames(6);
    EXPECT_EQ(node->updates, 18);
    EXPECT_EQ(ticks, 3);
    // Cleanup drops the timers and the update for good; adding the node again doesn't bring them
    // back.
    node->removeFromParentAndCleanup(true);
    scene->addChild(node);
    frames(30);
    EXPECT_EQ(node->updates, 18);
    EXPECT_EQ(ticks, 3);
    node->release();
}

TEST_F(SchedulerTimers, UpdatesRunByPriorityThenOrderOfScheduling) {
    std::string order;
    Counter* a = Counter::create();
    Counter* b = Counter::create();
    Counter* c = Counter::create();
    for (Counter* n : {a, b, c}) {
        scene->addChild(n);
    }
    a->onUpdate = [&] { order += 'a'; };
    b->onUpdate = [&] { order += 'b'; };
    c->onUpdate = [&] { order += 'c'; };
    a->scheduleUpdate();
    // Lower priorities run first, so b overtakes a; a and c share the default and keep their
    // scheduling order.
    b->scheduleUpdateWithPriority(-1);
    c->scheduleUpdate();
    frames(1);
    EXPECT_EQ(order, "bac");
}

TEST_F(SchedulerTimers, UpdateHookMayRemoveOthersAndScheduleNewOnes) {
    Counter* a = Counter::create();
    Counter* b = Counter::create();
    Counter* late = Counter::create();
    scene->addChild(a);
    scene->addChild(b);
    scene->addChild(late);
    a->scheduleUpdate();
    b->scheduleUpdate();
    bool removed = false;
    a->onUpdate = [&] {
        if (!removed) {
            // b is deleted during the pass that was about to update it, so the scheduler must skip
            // it. The flag keeps later frames from touching the dead pointer.
            b->removeFromParent();  // deletes b
        }
        removed = true;
        late->scheduleUpdate();
    };
    frames(1);
    EXPECT_EQ(late->updates, 0);  // starts in the next frame
    // The hook schedules late again although it already is; its update still runs just once.
    frames(1);
    EXPECT_EQ(late->updates, 1);
    EXPECT_EQ(a->updates, 2);
}
