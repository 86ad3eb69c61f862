/*
 * Checks how notes and bars behave on a count-based clock, by calling their updates with chosen
 * counts and rates and reading back position, opacity, picture and judgement windows. A note
 * enters 9600 / speed counts before its end count and scrolls from y 1074 to the judgement line at
 * y 241. Hold tests build two notes of kind 6, let the later one become the end through
 * noteChange, and link it with connectNote, after which updates of the start also drive its bar
 * and its end. Pictures come from a PictureScope that has to be alive while notes are created.
 */
#include "charts/Note.h"

#include <gtest/gtest.h>

#include "ChartTestSupport.h"
#include "charts/Bar.h"
#include "engine/Director.h"
#include "engine/Ref.h"

namespace {

using charttest::PictureScope;

class NoteTest : public ::testing::Test {
  protected:
    PictureScope scope;

    // Note number 1, split 4 and zero bar fields are fixed here because the tests that use this
    // helper do not depend on them. The default bpm of 0 gives judgement windows of zero width.
    static Note* make(int kind, int64_t endCount, float speed = 1.0f, int line = 3, int pairNo = 0,
                      float bpm = 0) {
        Note* note = Note::create(1, line, endCount, kind, pairNo, 4, speed, bpm, 0, 0);
        // Some tests ask for notes that create refuses, so a null has to pass through to the
        // caller.
        if (note != nullptr) {
            note->setPosition(note->getStartPoint());
        }
        return note;
    }
};

TEST_F(NoteTest, PictureAndTurnOfEachKind) {
    struct Case {
        int kind;
        const char* image;
        float rotation;
    };
    for (const Case c : {Case{1, "game/1.png", 0},
                         {2, "game/2.png", 0},
                         {3, "game/2.png", 180},
                         {4, "game/2.png", 270},
                         {5, "game/2.png", 90},
                         {6, "game/6.png", 0},
                         {7, "game/7.png", 0}}) {
        SCOPED_TRACE(c.kind);
        Note* note = make(c.kind, 9600);
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(PictureScope::shows(*note, c.image));
        EXPECT_EQ(note->getRotation(), c.rotation);
        EXPECT_EQ(note->getHoldBar() != nullptr, c.kind == 6);
    }
    // 8 is refused although a picture game/8.png exists: that number names the picture of a hold
    // end with a flick, not a kind that can be created.
    for (int kind : {0, 8, 99, -1}) {
        EXPECT_EQ(make(kind, 9600), nullptr) << kind;
    }
}

TEST_F(NoteTest, AMissingPictureMakesNoNote) {
    // game/6.png is left out of the list, so a hold start can still be created while its bar
    // picture, game/9.png, cannot be found.
    scope.pictures.missing = {"game/1.png", "game/2.png", "game/9.png", "game/bar.png"};
    EXPECT_EQ(make(1, 9600), nullptr);
    EXPECT_EQ(make(4, 9600), nullptr);
    EXPECT_EQ(Bar::create(1, 9600, 1.0f), nullptr);
    // A hold start without its bar picture still plays, without a bar.
    Note* hold = make(6, 9600);
    ASSERT_NE(hold, nullptr);
    EXPECT_EQ(hold->getHoldBar(), nullptr);
    // No expectation follows: the step passes if an update at the note's own time copes with a
    // null hold bar.
    hold->noteUpdate(9600, 1.0f);
}

TEST_F(NoteTest, ConstructionFields) {
    Note* note = Note::create(42, 5, 19200, 2, 3, 16, 1.5f, 150, 7, 9);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->getNoteNo(), 42);
    EXPECT_EQ(note->getLine(), 5);
    EXPECT_EQ(note->getKind(), 2);
    EXPECT_EQ(note->getPairNo(), 3);
    EXPECT_EQ(note->getSplit(), 16);
    EXPECT_EQ(note->getSpeed(), 1.5f);
    EXPECT_EQ(note->getMoveCount(), 9600);
    // At speed 1.5 the travel is 9600 / 1.5 = 6400 counts, while getMoveCount stays at the
    // unscaled 9600.
    EXPECT_EQ(note->getStartCount(), 19200 - 6400);
    EXPECT_EQ(note->getTravelCounts(), 6400);
    // Lanes lie 123 apart around lane 3 at x 320, so lane 5 is at 320 + 2 * 123 = 566.
    EXPECT_EQ(note->getStartPoint(), (engine::Vec2{566, 1074}));
    EXPECT_EQ(note->getEndPoint(), (engine::Vec2{566, 241}));
    EXPECT_TRUE(note->getJudgePermit());
    EXPECT_FALSE(note->getJudge());
    EXPECT_EQ(note->getBarIndex(), 7);
    EXPECT_EQ(note->getBarPosition(), 9);
}

