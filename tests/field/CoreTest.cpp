/*
 * Exercises the play field node and its effects against pictures and an animation file that the
 * fixture writes to a temporary folder. Each test gets a fresh field in the running scene, drives
 * it through its public calls, moves time on with step() in frames of 1/60 s and reads the result
 * back from the node tree. Sprites are told apart by the path their texture was loaded from, so
 * the checks depend on the fixture's picture names. The two frame-by-frame tests work out the
 * picture due from the elapsed frames with expectedFrame().
 */
#include <cmath>
#include <set>

#include "FieldFixture.h"
#include "anim/Player.h"
#include "anim/ResourceManager.h"
#include "play/field/ClearAnime.h"
#include "play/field/Core.h"
#include "play/field/Explode.h"
#include "play/field/LineLight.h"

namespace {

using fieldtest::countOf;
using fieldtest::pictureOf;

class CoreTest : public fieldtest::FieldTest {
  protected:
    void SetUp() override {
        FieldTest::SetUp();
        // The pictures and the animation file must be on disk before Core::create(): a field
        // created without them has no lights, no pulse and no background player.
        addFieldPictures();
        addBackgroundAnimation();
        core_ = Core::create();
        ASSERT_NE(core_, nullptr);
        core_->setPosition(320, 568);
        scene()->addChild(core_, 1);
    }

