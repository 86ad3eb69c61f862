/*
 * Drives a Judge node through its setters and through frame steps, then reads back the sprites and
 * labels it exposes. setJudgeKind picks the row, the digits and their places at once, so layout
 * checks need no step. Stepping advances an 18-frame counter that recolours or blinks the row, so
 * checks of colour and blinking first go through stepToCount. The FAST and SLOW labels exist once
 * showEarlyLate has been called, and they blink with the row they belong to.
 */
#include <optional>

#include "FieldFixture.h"
#include "engine/Label.h"
#include "play/field/Judge.h"

namespace {

using fieldtest::pictureOf;

class JudgeTest : public fieldtest::FieldTest {
  protected:
    // The pictures must be in place before Judge::create, which leaves out a sprite whose picture
    // is missing; getWord would then return null.
    void SetUp() override {
        FieldTest::SetUp();
        addFieldPictures();
        judge_ = Judge::create();
        ASSERT_NE(judge_, nullptr);
        scene()->addChild(judge_);
    }

    // Steps until the judge's frame counter reads `count`.
    void stepToCount(int count) {
        // The counter has 18 values, so a count that never comes ends the loop instead of hanging
        // the test. If the counter already reads `count` no step is taken; from 16 to 0 it takes
        // two, through 17.
        for (int i = 0; i < 18 && judge_->getFrameCounter() != count; ++i) {
            step();
        }
        // A failed ASSERT in a helper leaves the helper alone: the calling test carries on with
        // its next checks.
        ASSERT_EQ(judge_->getFrameCounter(), count);
    }

    Judge* judge_ = nullptr;
};

// Where a digit should be: its x relative to the base and the digit it shows.
struct DigitSpot {
    float x;
    int digit;
};

// One judgement and the layout expected for it. With each further digit, up to three, the word
// moves 12 left and the ones digit 12 right, the digits standing 24 apart: a perfect has its ones
// at 88, 100 and 112 for chains of 7, 25 and 305, with the word at -16, -28 and -40.
struct LayoutCase {
    int kind;
    int chain;
    float wordX;                         // relative to the base
    std::optional<DigitSpot> places[3];  // ones, tens, hundreds; nullopt = hidden
};

// One Judge goes through the cases in turn, so each also checks that the case before it is cleared
// away. From 1000 on no digit is shown and the word keeps its three-digit place; the empty braces
// leave all three places nullopt.
TEST_F(JudgeTest, LaysOutTheWordAndDigitsForTheChainLength) {
    const LayoutCase cases[] = {
        {terms::kGreat, 7, -16, {DigitSpot{64, 7}, std::nullopt, std::nullopt}},
        {terms::kPerfect, 7, -16, {DigitSpot{88, 7}, std::nullopt, std::nullopt}},
        {terms::kGood, 3, -16, {DigitSpot{52, 3}, std::nullopt, std::nullopt}},
        {terms::kPerfect, 25, -28, {DigitSpot{100, 5}, DigitSpot{76, 2}, std::nullopt}},
        {terms::kGreat, 40, -28, {DigitSpot{76, 0}, DigitSpot{52, 4}, std::nullopt}},
        {terms::kGood, 18, -28, {DigitSpot{64, 8}, DigitSpot{40, 1}, std::nullopt}},
        {terms::kGood, 999, -40, {DigitSpot{76, 9}, DigitSpot{52, 9}, DigitSpot{28, 9}}},
        {terms::kPerfect, 305, -40, {DigitSpot{112, 5}, DigitSpot{88, 0}, DigitSpot{64, 3}}},
        {terms::kGreat, 120, -40, {DigitSpot{88, 0}, DigitSpot{64, 2}, DigitSpot{40, 1}}},
        {terms::kPerfect, 1000, -40, {}},
        {terms::kGreat, 54321, -40, {}},
    };
    const engine::Vec2 base = judge_->getBase();
    ASSERT_EQ(base, (engine::Vec2{120, 12}));
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " chain " << c.chain);
        judge_->setJudgeKind(c.kind, c.chain);
        for (int kind = terms::kMiss; kind <= terms::kPerfect; ++kind) {
            EXPECT_EQ(judge_->getWord(kind)->isVisible(), kind == c.kind) << "word " << kind;
        }
        EXPECT_EQ(judge_->getWord(c.kind)->getPosition(), (engine::Vec2{base.x + c.wordX, base.y}));
        for (int place = Judge::kOnes; place <= Judge::kHundreds; ++place) {
            engine::Sprite* digit = judge_->getDigit(c.kind, place);
            // Places count from kOnes, which is index 0 here. For 305 the hundreds are places[2]:
            // a 3 at x = 120 + 64 = 184.
            const auto& spot = c.places[place - 1];
            EXPECT_EQ(digit->isVisible(), spot.has_value()) << "place " << place;
            if (!spot) {
                continue;
            }
            EXPECT_EQ(digit->getPosition(), (engine::Vec2{base.x + spot->x, base.y})) << "place " << place;
            EXPECT_EQ(pictureOf(digit), "game/judge/" + std::to_string(spot->digit) + ".png")
                << "place " << place;
        }
        // The other rows stay hidden, word and digits.
        for (int kind = terms::kGood; kind <= terms::kPerfect; ++kind) {
            for (int place = Judge::kOnes; kind != c.kind && place <= Judge::kHundreds; ++place) {
                EXPECT_FALSE(judge_->getDigit(kind, place)->isVisible());
            }
        }
    }
}