TEST_F(NoteTest, WindowsFollowTheTempo) {
    struct Case {
        float bpm;
        int perfect, great, good;
    };
    // The windows are 10, 11 and 12 counts per bpm. 120.5 * 11 is 1325.5 and must give 1326, which
    // shows that the fraction is not cut off.
    for (const Case c :
         {Case{0, 0, 0, 0}, {100, 1000, 1100, 1200}, {150, 1500, 1650, 1800}, {120.5f, 1205, 1326, 1446}}) {
        SCOPED_TRACE(c.bpm);
        Note* note = make(1, 9600, 1.0f, 3, 0, c.bpm);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->getperfect(), c.perfect);
        EXPECT_EQ(note->getGreat(), c.great);
        EXPECT_EQ(note->getGood(), c.good);
        // Created without a tempo, this note must reach the same windows through judgementChange
        // alone. At 150 bpm its good window then opens at 9600 - 1800 = 7800.
        Note* later = make(1, 9600);
        later->judgementChange(c.bpm);
        EXPECT_EQ(later->getGood(), c.good);
        EXPECT_EQ(later->getGoodMin(), 9600 - c.good);
        EXPECT_EQ(later->getPerfectMax(), 9600 + c.perfect);
        EXPECT_EQ(later->getGreatMin(), 9600 - c.great);
    }
}

TEST_F(NoteTest, ScrollsFromEntryToTheJudgementLine) {
    Note* note = make(1, 19200);
    ASSERT_NE(note, nullptr);
    // Hidden first, so that the visibility seen at count 9600 can only come from noteUpdate. One
    // count earlier, at 9599, the note must still be hidden.
    note->setVisible(false);
    EXPECT_EQ(note->getStartCount(), 9600);
    note->noteUpdate(9599, 1.0f);
    EXPECT_FALSE(note->isVisible());
    struct Case {
        int64_t now;
        float y;
    };
    // Count 14400 is 4800 of 9600 counts into the travel, so y is 1074 - 833 / 2 = 657.5.
    for (const Case c : {Case{9600, 1074}, {14400, 657.5f}, {19200, 241}}) {
        SCOPED_TRACE(c.now);
        note->noteUpdate(c.now, 1.0f);
        EXPECT_TRUE(note->isVisible());
        EXPECT_FLOAT_EQ(note->getPositionY(), c.y);
        EXPECT_EQ(note->getPositionX(), 320);
    }
    Note* fast = make(1, 19200, 2.0f);
    EXPECT_EQ(fast->getStartCount(), 19200 - 4800);
}

TEST_F(NoteTest, ARateChangeMovesTheEntryNotTheTravel) {
    Note* note = make(1, 19200);
    // The rate of 2 puts the entry at 19200 - 9600 / 2 = 14400, but the note's own speed and
    // travel stay as created.
    note->noteUpdate(14400, 2.0f);
    EXPECT_EQ(note->getStartCount(), 14400);
    EXPECT_EQ(note->getSpeed(), 1.0f);
    EXPECT_EQ(note->getTravelCounts(), 9600);
    // 0 of 9600 counts travelled: at the entry line.
    EXPECT_FLOAT_EQ(note->getPositionY(), 1074);
}

