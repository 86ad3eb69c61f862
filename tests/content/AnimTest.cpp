// The animation player kit: reading files, selecting data sets, playing, frame advance, blending,
// and files that must be refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "ContentPaths.h"
#include "anim/AnimationData.h"
#include "anim/Player.h"
#include "anim/ResourceManager.h"
#include "engine/FileUtils.h"
#include "engine/NullRenderer.h"

namespace {

// Keeps the quads a player draws.
class QuadRecorder : public engine::NullRenderer {
  public:
    void drawQuad(const engine::Texture*, const engine::QuadVertex (&corners)[4]) override {
        quads.push_back({corners[0], corners[1], corners[2], corners[3]});
    }
    std::vector<std::vector<engine::QuadVertex>> quads;
};

// Two animations of 10 frames at 10 frames a second: "a" moves a red square from x 0 to x 90 and
// back; "b" holds a blue square at x 100.
const char* kTwoLooks = R"(velnari-anim 1
# two looks
dataset test
fps 10
animation a 10
part square
key 0 0 0 10 10 0 255 0 0 255
key 5 90 0 10 10 0 255 0 0 255
animation b 10
part square
key 0 100 0 10 10 0 0 0 255 255
)";

engine::DrawState plainState() {
    engine::DrawState s;
    s.world = engine::AffineTransform{1, 0, 0, 1, 0, 0};
    s.displayedColor = {255, 255, 255};
    s.displayedOpacity = 255;
    return s;
}

float centreX(const std::vector<engine::QuadVertex>& q) {
    return (q[0].position.x + q[2].position.x) / 2;
}

class AnimKit : public ::testing::Test {
  protected:
    void SetUp() override {
        anim::ResourceManager::instance().removeAll();
        std::vector<anim::Problem> problems;
        ASSERT_TRUE(anim::ResourceManager::instance().addDataFromText(kTwoLooks, &problems));
        EXPECT_TRUE(problems.empty());
        player = new anim::Player();
        ASSERT_TRUE(player->init());
    }
    void TearDown() override {
        player->release();
        anim::ResourceManager::instance().removeAll();
    }
    float drawnX() {
        QuadRecorder r;
        player->draw(r, plainState());
        EXPECT_EQ(r.quads.size(), 1u);
        return r.quads.empty() ? NAN : centreX(r.quads[0]);
    }
    anim::Player* player = nullptr;
};

TEST_F(AnimKit, PlaysFromTheStartFrameAndAdvancesWithTime) {
    ASSERT_TRUE(player->setData("test"));
    ASSERT_TRUE(player->play("a", 0, 2));
    EXPECT_EQ(player->getFrameNo(), 2);
    EXPECT_FLOAT_EQ(drawnX(), 36);  // 2/5 of the way from 0 to 90
    player->update(0.1f);           // one frame at 10 frames a second
    EXPECT_EQ(player->getFrameNo(), 3);
    player->update(0.25f);  // frame 5.5, on the way back toward the first key at frame 10
    EXPECT_EQ(player->getFrameNo(), 5);
    EXPECT_FLOAT_EQ(drawnX(), 81);
    player->update(0.25f);  // frame 8
    EXPECT_FLOAT_EQ(drawnX(), 36);
}

TEST_F(AnimKit, LoopsForEverWithZeroAndStopsAfterTheGivenLoops) {
    ASSERT_TRUE(player->setData("test"));
    ASSERT_TRUE(player->play("a", 0, 0));
    player->update(2.25f);  // 22.5 frames: two loops and two and a half frames
    EXPECT_EQ(player->getFrameNo(), 2);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->getLoopsDone(), 2);

    ASSERT_TRUE(player->play("a", 2, 8));
    player->update(0.5f);  // frame 13: first loop done
    EXPECT_TRUE(player->isPlaying());
    player->update(1.0f);  // past the end of the second loop: stays on the last frame
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->getFrameNo(), 9);
    player->update(1.0f);
    EXPECT_EQ(player->getFrameNo(), 9);
}

TEST_F(AnimKit, AHugeOrBrokenFrameTimeKeepsTheFrameInRange) {
    ASSERT_TRUE(player->setData("test"));
    ASSERT_TRUE(player->play("a", 0, 3));
    player->update(1e30f);  // a frame clock that stood still for ages
    EXPECT_GE(player->getFrameNo(), 0);
    EXPECT_LE(player->getFrameNo(), 9);
    EXPECT_TRUE(player->isPlaying());
    const int frame = player->getFrameNo();
    for (float dt : {NAN, INFINITY, -1.0f, 0.0f}) {
        player->update(dt);
        EXPECT_EQ(player->getFrameNo(), frame);
    }
    player->update(0.25f);  // 2.5 frames on from a whole frame
    EXPECT_EQ(player->getFrameNo(), (frame + 2) % 10);
}