TEST_F(JudgeTest, AMissShowsOnlyTheMissWord) {
    judge_->setJudgeKind(terms::kPerfect, 25);
    judge_->setJudgeKind(terms::kMiss, 0);
    EXPECT_TRUE(judge_->getWord(terms::kMiss)->isVisible());
    EXPECT_EQ(judge_->getWord(terms::kMiss)->getPosition(), judge_->getBase());
    EXPECT_EQ(pictureOf(judge_->getWord(terms::kMiss)), "game/judge/miss.png");
    for (int kind = terms::kGood; kind <= terms::kPerfect; ++kind) {
        EXPECT_FALSE(judge_->getWord(kind)->isVisible());
        for (int place = Judge::kOnes; place <= Judge::kHundreds; ++place) {
            EXPECT_FALSE(judge_->getDigit(kind, place)->isVisible());
        }
    }
    // Many frames later the miss is still the only thing shown: it neither blinks nor cycles.
    step(40);
    EXPECT_TRUE(judge_->getWord(terms::kMiss)->isVisible());
    EXPECT_FALSE(judge_->getWord(terms::kPerfect)->isVisible());
}

// The chain of 12 puts a 2 in the ones place; had 13 or 14 been taken, it would be a 3 or a 4. A
// miss has no digit sprites, so getDigit answers null for it just as getWord does for kind 4.
TEST_F(JudgeTest, AKindOutsideTheFourJudgementsChangesNothing) {
    judge_->setJudgeKind(terms::kGreat, 12);
    judge_->setJudgeKind(4, 13);
    judge_->setJudgeKind(-1, 14);
    EXPECT_EQ(judge_->getKind(), terms::kGreat);
    EXPECT_EQ(pictureOf(judge_->getDigit(terms::kGreat, Judge::kOnes)), "game/judge/2.png");
    EXPECT_EQ(judge_->getWord(4), nullptr);
    EXPECT_EQ(judge_->getDigit(terms::kMiss, Judge::kOnes), nullptr);
}

TEST_F(JudgeTest, TheFrameCounterRunsFromZeroToSeventeen) {
    stepToCount(17);
    step();
    EXPECT_EQ(judge_->getFrameCounter(), 0);
    step();
    EXPECT_EQ(judge_->getFrameCounter(), 1);
}