TEST_F(NoteTest, AfterItsTimeANoteSinksToMinus100AndFadesTo64) {
    Note* note = make(1, 9600, 1.0f, 1, 0, 100);
    // Each update from the note's time on takes 32 off the opacity, whatever the count. The step
    // from 95 would give 63, so it stops at 64.
    const uint8_t opacities[] = {223, 191, 159, 127, 95, 64, 64};
    for (size_t frame = 0; frame < std::size(opacities); ++frame) {
        note->noteUpdate(9600 + static_cast<int64_t>(frame) * 4000, 1.0f);
        EXPECT_EQ(note->getOpacity(), opacities[frame]) << frame;
    }
    EXPECT_EQ(note->getPositionY(), -100);
}

TEST_F(NoteTest, AHeldStartStaysOnTheLineAndLit) {
    Note* start = make(6, 9600, 1.0f, 2, 1, 100);
    Note* end = make(6, 19200, 1.0f, 2, 1, 100);
    end->noteChange(*start);
    start->holdTimeCal(19200);
    start->connectNote(*end);
    start->noteUpdate(9600, 1.0f);
    ASSERT_FLOAT_EQ(start->getPositionY(), 241);
    start->setHold(true);
    // An opacity no fade would leave, so that the 255 below proves that the update of a held start
    // writes it.
    start->setOpacity(100);
    start->noteUpdate(15000, 1.0f);
    EXPECT_FLOAT_EQ(start->getPositionY(), 241);
    EXPECT_EQ(start->getOpacity(), 255);
    EXPECT_EQ(end->getOpacity(), 255);
}

TEST_F(NoteTest, HoldBarReachesTheEndNote) {
    Note* start = make(6, 9600, 1.0f, 2, 1);
    Note* end = make(6, 12000, 1.0f, 2, 1);
    end->noteChange(*start);
    start->connectNote(*end);
    start->holdTimeCal(12000);
    start->noteUpdate(4800, 1.0f);
    end->setPositionY(start->getPositionY() + 100);
    // The same count again keeps the start at y 657.5 while the bar is measured anew to the end,
    // now at 757.5. At 20 units per percent, 100 units give 5.
    start->noteUpdate(4800, 1.0f);
    ASSERT_NE(start->getHoldBar(), nullptr);
    EXPECT_FLOAT_EQ(start->getHoldBar()->getPercentage(), 5);
}

TEST_F(NoteTest, AHoldEndTakenOffTheFieldLivesOnWithItsStartAndGoesWithIt) {
    const engine::RefPtr<engine::Node> field = engine::makeRef<engine::Node>();
    Note* start = make(terms::kHoldStart, 9600, 1.0f, 2, 1, 100);
    Note* end = make(terms::kHoldStart, 19200, 1.0f, 2, 1, 100);
    end->noteChange(*start);
    start->holdTimeCal(19200);
    start->connectNote(*end);
    field->addChild(start);
    field->addChild(end);
    // Draining drops the pool's references, so the counts below are those of real owners. It has
    // to follow addChild, since until then nothing else holds the start.
    engine::Director::instance().drainAutoreleasePool();
    const engine::WeakRef<Note> endSeen(end);
    EXPECT_EQ(end->referenceCount(), 2);  // the field's and its start's

    // The play takes a judged release off the field while its start is still held.
    end->removeFromParentAndCleanup(true);
    // Checked through the weak reference before the raw pointer is used again, because end would
    // dangle if its start did not own it.
    ASSERT_NE(endSeen.get(), nullptr);
    EXPECT_EQ(end->referenceCount(), 1);
    start->noteUpdate(9600, 1.0f);
    start->setHold(true);
    end->setPositionY(start->getPositionY() + 100);
    start->noteUpdate(12000, 1.0f);  // reads its end: a bar 100 units long is 5 percent
    ASSERT_NE(start->getHoldBar(), nullptr);
    EXPECT_FLOAT_EQ(start->getHoldBar()->getPercentage(), 5);

    // The field held the last reference to the start, so removal destroys it and thereby releases
    // the end.
    start->removeFromParentAndCleanup(true);
    EXPECT_EQ(endSeen.get(), nullptr);
}