TEST_F(AnimKit, ClampsTheStartFrame) {
    ASSERT_TRUE(player->setData("test"));
    struct Case {
        int start, frame;
    };
    for (const Case c : {Case{-5, 0}, {0, 0}, {9, 9}, {10, 9}, {1 << 30, 9}}) {
        SCOPED_TRACE(c.start);
        ASSERT_TRUE(player->play("a", 0, c.start));
        EXPECT_EQ(player->getFrameNo(), c.frame);
    }
}

TEST_F(AnimKit, ChangingTheLookBlendsFromTheSameFrame) {
    ASSERT_TRUE(player->setData("test"));
    ASSERT_TRUE(player->play("a", 0, 5));  // x 90
    const int frame = player->getFrameNo();
    ASSERT_TRUE(player->play("b", 0, frame));
    EXPECT_EQ(player->getFrameNo(), 5);
    EXPECT_EQ(player->getPlayAnimeName(), "b");
    EXPECT_FLOAT_EQ(drawnX(), 90);  // nothing has moved yet
    // Half-way through the blend: "a" has moved on to frame 7.5 (x 45), "b" holds x 100.
    player->update(anim::Player::kBlendSeconds / 2);
    EXPECT_NEAR(drawnX(), (45.0f + 100.0f) / 2, 1e-3);
    player->update(anim::Player::kBlendSeconds);
    EXPECT_FLOAT_EQ(drawnX(), 100);
}

TEST_F(AnimKit, UnknownNamesLeaveThePlayerAsItWas) {
    EXPECT_FALSE(player->play("a"));  // no data set yet
    EXPECT_FALSE(player->setData("nope"));
    ASSERT_TRUE(player->setData("test"));
    ASSERT_TRUE(player->play("a", 0, 4));
    EXPECT_FALSE(player->play("normal/13"));
    EXPECT_EQ(player->getPlayAnimeName(), "a");
    EXPECT_EQ(player->getFrameNo(), 4);
    QuadRecorder r;
    anim::Player* idle = new anim::Player();
    ASSERT_TRUE(idle->init());
    idle->draw(r, plainState());
    EXPECT_TRUE(r.quads.empty());
    EXPECT_EQ(idle->getFrameNo(), 0);
    idle->release();
}

TEST_F(AnimKit, DrawsInThePlayersSpaceWithItsOpacity) {
    ASSERT_TRUE(player->setData("test"));
    ASSERT_TRUE(player->play("b"));
    engine::DrawState s = plainState();
    s.world = engine::AffineTransform{1, 0, 0, 1, 320, 568};
    s.displayedOpacity = 51;
    QuadRecorder r;
    player->draw(r, s);
    ASSERT_EQ(r.quads.size(), 1u);
    EXPECT_FLOAT_EQ(r.quads[0][0].position.x, 415);  // 320 + 100 − 5
    EXPECT_FLOAT_EQ(r.quads[0][2].position.y, 573);  // 568 + 5
    EXPECT_EQ(r.quads[0][0].color.a, 51);
    EXPECT_EQ(r.quads[0][0].color.b, 255);
}