// The colour changes at counts 1, 4, 7, 10, 13 and 16, two rounds of three colours in one run of
// the counter. The yellow set at 16 lasts through 17 and 0, so the wrap falls inside a colour. The
// cases follow the counter's order to keep the stepping short.
TEST_F(JudgeTest, APerfectCyclesMagentaCyanYellow) {
    const engine::Color3B magenta{255, 0, 255}, cyan{0, 255, 255}, yellow{255, 255, 0};
    judge_->setJudgeKind(terms::kPerfect, 25);
    struct Case {
        int count;
        engine::Color3B colour;
    };
    // Each count sets the colour, which then holds until the next change.
    for (const Case c : {Case{1, magenta},
                         {3, magenta},
                         {4, cyan},
                         {6, cyan},
                         {7, yellow},
                         {9, yellow},
                         {10, magenta},
                         {13, cyan},
                         {16, yellow},
                         {0, yellow}}) {
        SCOPED_TRACE(c.count);
        stepToCount(c.count);
        EXPECT_EQ(judge_->getWord(terms::kPerfect)->getColor(), c.colour);
        for (int place = Judge::kOnes; place <= Judge::kHundreds; ++place) {
            EXPECT_EQ(judge_->getDigit(terms::kPerfect, place)->getColor(), c.colour);
        }
        // Cycling colour does not blink: the two digits of 25 stay up, the hundreds stays down.
        EXPECT_TRUE(judge_->getWord(terms::kPerfect)->isVisible());
        EXPECT_TRUE(judge_->getDigit(terms::kPerfect, Judge::kTens)->isVisible());
        EXPECT_FALSE(judge_->getDigit(terms::kPerfect, Judge::kHundreds)->isVisible());
    }
}

// The row switches at the same counts as a perfect's colour: on at 1, 7 and 13, off at 4, 10 and
// 16, each state lasting three frames. Digits the chain does not use stay hidden in the on state
// too.
TEST_F(JudgeTest, GreatAndGoodBlinkTheirWordAndShownDigits) {
    struct Case {
        int kind;
        int chain;
        int count;
        bool shown;
    };
    for (const Case c : {Case{terms::kGreat, 25, 4, false},
                         {terms::kGreat, 25, 6, false},
                         {terms::kGreat, 25, 7, true},
                         {terms::kGreat, 25, 10, false},
                         {terms::kGreat, 25, 13, true},
                         {terms::kGreat, 25, 16, false},
                         {terms::kGreat, 25, 1, true},
                         {terms::kGood, 7, 4, false},
                         {terms::kGood, 7, 7, true}}) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " count " << c.count);
        // Set when the kind changes, not for each case: setJudgeKind shows the row at once, which
        // would cut short the off state that has to last from 4 to 6.
        if (judge_->getKind() != c.kind) {
            judge_->setJudgeKind(c.kind, c.chain);
        }
        stepToCount(c.count);
        EXPECT_EQ(judge_->getWord(c.kind)->isVisible(), c.shown);
        const int digits = c.chain >= 10 ? 2 : 1;
        for (int place = Judge::kOnes; place <= Judge::kHundreds; ++place) {
            EXPECT_EQ(judge_->getDigit(c.kind, place)->isVisible(), c.shown && place <= digits) << place;
        }
        // The colour stays the row's own.
        const engine::Color3B own =
            c.kind == terms::kGreat ? engine::Color3B{255, 255, 0} : engine::Color3B{0, 255, 255};
        EXPECT_EQ(judge_->getWord(c.kind)->getColor(), own);
    }
}

// The row is on at 7 and 13 and off at 10, so the digits are checked in both states. The loop ends
// on 13, an on state, and so the word must be visible after it.
TEST_F(JudgeTest, AChainOfAThousandBlinksTheWordWithoutDigits) {
    judge_->setJudgeKind(terms::kGood, 1234);
    for (int count : {7, 10, 13}) {
        stepToCount(count);
        for (int place = Judge::kOnes; place <= Judge::kHundreds; ++place) {
            EXPECT_FALSE(judge_->getDigit(terms::kGood, place)->isVisible()) << count << " " << place;
        }
    }
    EXPECT_TRUE(judge_->getWord(terms::kGood)->isVisible());
}