    Core* core_ = nullptr;
};

TEST_F(CoreTest, BuildsLanesLightsAndTheJudgementLine) {
    EXPECT_EQ(core_->getContentSize(), (engine::Size{640, 1136}));
    for (int lane = 1; lane <= 5; ++lane) {
        LineLight* light = core_->getLight(lane);
        ASSERT_NE(light, nullptr);
        // Lanes are 123 apart: lane 1 is at x = 74, lane 2 at 197, lane 5 at 566. The later tests
        // use the same spots for their hit effects.
        EXPECT_EQ(light->getPosition(), (engine::Vec2{123.0f * lane - 49, 241}));
        EXPECT_EQ(light->getAnchorPoint(), (engine::Vec2{0.5f, 0}));
        EXPECT_EQ(light->getOpacity(), 0);
        EXPECT_TRUE(light->isReleased());
    }
    // Lanes count from 1, so 0 and 6 are the nearest numbers outside the range; both give null.
    EXPECT_EQ(core_->getLight(0), nullptr);
    EXPECT_EQ(core_->getLight(6), nullptr);
    // 5 lights, 5 lanes, the line, the pulse, the line's top and 5 lane markers.
    int lanes = 0, markers = 0;
    for (engine::Node* child : core_->getChildren()) {
        // Each comparison adds 0 or 1. A child counts only if both its picture and its height
        // match.
        lanes += pictureOf(child) == "game/lane.png" && child->getPositionY() == 568;
        markers += pictureOf(child) == "game/judgment01.png" && child->getPositionY() == 241;
    }
    EXPECT_EQ(lanes, 5);
    EXPECT_EQ(markers, 5);
    ASSERT_NE(core_->getPulse(), nullptr);
    EXPECT_EQ(pictureOf(core_->getPulse()), "game/judgment03.png");
}

TEST_F(CoreTest, ThePulseFollowsTheBeat) {
    struct Case {
        float v;
        float scale;
        int opacity;
    };
    // Within 0 to 1 the scale is 0.5 + 1.5 v and the opacity 55 + 200 v, so 0.25 gives 0.875 and
    // 105. Values outside are held at the nearer end, and NaN counts as 0.
    for (const Case c : {Case{0, 0.5f, 55},
                         {1, 2.0f, 255},
                         {0.5f, 1.25f, 155},
                         {0.25f, 0.875f, 105},
                         {-0.5f, 0.5f, 55},
                         {3.0f, 2.0f, 255},
                         {std::nanf(""), 0.5f, 55}}) {
        SCOPED_TRACE(c.v);
        core_->waveBlink(c.v);
        EXPECT_FLOAT_EQ(core_->getPulse()->getScale(), c.scale);
        EXPECT_EQ(core_->getPulse()->getOpacity(), c.opacity);
    }
}

TEST_F(CoreTest, ALaneLightsUpOnceAndFadesWhenReleased) {
    LineLight* light = core_->getLight(3);
    core_->setLight(false, 3);
    step();
    // The same state again must not start the 0.03 s light-up over.
    core_->setLight(false, 3);
    EXPECT_EQ(light->getNumberOfRunningActions(), 1u);
    // Two frames make 0.033 s, just past the end of the light-up. Had the second call started it
    // over, only 0.017 s would have run and the opacity would still be short of 255.
    step();
    EXPECT_EQ(light->getOpacity(), 255);
    EXPECT_FLOAT_EQ(light->getScale(), 1.2f);
    EXPECT_FALSE(light->isReleased());
    EXPECT_EQ(core_->getLight(2)->getOpacity(), 0);

    core_->setLight(true, 3);
    step(9);  // half-way through 0.3 s
    EXPECT_GT(light->getOpacity(), 0);
    EXPECT_LT(light->getOpacity(), 255);
    // Nineteen frames in all, 0.317 s, so the fade has just ended.
    step(10);
    EXPECT_EQ(light->getOpacity(), 0);
    EXPECT_FLOAT_EQ(light->getScale(), 1.0f);
    EXPECT_TRUE(light->isReleased());
}

TEST_F(CoreTest, LanesOutsideOneToFiveAreIgnored) {
    for (int lane : {-1, 0, 6, 1000}) {
        core_->setLight(false, lane);
    }
    for (int lane = 1; lane <= 5; ++lane) {
        EXPECT_TRUE(core_->getLight(lane)->isReleased());
    }
}

TEST_F(CoreTest, EveryFourthBarLineChangesTheBackgroundAnimation) {
    for (int bar = 1; bar <= 3; ++bar) {
        // The first three calls only count up; the fourth picks a new look and puts the counter
        // back to 0.
        core_->changeColor();
        EXPECT_EQ(core_->getLastAnimation(), 1) << bar;
        EXPECT_EQ(core_->getBarCounter(), bar);
    }
    core_->changeColor();
    EXPECT_NE(core_->getLastAnimation(), 1);
    EXPECT_EQ(core_->getPreviousAnimation(), 1);
    EXPECT_EQ(core_->getBarCounter(), 0);

    std::set<int> seen;
    for (int change = 0; change < 300; ++change) {
        const int last = core_->getLastAnimation();
        const int previous = core_->getPreviousAnimation();
        for (int bar = 0; bar < 3; ++bar) {
            core_->changeColor();
        }
        EXPECT_EQ(core_->getLastAnimation(), last);
        core_->changeColor();
        const int next = core_->getLastAnimation();
        EXPECT_GE(next, 1);
        EXPECT_LE(next, 12);
        EXPECT_NE(next, last);
        // Neither the look being replaced nor the one before it may come next, so two looks cannot
        // simply alternate.
        EXPECT_NE(next, previous);
        EXPECT_EQ(core_->getPreviousAnimation(), last);
        seen.insert(next);
    }
    // Each value was checked to lie in 1 to 12, so twelve distinct ones mean that no look is left
    // out.
    EXPECT_EQ(seen.size(), 12u);
}

TEST_F(CoreTest, TheBackgroundChangesLookFromTheSameFrame) {
    anim::Player* player = core_->getBackgroundPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->getParent(), core_);
    EXPECT_EQ(player->getPosition(), (engine::Vec2{320, 568}));
    EXPECT_EQ(player->getPlayAnimeName(), "normal/1");
    step(30);  // half a second: frame 15 of the look at 30 frames a second
    const int frame = player->getFrameNo();
    // Thirty additions of a float 1/60 may fall just short of half a second, so frame 14 is
    // accepted too.
    EXPECT_GE(frame, 14);
    EXPECT_LE(frame, 15);
    for (int bar = 0; bar < 3; ++bar) {
        core_->changeColor();
    }
    EXPECT_EQ(player->getPlayAnimeName(), "normal/1");
    core_->changeColor();
    EXPECT_EQ(player->getPlayAnimeName(), "normal/" + std::to_string(core_->getLastAnimation()));
    // No step() has run since the frame was read, so it must be equal: the new look goes on from
    // there instead of starting at its beginning.
    EXPECT_EQ(player->getFrameNo(), frame);
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(CoreTest, HitEffectsGoOnTheFieldExceptForAHoldStart) {
    // The field itself turns kind 6 away; Explode::create() does build an effect for it, as the
    // next test's table shows.
    core_->createExplode(6, 0, 3, {197, 241});
    EXPECT_EQ(countOf<Explode>(core_), 0);
    core_->createExplode(1, 0, 3, {197, 241});
    ASSERT_EQ(countOf<Explode>(core_), 1);
    Explode* effect = fieldtest::findFirst<Explode>(core_);
    EXPECT_EQ(effect->getPosition(), (engine::Vec2{197, 241}));
    EXPECT_EQ(effect->getLocalZOrder(), 10);
    EXPECT_EQ(effect->getParent(), core_);
}

TEST_F(CoreTest, TheEffectFollowsTheNoteKindAndFlickDirection) {
    struct Case {
        int kind;
        int pairNo;
        int effect;
        float rotation;
    };
    // A pairNo of 2 or more selects effect 4 whatever the kind. Kinds 3, 4 and 5 turn the picture
    // by 180, 270 and 90 degrees; a pairNo of 3, 4 or 5 means the same turns and wins over the
    // kind. So {4, 5} gives 90, while {3, 2} keeps the 180 of its kind.
    for (const Case c : {Case{1, 0, 1, 0},
                         {1, 1, 1, 0},
                         {2, 0, 2, 0},
                         {3, 0, 2, 180},
                         {4, 0, 2, 270},
                         {5, 0, 2, 90},
                         {6, 0, 3, 0},
                         {7, 0, 3, 0},
                         {7, 1, 3, 0},
                         {7, 2, 4, 0},
                         {3, 2, 4, 180},
                         {2, 3, 4, 180},
                         {2, 4, 4, 270},
                         {2, 5, 4, 90},
                         {4, 5, 4, 90}}) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " pairNo " << c.pairNo);
        // The judgement must make no difference to the effect or its rotation.
        for (int judgeNo : {1, 3}) {
            Explode* effect = Explode::create(c.kind, c.pairNo, judgeNo);
            ASSERT_NE(effect, nullptr);
            EXPECT_EQ(effect->getEffect(), c.effect);
            EXPECT_FLOAT_EQ(effect->getRotation(), c.rotation);
            EXPECT_EQ(pictureOf(effect), "game/effect/e" + std::to_string(c.effect) + "-1.png");
        }
    }
    EXPECT_EQ(Explode::create(9, 0, 3), nullptr);  // no such pictures: no effect
}