TEST(AnimFile, RefusesMalformedText) {
    const std::string head = "velnari-anim 1\ndataset d\nanimation a 10\npart p\n";
    struct Case {
        std::string text;
        int line;
    };
    const Case cases[] = {
        {"", 0},
        {"velnari-anim 2\n", 1},
        {"velnari-anim 1\nanimation a 10\n", 2},
        {head + "key 10 0 0 1 1 0 1 2 3 4\n", 5},                          // frame past the end
        {head + "key 3 0 0 1 1 0 1 2 3 4\nkey 3 0 0 1 1 0 1 2 3 4\n", 6},  // frames must rise
        {head + "key 0 nan 0 1 1 0 1 2 3 4\n", 5},
        {head + "key 0 1e30 0 1 1 0 1 2 3 4\n", 5},
        {head + "key 0 0 0 -1 1 0 1 2 3 4\n", 5},
        {head + "key 0 0 0 1 1 0 1 2 3 256\n", 5},
        {head + "key 0 0 0 1 1 0 1 2 3\n", 5},
        {head + "\n", 0},  // a part without keys
        {"velnari-anim 1\ndataset d\nanimation a 0\n", 3},
        {"velnari-anim 1\ndataset d\nfps 0\n", 3},
        {"velnari-anim 1\ndataset d\ndataset d\n", 3},
        {"velnari-anim 1\ndataset d\n" + std::string(5000, 'x') + "\n", 3},
        {"velnari-anim 1\nfrobnicate\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        std::vector<anim::Problem> problems;
        const anim::AnimationFile file = anim::parseAnimationText(c.text, problems);
        EXPECT_TRUE(file.dataSets.empty());
        ASSERT_FALSE(problems.empty());
        EXPECT_EQ(problems.front().line, c.line);
        EXPECT_FALSE(anim::ResourceManager::instance().addDataFromText(c.text));
    }
}

TEST(AnimFile, AMissingOrBrokenFileRegistersNothing) {
    auto& files = engine::FileUtils::instance();
    const auto dir = std::filesystem::temp_directory_path() / ("velnari-anim-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "game" / "bg");
    {
        std::ofstream(dir / "game" / "bg" / "bg.ssbp")
            << "velnari-anim 1\ndataset bg\nanimation x 5\npart p\nkey 9\n";
    }
    files.setSearchPaths({dir.string() + "/"});
    anim::ResourceManager::instance().removeAll();
    std::vector<anim::Problem> problems;
    EXPECT_FALSE(anim::ResourceManager::instance().addData("game/bg/missing.ssbp", &problems));
    EXPECT_EQ(problems.size(), 1u);
    EXPECT_FALSE(anim::ResourceManager::instance().addData("game/bg/bg.ssbp", &problems));
    EXPECT_FALSE(problems.empty());
    EXPECT_EQ(anim::ResourceManager::instance().find("bg"), nullptr);
    anim::Player* p = new anim::Player();
    ASSERT_TRUE(p->init());
    EXPECT_FALSE(p->setData("bg"));
    EXPECT_FALSE(p->play("normal/1"));
    p->update(1.0f);
    EXPECT_EQ(p->getFrameNo(), 0);
    p->release();
    std::filesystem::remove_all(dir);
}

// The packaged background: the data set "bg" with twelve looks that share their length and their
// parts, so that a change of look continues from the same frame.
TEST(PackagedBackground, HasTwelveLooksOfOneDesign) {
    engine::FileUtils::instance().setSearchPaths({contenttest::assetsDir()});
    anim::ResourceManager::instance().removeAll();
    std::vector<anim::Problem> problems;
    ASSERT_TRUE(anim::ResourceManager::instance().addData("game/bg/bg.ssbp", &problems))
        << (problems.empty() ? "" : problems.front().message);
    const auto set = anim::ResourceManager::instance().find("bg");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->animations.size(), 12u);
    const anim::Animation* first = set->find("normal/1");
    ASSERT_NE(first, nullptr);
    std::set<std::array<int, 3>> skies;
    for (int n = 1; n <= 12; ++n) {
        SCOPED_TRACE(n);
        const anim::Animation* a = set->find("normal/" + std::to_string(n));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->frameCount, first->frameCount);
        ASSERT_EQ(a->parts.size(), first->parts.size());
        for (std::size_t i = 0; i < a->parts.size(); ++i) {
            EXPECT_EQ(a->parts[i].name, first->parts[i].name);
        }
        // The sky covers the whole field.
        const anim::Pose sky = a->parts[0].sample(0, a->frameCount);
        EXPECT_GE(sky.width, 640);
        EXPECT_GE(sky.height, 1136);
        skies.insert(
            {static_cast<int>(sky.top[0]), static_cast<int>(sky.top[1]), static_cast<int>(sky.top[2])});
    }
    // Twelve looks a player can tell apart: no two skies have the same colour.
    EXPECT_EQ(skies.size(), 12u);

    anim::Player* p = new anim::Player();
    ASSERT_TRUE(p->init());
    ASSERT_TRUE(p->setData("bg"));
    ASSERT_TRUE(p->play("normal/1", 0, 0));
    for (int i = 0; i < 90; ++i) {
        p->update(1.0f / 60);
    }
    EXPECT_EQ(p->getFrameNo(), 45);  // 1.5 s at 30 frames a second
    QuadRecorder r;
    p->draw(r, plainState());
    EXPECT_GE(r.quads.size(), 2u);
    p->release();
    anim::ResourceManager::instance().removeAll();
}

}  // namespace