// A great or a good before its note's time is FAST, after it SLOW; a perfect, a miss, a judgement
// with no moment and one right on time have no mark.
TEST_F(JudgeTest, GreatsAndGoodsAreMarkedFastWhenEarlyAndSlowWhenLate) {
    judge_->setJudgeKind(terms::kGreat, 3, -40.0);
    EXPECT_EQ(judge_->getFastMark(), nullptr);  // not asked for: none made
    judge_->showEarlyLate("fonts/NotoSans.ttf", 19);
    ASSERT_NE(judge_->getFastMark(), nullptr);
    ASSERT_NE(judge_->getSlowMark(), nullptr);
    EXPECT_EQ(judge_->getFastMark()->getString(), "FAST");
    EXPECT_EQ(judge_->getSlowMark()->getString(), "SLOW");
    struct Case {
        int kind;
        std::optional<double> deviationMs;
        const char* mark;
    };
    // For a great or a good the sign alone decides, with no margin around zero: half a millisecond
    // late is already SLOW.
    for (const Case c : {Case{terms::kGreat, -266.0, "FAST"},
                         {terms::kGood, -290.5, "FAST"},
                         {terms::kGreat, 260.0, "SLOW"},
                         {terms::kGood, 0.5, "SLOW"},
                         {terms::kPerfect, -200.0, ""},
                         {terms::kPerfect, 120.0, ""},
                         {terms::kMiss, 310.0, ""},
                         {terms::kGreat, std::nullopt, ""},
                         {terms::kGood, 0.0, ""}}) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " " << c.deviationMs.value_or(-1));
        // From a shown mark to the next judgement's.
        judge_->setJudgeKind(terms::kGood, 1, 100.0);
        // The good at +100 has just put SLOW up, so a case without a mark also checks that the old
        // one is taken down.
        judge_->setJudgeKind(c.kind, 2, c.deviationMs);
        EXPECT_EQ(judge_->getFastMark()->isVisible(), std::string(c.mark) == "FAST");
        EXPECT_EQ(judge_->getSlowMark()->isVisible(), std::string(c.mark) == "SLOW");
    }
    // The two-argument form marks nothing.
    judge_->setJudgeKind(terms::kGreat, 4);
    EXPECT_FALSE(judge_->getFastMark()->isVisible());
    EXPECT_FALSE(judge_->getSlowMark()->isVisible());
}

// The good is 280 ms late, so its SLOW goes off and on with the word. For the perfect, counts 1
// and 7 are chosen because a blinking row is switched on there: a mark tied to the counter alone
// would come back.
TEST_F(JudgeTest, AMarkBlinksWithItsRow) {
    judge_->showEarlyLate("fonts/NotoSans.ttf", 19);
    judge_->setJudgeKind(terms::kGood, 12, 280.0);
    for (const int count : {4, 7, 10, 13}) {
        stepToCount(count);
        EXPECT_EQ(judge_->getSlowMark()->isVisible(), judge_->getWord(terms::kGood)->isVisible()) << count;
        EXPECT_EQ(judge_->getSlowMark()->isVisible(), count == 7 || count == 13) << count;
        EXPECT_FALSE(judge_->getFastMark()->isVisible()) << count;
    }
    // A perfect after it shows none, whatever the count.
    judge_->setJudgeKind(terms::kPerfect, 13, 10.0);
    for (const int count : {1, 7}) {
        stepToCount(count);
        EXPECT_FALSE(judge_->getSlowMark()->isVisible()) << count;
    }
}

TEST_F(JudgeTest, MissingPicturesLeaveTheirSpritesOut) {
    std::filesystem::remove_all(content_ / "game/judge");
    // The Judge made in SetUp has already loaded these pictures, so the cached textures must go as
    // well as the files.
    engine::Director::instance().getTextureCache().clear();
    Judge* bare = Judge::create();
    ASSERT_NE(bare, nullptr);
    scene()->addChild(bare);
    bare->setJudgeKind(terms::kPerfect, 321);
    bare->setJudgeKind(terms::kMiss, 0);
    step(20);
    EXPECT_EQ(bare->getWord(terms::kPerfect), nullptr);
    EXPECT_EQ(bare->getChildrenCount(), 0u);
}

}  // namespace
