/*
 * Runs engine actions on nodes in a live scene and checks the state they leave after a counted
 * number of frames. Nearly every test builds nodes, attaches an action with runAction, steps time
 * with frames() and then reads position, opacity, colour or visibility. A frame lasts 1/60 s
 * unless a step is passed, so durations turn into exact frame counts and expected values can be
 * worked out by hand. Single actions come first, then composites such as sequences, spawns and
 * repeats, then what removal, pausing and tags do to a running action.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "EngineFixture.h"

using namespace engine;
using enginetest::EngineTest;

// Suites named after what they test, on the shared running-scene fixture.
class ActionRuns : public EngineTest {};

namespace {

// One row of the table below. The action comes from a factory so that each is made just before it
// runs, and read picks the single property that action changes.
struct Probe {
    const char* name;
    std::function<Action*()> make;
    int frames;  // of 1/60 s
    std::function<float(Node*)> read;
    float expected;
};

}  // namespace

TEST_F(ActionRuns, IntervalActionsFollowFrameTime) {
    // Expected values by hand at t = frames / 60 / duration.
    const Probe probes[] = {
        {"move to halfway",
         [] {
             return MoveTo::create(0.3f, {300, 0});
         },
         9, [](Node* n) { return n->getPositionX(); }, 150},
        {"move to done",
         [] {
             return MoveTo::create(0.3f, {300, 0});
         },
         18, [](Node* n) { return n->getPositionX(); }, 300},
        {"move by a third",
         [] {
             return MoveBy::create(0.3f, {0, -90});
         },
         6, [](Node* n) { return n->getPositionY(); }, -30},
        {"fade in a third", [] { return FadeIn::create(0.3f); }, 6,
         [](Node* n) { return float(n->getOpacity()); }, 85},
        {"fade to 51 done", [] { return FadeTo::create(0.3f, 51); }, 18,
         [](Node* n) { return float(n->getOpacity()); }, 51},
        {"scale to halfway", [] { return ScaleTo::create(0.5f, 2); }, 15,
         [](Node* n) { return n->getScaleY(); }, 1.5f},
        {"rotate by halfway", [] { return RotateBy::create(0.5f, 360); }, 15,
         [](Node* n) { return n->getRotation(); }, 180},
        {"tint a quarter", [] { return TintTo::create(0.4f, 0, 0, 0); }, 6,
         [](Node* n) { return float(n->getColor().g); }, 191},
        {"zero duration at once",
         [] {
             return MoveTo::create(0, {5, 5});
         },
         1, [](Node* n) { return n->getPositionX(); }, 5},
    };
    // Each probe gets a fresh node, so no row starts from what an earlier one left. The tint row
    // shows how whole-number channels read back: 6 frames are 0.1 s of 0.4 s, green falls from 255
    // to 191.25, and 191 is read.
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        Node* node = Node::create();
        // The fade rows need a start of 0: a third of the way to 255 is 85.
        node->setOpacity(0);
        scene->addChild(node);
        node->runAction(p.make());
        frames(p.frames);
        EXPECT_NEAR(p.read(node), p.expected, 1e-3);
        // Several rows stop partway, so the node leaves here with its action unfinished.
        node->removeFromParent();
    }
}

TEST_F(ActionRuns, ActionEndsAfterItsDurationAndIsReleased) {
    Node* node = Node::create();
    node->setOpacity(0);
    scene->addChild(node);
    Action* fade = node->runAction(FadeIn::create(0.3f));
    // Our own reference keeps the action alive after the engine drops it, so its count can still
    // be read below.
    fade->retain();
    frames(17);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    // At 17 of 18 frames the fade stands near 241, so an action that ended a frame early would
    // show here.
    EXPECT_LT(node->getOpacity(), 255);
    frames(1);  // 18 frames = 0.3 s
    EXPECT_EQ(node->getOpacity(), 255);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(fade->referenceCount(), 1);  // only ours is left
    fade->release();
}

TEST_F(ActionRuns, SineEasingBendsProgress) {
    // The easing is a function that wraps a given move, so every row bends the same linear motion
    // and only the curve differs.
    struct Case {
        const char* name;
        std::function<Action*(ActionInterval*)> ease;
        int frames;
        float expected;  // x of a move over 100 units in 1 s
    };
    // In-out at t = 0.25 gives (1 - cos(pi / 4)) / 2 = 0.14645, hence 14.645 of 100 units. The two
    // rows at 60 frames check that bending the path leaves its end at exactly 100.
    const Case cases[] = {
        {"in at half", [](ActionInterval* a) { return EaseSineIn::create(a); }, 30,
         29.289f},  // 1 - cos(pi/4)
        {"out at half", [](ActionInterval* a) { return EaseSineOut::create(a); }, 30, 70.711f},  // sin(pi/4)
        {"in-out at a quarter", [](ActionInterval* a) { return EaseSineInOut::create(a); }, 15, 14.645f},
        {"out at the end", [](ActionInterval* a) { return EaseSineOut::create(a); }, 60, 100},
        {"in at the end", [](ActionInterval* a) { return EaseSineIn::create(a); }, 60, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* node = Node::create();
        scene->addChild(node);
        node->runAction(c.ease(MoveTo::create(1, {100, 0})));
        frames(c.frames);
        // The expected values are rounded to three decimals, so the tolerance is wider than in the
        // linear tests.
        EXPECT_NEAR(node->getPositionX(), c.expected, 0.01);
        node->removeFromParent();
    }
}

TEST_F(ActionRuns, SequenceFiresEachInstantOnceWhenReached) {
    std::vector<std::pair<char, int>> fired;
    int frame = 0;
    auto mark = [&](char c) {
        // The letter is captured by value because the parameter is gone when the callback runs.
        // The list and the frame counter are captured by reference, so the callback sees the frame
        // of the moment it fires.
        return CallFunc::create([&fired, &frame, c] { fired.emplace_back(c, frame); });
    };
    Node* node = Node::create();
    scene->addChild(node);
    node->runAction(Sequence::create(
        {mark('a'), DelayTime::create(0.1f), mark('b'), mark('c'), DelayTime::create(0.1f), mark('d')}));
    // The counter is set before the frame runs, so an instant fired in the first frame records 1.
    // Running 20 frames, 8 past the last mark, would expose one that fires twice.
    for (frame = 1; frame <= 20; ++frame) {
        frames(1);
    }
    // 0.1 s is 6 frames: b and c at frame 6, d at frame 12.
    EXPECT_EQ(fired, (std::vector<std::pair<char, int>>{{'a', 1}, {'b', 6}, {'c', 6}, {'d', 12}}));
}

TEST_F(ActionRuns, LongFrameCompletesEverythingASequencePassesInOrder) {
    std::string order;
    Node* node = Node::create();
    scene->addChild(node);
    // The moves and the fade take 0.2 s each, 0.6 s in total, with the two callbacks on the
    // borders between them.
    node->runAction(Sequence::create({MoveTo::create(0.2f, {10, 0}), CallFunc::create([&] { order += 'a'; }),
                                      FadeOut::create(0.2f), CallFunc::create([&] { order += 'b'; }),
                                      MoveTo::create(0.2f, {20, 0})}));
    // One step of 0.5 s passes the first move, both callbacks and the fade, and leaves 0.1 s for
    // the last move. That move has to start from the finished first one: 10 + 10 * 0.1 / 0.2 = 15.
    frames(1, 0.5f);  // reaches into the last move
    EXPECT_EQ(order, "ab");
    EXPECT_EQ(node->getOpacity(), 0);
    EXPECT_NEAR(node->getPositionX(), 15, 1e-3);  // halfway from 10 to 20
    // The total is now 1 s, beyond the 0.6 s of the sequence, so the move must stop at 20 and
    // neither callback may fire again.
    frames(1, 0.5f);
    EXPECT_NEAR(node->getPositionX(), 20, 1e-3);
    EXPECT_EQ(order, "ab");
}

TEST_F(ActionRuns, SpawnRunsSideBySideAsLongAsTheLongest) {
    Node* node = Node::create();
    scene->addChild(node);
    int calls = 0;
    node->runAction(Spawn::create(
        {MoveTo::create(0.2f, {100, 0}), FadeOut::create(0.4f), CallFunc::create([&] { ++calls; })}));
    // An instant inside a spawn fires in the first frame and does not wait for its longer
    // neighbours.
    frames(1);
    EXPECT_EQ(calls, 1);
    frames(17);  // 0.3 s: the move is over, the fade three quarters on (255 / 4 = 63.75)
    EXPECT_NEAR(node->getPositionX(), 100, 1e-3);
    EXPECT_EQ(node->getOpacity(), 64);
    // 24 frames make 0.4 s, the length of the fade, and only now does the whole spawn count as
    // finished.
    frames(6);
    EXPECT_EQ(node->getOpacity(), 0);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(calls, 1);
}

TEST_F(ActionRuns, RepeatRestartsItsActionEachRound) {
    Node* node = Node::create();
    scene->addChild(node);
    int rounds = 0;
    // MoveBy is relative, so each round has to take its start from where the last one ended.
    // Restarting from the first position would leave x at 10 instead of 20 and 30.
    node->runAction(Repeat::create(
        Sequence::create({MoveBy::create(0.1f, {10, 0}), CallFunc::create([&] { ++rounds; })}), 3));
    frames(12);  // two rounds of 6 frames
    EXPECT_EQ(rounds, 2);
    EXPECT_NEAR(node->getPositionX(), 20, 1e-3);
    // Three rounds need 18 frames and this reaches 24, so the spare 6 would show a fourth round.
    frames(12);
    EXPECT_EQ(rounds, 3);
    EXPECT_NEAR(node->getPositionX(), 30, 1e-3);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionRuns, ColourCycleRepeatedForeverEndsEveryCycleOnBlack) {
    const Color3B steps[] = {{0, 255, 255}, {0, 255, 0}, {255, 0, 255}, {255, 255, 0},
                             {0, 0, 255},   {255, 0, 0}, {0, 0, 0}};
    // The sequence is built from a list made at run time, here seven tints of 0.04 s, or 4 frames
    // each at the 0.01 s step used below.
    std::vector<FiniteTimeAction*> tints;
    for (const Color3B c : steps) {
        tints.push_back(TintTo::create(0.04f, c));
    }
    Node* label = Node::create();
    scene->addChild(label);
    label->runAction(RepeatForever::create(Sequence::create(tints)));
    const float dt = 0.01f;
    frames(4, dt);  // the first step is complete
    EXPECT_EQ(label->getColor(), (Color3B{0, 255, 255}));
    frames(3, dt);  // three quarters from (0, 255, 255) to (0, 255, 0): 255 / 4 = 63.75
    EXPECT_EQ(label->getColor(), (Color3B{0, 255, 64}));
    frames(21, dt);  // 28 frames = 0.28 s, one whole cycle
    EXPECT_EQ(label->getColor(), (Color3B{0, 0, 0}));
    frames(4, dt);  // the next cycle starts from black
    EXPECT_EQ(label->getColor(), (Color3B{0, 255, 255}));
    // 32 frames have passed, and 108 more make 140, exactly five cycles of 28. Small timing errors
    // carried from round to round would move the colour off black.
    frames(24 + 28 * 3, dt);
    EXPECT_EQ(label->getColor(), (Color3B{0, 0, 0}));
    EXPECT_EQ(label->getNumberOfRunningActions(), 1u);
    // The repeat has no end of its own, so it counts as running until it is stopped by hand.
    label->stopAllActions();
    EXPECT_EQ(label->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionRuns, BlinkTogglesVisibilityAndRestoresIt) {
    Node* node = Node::create();
    scene->addChild(node);
    node->runAction(Blink::create(1, 5));  // a blink every 0.2 s: hidden half, shown half
    frames(3);                             // 0.05 s
    EXPECT_FALSE(node->isVisible());
    frames(6);  // 0.15 s
    EXPECT_TRUE(node->isVisible());
    // 60 frames complete the full second, and the node must be left visible.
    frames(51);
    EXPECT_TRUE(node->isVisible());

    Node* gauge = Node::create();
    scene->addChild(gauge);
    // One blink of 0.08 s hides the node for the first 0.04 s. Two frames are about 0.033 s, so
    // the stop below lands in the hidden half and has to bring the node back.
    gauge->runAction(RepeatForever::create(Blink::create(0.08f, 1)));
    frames(2);
    EXPECT_FALSE(gauge->isVisible());
    gauge->stopAllActions();
    EXPECT_TRUE(gauge->isVisible());
}

TEST_F(ActionRuns, RemoveSelfEndsTheSequenceWithTheNode) {
    bool afterwards = false;
    Node* panel = Node::create();
    scene->addChild(panel);
    // The removal falls due at frame 6. The callback behind it belongs to the same sequence and
    // must be dropped with the node.
    panel->runAction(Sequence::create(
        {DelayTime::create(0.1f), RemoveSelf::create(), CallFunc::create([&] { afterwards = true; })}));
    frames(5);
    EXPECT_EQ(panel->getParent(), scene);
    frames(1);
    // The test holds no reference to the panel, so from here on it looks only at the scene and the
    // flag.
    EXPECT_EQ(scene->getChildrenCount(), 0u);  // and the panel is gone with its actions
    frames(10);
    EXPECT_FALSE(afterwards);
}

TEST_F(ActionRuns, CallbackMayRemoveAndDeleteOtherNodesWithActions) {
    Node* a = Node::create();
    Node* b = Node::create();
    scene->addChild(a);
    scene->addChild(b);
    b->runAction(MoveTo::create(1, {100, 0}));
    // The callback removes a node with a move still running and then the very node whose action is
    // calling it. The action pass must survive both.
    a->runAction(CallFunc::create([&] {
        b->removeFromParent();  // b dies here, in the middle of the action pass
        a->removeFromParent();
    }));
    // The callback fires in the first frame. The other two walk the actions again, where a stale
    // entry for either node would show.
    frames(3);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_EQ(Director::instance().getActionManager().numberOfRunningActions(), 0u);
}

TEST_F(ActionRuns, ActionsFreezeWhileTheNodeIsOutOfTheSceneOrPaused) {
    Node* node = Node::create();
    // Keeps the node alive while it has no parent.
    node->retain();
    scene->addChild(node);
    node->runAction(MoveTo::create(0.2f, {120, 0}));
    frames(6);  // half of it
    EXPECT_NEAR(node->getPositionX(), 60, 1e-3);
    // Passing false leaves the action attached but frozen. The 30 frames that follow would easily
    // cover the 6 it still needs.
    node->removeFromParentAndCleanup(false);
    frames(30);
    EXPECT_NEAR(node->getPositionX(), 60, 1e-3);
    scene->addChild(node);
    // The move picks up at frame 6 of 12, and 3 more give 120 * 9 / 12 = 90.
    frames(3);
    EXPECT_NEAR(node->getPositionX(), 90, 1e-3);
    node->pause();
    frames(30);
    EXPECT_NEAR(node->getPositionX(), 90, 1e-3);
    node->resume();
    frames(3);
    EXPECT_NEAR(node->getPositionX(), 120, 1e-3);

    // Run before it is in the scene: waits until it enters.
    Node* later = Node::create();
    later->retain();
    later->runAction(MoveTo::create(0.1f, {50, 0}));
    // The move needs only 6 frames, so 10 would finish it if it ran outside the scene.
    frames(10);
    EXPECT_EQ(later->getPositionX(), 0);
    scene->addChild(later);
    frames(6);
    EXPECT_NEAR(later->getPositionX(), 50, 1e-3);
    later->release();
    node->release();
}

TEST_F(ActionRuns, CleanupStopsActionsForGood) {
    Node* node = Node::create();
    node->retain();
    scene->addChild(node);
    node->runAction(MoveTo::create(0.2f, {120, 0}));
    frames(6);
    // Unlike a removal with false, cleanup discards the action, so adding the node again leaves x
    // at the 60 it had reached.
    node->removeFromParentAndCleanup(true);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    scene->addChild(node);
    frames(30);
    EXPECT_NEAR(node->getPositionX(), 60, 1e-3);
    node->release();
}

TEST_F(ActionRuns, OneActionRunsOnOneNodeAtATime) {
    Node* a = Node::create();
    Node* b = Node::create();
    scene->addChild(a);
    scene->addChild(b);
    Action* move = MoveTo::create(0.1f, {10, 0});
    a->runAction(move);
    // The action already belongs to the first node, so this second run has no effect: b stays at 0
    // while a completes its move.
    b->runAction(move);
    frames(6);
    EXPECT_NEAR(a->getPositionX(), 10, 1e-3);
    EXPECT_EQ(b->getPositionX(), 0);
}

TEST_F(ActionRuns, ActionsAreFoundAndStoppedByTag) {
    Node* node = Node::create();
    scene->addChild(node);
    Action* fade = FadeOut::create(1);
    fade->setTag(3);
    node->runAction(fade);
    node->runAction(MoveTo::create(1, {10, 0}));
    EXPECT_EQ(node->getActionByTag(3), fade);
    EXPECT_EQ(node->getNumberOfRunningActions(), 2u);
    // Stopped before any frame has run, so the fade leaves the opacity at 255 and the untagged
    // move carries on alone.
    node->stopActionByTag(3);
    EXPECT_EQ(node->getActionByTag(3), nullptr);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    frames(6);
    EXPECT_EQ(node->getOpacity(), 255);
}

TEST_F(ActionRuns, CompositesRefuseNothingToRun) {
    // A list holding only nulls counts as empty. Each factory here answers with null, so callers
    // must be ready for it.
    EXPECT_EQ(Sequence::create({nullptr, nullptr}), nullptr);
    EXPECT_EQ(Spawn::create({}), nullptr);
    EXPECT_EQ(Repeat::create(nullptr, 2), nullptr);
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
    EXPECT_EQ(EaseSineOut::create(nullptr), nullptr);
    // A repeat of something without duration takes a frame a round, never spins.
    Node* node = Node::create();
    scene->addChild(node);
    int calls = 0;
    // The inner sequence lasts no time, so a repeat that looped until time was used up would never
    // return. One round per frame gives 5 calls in 5 frames.
    node->runAction(RepeatForever::create(Sequence::create({CallFunc::create([&] { ++calls; })})));
    frames(5);
    EXPECT_EQ(calls, 5);
}