// The picture a frame-by-frame animation should show after `frames` frames of 1/60 s, or 0 once
// it has removed itself; -1 where the time falls too close to a step for frame timing to say.
int expectedFrame(int frames, double stepSeconds, int count) {
    // With 0.03 s a picture, 4 frames are 2.22 steps, so picture 3 is due; 2 frames are 1.11
    // steps, too close to a change, and give -1. After 13 frames, 7.22 steps, a run of 7 pictures
    // is over and the result is 0.
    const double steps = frames / 60.0 / stepSeconds;
    if (std::abs(steps - std::round(steps)) < 0.2) {
        return -1;
    }
    const int frame = static_cast<int>(steps) + 1;
    return frame > count ? 0 : frame;
}

TEST_F(CoreTest, EffectsShowSevenPicturesThenRemoveThemselves) {
    // The third value is the time each picture stays up: 0.03 s for effects 1 and 3, 0.02 s for
    // effects 2 and 4.
    for (const auto& [kind, pairNo, step_] :
         {std::tuple{1, 0, 0.03}, {2, 0, 0.02}, {7, 0, 0.03}, {7, 3, 0.02}}) {
        SCOPED_TRACE(::testing::Message() << "kind " << kind << " pairNo " << pairNo);
        core_->createExplode(kind, pairNo, 3, {74, 241});
        Explode* effect = fieldtest::findFirst<Explode>(core_);
        ASSERT_NE(effect, nullptr);
        // The effect takes itself off the field when it ends; this reference keeps it alive so
        // that its parent can still be read, and release() below gives it back.
        effect->retain();
        const int number = effect->getEffect();
        int checked = 0;
        for (int frames = 1; frames <= 16; ++frames) {
            step();
            const int expected = expectedFrame(frames, step_, Explode::kFrames);
            if (expected < 0) {
                continue;
            }
            ++checked;
            if (expected == 0) {
                EXPECT_EQ(effect->getParent(), nullptr) << frames;
                continue;
            }
            EXPECT_EQ(effect->getParent(), core_) << frames;
            EXPECT_EQ(pictureOf(effect), Explode::framePicture(number, expected)) << frames;
        }
        // Guards against a loop that skips nearly everything: 11 of the 16 frames are checked at
        // 0.03 s and 9 at 0.02 s.
        EXPECT_GT(checked, 8);
        EXPECT_EQ(effect->getParent(), nullptr);
        effect->release();
    }
}