TEST_F(NoteTest, AnUnheldStartFadesWithItsBarAndEnd) {
    Note* start = make(6, 9600, 1.0f, 2, 1, 100);
    Note* end = make(6, 19200, 1.0f, 2, 1, 100);
    end->noteChange(*start);
    start->connectNote(*end);
    start->holdTimeCal(19200);
    start->noteUpdate(10800, 1.0f);
    // The hold fade takes 32, then the fade after its time 32 more from the start alone.
    EXPECT_EQ(end->getOpacity(), 223);
    EXPECT_EQ(start->getHoldBar()->getOpacity(), 223);
    EXPECT_EQ(start->getOpacity(), 191);
    // Jumps straight to the opacity floor of 64 for both notes, with no further updates.
    start->setOpenDel();
    EXPECT_EQ(start->getOpacity(), 64);
    EXPECT_EQ(end->getOpacity(), 64);
}

TEST_F(NoteTest, TheLaterNoteOfAHoldBecomesItsEnd) {
    struct Case {
        int pairNo;
        int kind;
        const char* image;
        float rotation;
    };
    // Pair numbers 2 to 5 choose the flick a hold ends with, turned like the tap-field flick of
    // the same kind. Other numbers, here 1, 6 and 15, give the plain release, kind 7.
    for (const Case c : {Case{1, 7, "game/7.png", 0},
                         {2, 2, "game/8.png", 0},
                         {3, 3, "game/8.png", 180},
                         {4, 4, "game/8.png", 270},
                         {5, 5, "game/8.png", 90},
                         {6, 7, "game/7.png", 0},
                         {15, 7, "game/7.png", 0}}) {
        SCOPED_TRACE(c.pairNo);
        Note* start = make(6, 9600, 1.0f, 1, c.pairNo);
        Note* end = make(6, 19200, 1.0f, 1, c.pairNo);
        end->noteChange(*start);
        EXPECT_EQ(end->getKind(), c.kind);
        EXPECT_TRUE(PictureScope::shows(*end, c.image));
        EXPECT_EQ(end->getRotation(), c.rotation);
        EXPECT_EQ(end->getHoldBar(), nullptr);
        // The later note was created as a hold start with a bar of its own, which noteChange has
        // to remove as a child too.
        EXPECT_EQ(end->getChildrenCount(), 0u);
    }
    Note* tap = make(1, 9600);
    Note* other = make(6, 19200, 1.0f, 1, 2);
    other->noteChange(*tap);  // only a hold start makes an end
    EXPECT_EQ(other->getKind(), 6);
}

TEST_F(NoteTest, JudgementEntriesKeepTheBest) {
    Note* note = make(1, 9600);
    // The best entry comes before the last one, so keeping the latest value would give 0 instead
    // of 3.
    for (int n : {2, 1, 3, 0}) {
        note->judgeNoEntry(n);
    }
    EXPECT_EQ(note->getJudgeNo(), 3);
    for (int n : {1, 2, 0}) {
        note->holdNoEntry(n);
    }
    EXPECT_EQ(note->getHoldJudgeNo(), 2);
}

TEST(BarTest, ScrollsAndTheFirstIsNeverSeen) {
    PictureScope scope;
    Bar* first = Bar::create(0, 0, 1.0f);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getOpacity(), 0);
    Bar* bar = Bar::create(2, 19200, 2.0f);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(PictureScope::shows(*bar, "game/bar.png"));
    EXPECT_EQ(bar->getOpacity(), 255);
    EXPECT_EQ(bar->getStartCount(), 14400);
    EXPECT_EQ(bar->getTravelCounts(), 4800);
    // A position off the bar's path, so that an update one count before the entry at 14400 can be
    // seen to leave it alone.
    bar->setPosition(7, 7);
    bar->barUpdate(14399, 2.0f);
    EXPECT_EQ(bar->getPosition(), (engine::Vec2{7, 7}));
    bar->barUpdate(16800, 2.0f);
    EXPECT_EQ(bar->getPosition(), (engine::Vec2{320, 657.5f}));
    bar->barUpdate(19200, 1.0f);  // slower: the bar's entry moves back a whole bar
    EXPECT_EQ(bar->getStartCount(), 9600);
    // That is two full travels, y -592: a bar keeps going where a note stops at -100.
    EXPECT_FLOAT_EQ(bar->getPositionY(), 1074 - 833 * 2);  // 9600 counts into a travel of 4800
}

}  // namespace
