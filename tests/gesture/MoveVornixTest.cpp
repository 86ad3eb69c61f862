/*
 * Drives the actions of MoveVornix on a real node by stepping the director's main loop by hand, so
 * no test waits for a clock. The fixture hangs one node in a running scene, run() turns a time
 * into whole frames, and the tests read colour and opacity in between. The director is shared by
 * the whole process, so it is reset before and after each test.
 */
#include "kit/MoveVornix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/Director.h"
#include "engine/Scene.h"

namespace {

using engine::Color3B;
using engine::Director;

class MoveVornixTest : public testing::Test {
  protected:
    void SetUp() override {
        Director::instance().reset();
        scene = engine::Scene::create();
        node = engine::Node::create();
        scene->addChild(node);
        Director::instance().runWithScene(scene);
    }
    void TearDown() override { Director::instance().reset(); }
    // Frames of 10 ms, so that the steps of 0.04 s fall on frame boundaries.
    void run(float seconds) {
        // The added 0.5 rounds to the nearest frame: 0.15 / 0.01 can come out just under 15, which
        // the cast alone would cut to 14.
        const int n = static_cast<int>(seconds / 0.01f + 0.5f);
        for (int i = 0; i < n; ++i) {
            Director::instance().mainLoop(0.01f);
        }
    }
    engine::Scene* scene = nullptr;
    engine::Node* node = nullptr;
};

TEST_F(MoveVornixTest, FadeReachesItsOpacityOverTheDuration) {
    node->setOpacity(0);
    node->runAction(MoveVornix::fade(0.3f, 255));
    run(0.15f);
    EXPECT_GT(node->getOpacity(), 0);
    EXPECT_LT(node->getOpacity(), 255);
    // 15 and 16 frames make 0.31 s, one frame past the fade's end, so rounding in the summed frame
    // times cannot leave it unfinished.
    run(0.16f);
    EXPECT_EQ(node->getOpacity(), 255);

    node->runAction(MoveVornix::fade(0.3f, 0));
    run(0.31f);
    EXPECT_EQ(node->getOpacity(), 0);
}

TEST_F(MoveVornixTest, ColourCycleOfType4) {
    node->setColor(Color3B::white());
    node->runAction(MoveVornix::lampBlink(4));
    const Color3B steps[] = {{0, 255, 255},  {0, 255, 0}, {255, 0, 255},  {255, 255, 0},
                             {80, 150, 255}, {255, 0, 0}, {255, 255, 255}};
    for (int cycle = 0; cycle < 3; ++cycle) {
        for (const Color3B c : steps) {
            run(0.04f);
            EXPECT_EQ(node->getColor(), c) << "cycle " << cycle;
        }
    }
    EXPECT_EQ(node->getOpacity(), 255);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);  // it goes on for ever
}

// The own row's text, white tinted by the cycle, against the darkest board it lies on: at every
// moment the contrast is at least the 3 : 1 that large text needs to be read.
TEST_F(MoveVornixTest, TheColourCycleIsLegibleOnTheBoardsAtEveryMoment) {
    const auto luminance = [](Color3B c) {
        const auto linear = [](uint8_t v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
    };
    const double board = luminance({10, 14, 28});
    node->setColor(Color3B::white());
    node->runAction(MoveVornix::lampBlink(4));
    double lowest = 100;
    // Seven steps of 4 frames make a cycle of 28, so this samples two cycles frame by frame,
    // between the steps too.
    for (int i = 0; i < 2 * 28; ++i) {
        run(0.01f);
        // The board's luminance is about 0.0046, so 3 : 1 needs about 0.114 from the text; pure
        // red, the darkest of the seven steps, has 0.2126 and reaches about 4.8.
        lowest = std::min(lowest, (luminance(node->getColor()) + 0.05) / (board + 0.05));
    }
    EXPECT_GE(lowest, 3.0);
}

TEST_F(MoveVornixTest, OtherTypesBlinkTheOpacityOnceASecond) {
    node->setColor({10, 20, 30});
    node->runAction(MoveVornix::lampBlink(1));
    for (int cycle = 0; cycle < 2; ++cycle) {
        run(0.5f);
        EXPECT_EQ(node->getOpacity(), 0);
        run(0.5f);
        EXPECT_EQ(node->getOpacity(), 255);
    }
    EXPECT_EQ(node->getColor(), (Color3B{10, 20, 30}));
}

}  // namespace