TEST_F(CoreTest, TheClearAnimationRunsFifteenFramesAtTwentyPerSecond) {
    ClearAnime* clear = ClearAnime::create();
    ASSERT_NE(clear, nullptr);
    clear->retain();
    scene()->addChild(clear, 9);
    EXPECT_EQ(pictureOf(clear), "game/clear/1.png");
    int last = 1;
    // Fifteen pictures of 0.05 s last 0.75 s, which is 45 frames; 50 leaves room to see the
    // removal.
    for (int frames = 1; frames <= 50; ++frames) {
        step();
        const int expected = expectedFrame(frames, ClearAnime::kStepSeconds, ClearAnime::kFrames);
        if (expected < 0) {
            continue;
        }
        if (expected == 0) {
            EXPECT_EQ(clear->getParent(), nullptr) << frames;
            continue;
        }
        ASSERT_EQ(clear->getParent(), scene()) << frames;
        EXPECT_EQ(clear->getFrame(), expected) << frames;
        EXPECT_EQ(pictureOf(clear), ClearAnime::framePicture(expected)) << frames;
        EXPECT_GE(expected, last);
        last = expected;
    }
    // This is updated only while the node is still in the scene, so 15 means the last picture was
    // seen before the removal.
    EXPECT_EQ(last, 15);
    EXPECT_EQ(clear->getParent(), nullptr);
    clear->release();
}

TEST_F(CoreTest, TheFieldStandsWithoutItsPictures) {
    std::filesystem::remove_all(content_ / "game");
    // SetUp() has already built a field from these files, so the cached textures and animation
    // data must go as well, or the new field could still find them.
    engine::Director::instance().getTextureCache().clear();
    anim::ResourceManager::instance().removeAll();
    Core* bare = Core::create();
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->getBackgroundPlayer(), nullptr);
    scene()->addChild(bare);
    bare->setLight(false, 2);
    bare->waveBlink(0.7f);
    bare->createExplode(1, 0, 3, {74, 241});
    // Eight bar lines include two changes of look, which have to pass without a player.
    for (int bar = 0; bar < 8; ++bar) {
        bare->changeColor();
    }
    step(30);
    EXPECT_EQ(bare->getLight(2), nullptr);
    EXPECT_EQ(bare->getPulse(), nullptr);
    EXPECT_EQ(countOf<Explode>(bare), 0);
    EXPECT_EQ(ClearAnime::create(), nullptr);
}

}  // namespace
