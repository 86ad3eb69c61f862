// The early and late marks under the judgement, on a scripted play drawn by the real renderer
// offscreen with the packaged pictures and font: the same play with the marks on and off, frame
// for frame, differs only where the mark stands, and not at all in its result or its replay.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../sdl/HeadlessWindow.h"
#include "NodeFinder.h"
#include "PlayFixture.h"
#include "PlayHarness.h"
#include "ScreenProbe.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "play/GameScene.h"
#include "play/field/Judge.h"
#include "shared/BridgeData.h"
#include "shared/EarlyLateMarks.h"
#include "shared/GameTerms.h"
#include "shared/Vornix.h"

namespace {

using playtest::PlayAssets;
using playtest::PlayHarness;

constexpr int kSong = 951;
const std::string kSongRecord =
    "{\"id\":951,\"grp\":1,\"art\":1,\"title\":\"Marks\",\"artist\":\"A\",\"bpm\":\"100\"}";

// 100 BPM, taps on lane 3 at 2400, 4800, 7237.5 (bar 4 at 3/192), 9600 and 12000 ms (windows ±250,
// ±275, ±300 ms). Each touch is taken at the song position the play last read (0, 16, 33, 50, ...).
std::string chart() {
    std::string bar4(192 * 2, '0');
    bar4[3 * 2 + 1] = '1';
    return "#BPM 100\n#00213:01\n#00313:01\n#00413:" + bar4 + "\n#00513:01\n#00613:01\n";
}
const char* const kScript =
    "2120 began 0 320 241  # taken at 2133: 267 ms early, a great\n"
    "2200 ended 0 320 241\n"
    "5066 began 0 320 241  # 266 ms late, a great\n"
    "5100 ended 0 320 241\n"
    "7516 began 0 320 241  # 278.5 ms late, a good\n"
    "7550 ended 0 320 241\n"
    "9600 began 0 320 241  # on time: perfect\n"
    "9650 ended 0 320 241\n";  // the note at 12000 is missed

// The colours of the marks' text.
constexpr engine::Color4B kFastColour{70, 150, 255, 255};
constexpr engine::Color4B kSlowColour{255, 110, 70, 255};

// One judgement as drawn: the first frame after it in which its word is shown (the great and the
// good blink), and the mark the judgement display showed then ("" for none).
struct Shot {
    int grade = 0;
    int64_t frame = 0;
    sdl::Image picture;
    std::string mark;
    engine::Rect markBox;  // where a mark stands, whether shown or not
};

struct MarkedPlay {
    std::vector<Shot> shots;
    std::string result;
    std::string replay;
};

// The marks' box: the Judge's mark position, wide and tall enough for either word.
engine::Rect markBoxOf(const Judge* judge) {
    const engine::Vec2 base = judge->convertToWorldSpace(judge->getBase());
    return {{base.x - 50, base.y - 50}, {100, 40}};
}

class MarksOnAPlay : public testing::Test {
  protected:
    void SetUp() override {
        window_ = openHeadlessWindow(640, 1136);
        ASSERT_NE(window_, nullptr);
        window_->setDesignSize({640, 1136});
        assets_.addSilentSong(kSong, 14000);
        assets_.addChart(kSong, 1, chart());
    }
    void TearDown() override { EarlyLateMarks::store(false); }

    MarkedPlay play(bool marks) {
        EarlyLateMarks::store(marks);
        // The background animation changes at random every fourth bar line: the same course both ways.
        Vornix::useFixedSeed(1);
        MarkedPlay out;
        PlayHarness harness(assets_.dir());
        engine::Director& director = engine::Director::instance();
        director.setFrameSize(window_->frameSize());
        director.setRenderer(&window_->renderer());
        harness.open(kSongRecord, 1, PlayHarness::Fingers::Script, kScript);
        size_t ended = 0;
        for (int i = 0; i < 60 * 20 && !harness.handedOver(); ++i) {
            if (harness.endedNotes().size() > ended) {
                ended = harness.endedNotes().size();
                out.shots.push_back(shotOf(harness, harness.endedNotes().back().judgeNo));
            }
            harness.step();
        }
        EXPECT_TRUE(harness.handedOver());
        out.result = harness.result().line;
        out.replay = BridgeData::sharedData()->getPlayReplay();
        return out;
    }

    // Steps to the first frame in which the word of the judgement just made is shown, capturing
    // each frame drawn when `capture` is on.
    Shot shotOf(PlayHarness& harness, int grade, bool capture = true) {
        Shot shot;
        shot.grade = grade;
        Judge* judge = testsupport::findFirst<Judge>(harness.game());
        if (judge == nullptr) {
            ADD_FAILURE() << "no judgement display";
            return shot;
        }
        for (int i = 0; i < 18; ++i) {
            if (capture) {
                window_->requestCapture();
            }
            harness.step();
            if (capture) {
                shot.picture = window_->takeCapture();
            }
            if (judge->getWord(grade)->isVisible()) {
                break;
            }
        }
        shot.frame = harness.frames();
        shot.markBox = markBoxOf(judge);
        for (engine::Label* mark : {judge->getFastMark(), judge->getSlowMark()}) {
            if (mark != nullptr && mark->isVisible()) {
                EXPECT_TRUE(testsupport::contains(shot.markBox, testsupport::worldBox(mark)));
                shot.mark += mark->getString();
            }
        }
        return shot;
    }

    std::unique_ptr<sdl::Window> window_;
    PlayAssets assets_{true};
};

// How many pixels of two pictures differ, inside a box and outside it.
struct Differences {
    int inside = 0;
    int outside = 0;
};

Differences differences(const sdl::Image& a, const sdl::Image& b, const engine::Rect& box) {
    Differences d;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (testsupport::close(a.pixel(x, y), b.pixel(x, y), 0)) {
                continue;
            }
            const engine::Vec2 design{static_cast<float>(x),
                                      testsupport::kDesignHeight - static_cast<float>(y)};
            (box.contains(design) ? d.inside : d.outside) += 1;
        }
    }
    return d;
}

TEST_F(MarksOnAPlay, AnEarlyGreatIsFastALateGoodSlowAndNothingElseChanges) {
    const MarkedPlay off = play(false);
    const MarkedPlay on = play(true);
    ASSERT_EQ(off.shots.size(), 5u);
    ASSERT_EQ(on.shots.size(), off.shots.size());
    struct Expected {
        int grade;
        const char* mark;
        engine::Color4B colour, other;
    };
    const Expected expected[] = {
        {terms::kGreat, "FAST", kFastColour, kSlowColour},
        {terms::kGreat, "SLOW", kSlowColour, kFastColour},
        {terms::kGood, "SLOW", kSlowColour, kFastColour},
        {terms::kPerfect, "", {}, {}},
        {terms::kMiss, "", {}, {}},
    };
    const char* names[] = {"great-early", "great-late", "good-late", "perfect", "miss"};
    for (size_t i = 0; i < on.shots.size(); ++i) {
        const Shot& with = on.shots[i];
        const Shot& without = off.shots[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(names[i]);
        testsupport::keepPicture(with.picture, std::string("marks-on-") + names[i]);
        testsupport::keepPicture(without.picture, std::string("marks-off-") + names[i]);
        ASSERT_EQ(with.grade, e.grade);
        ASSERT_EQ(without.grade, e.grade);
        ASSERT_EQ(with.frame, without.frame);
        EXPECT_EQ(with.mark, e.mark);
        EXPECT_EQ(without.mark, "");
        const Differences d = differences(with.picture, without.picture, with.markBox);
        EXPECT_EQ(d.outside, 0);
        if (*e.mark == '\0') {
            EXPECT_EQ(d.inside, 0);
            continue;
        }
        // The word is drawn in its colour, and the other mark's colour is nowhere near.
        EXPECT_GT(d.inside, 100);
        EXPECT_GT(testsupport::pixelsOf(with.picture, with.markBox, e.colour, 30), 40);
        EXPECT_EQ(testsupport::pixelsOf(with.picture, with.markBox, e.other, 30), 0);
        EXPECT_EQ(testsupport::pixelsOf(without.picture, with.markBox, e.colour, 30), 0);
    }
    EXPECT_NE(on.result.find("\"perfect\":1,\"great\":2,\"good\":1,\"miss\":1"), std::string::npos)
        << on.result;
    EXPECT_EQ(on.result, off.result);
    ASSERT_FALSE(on.replay.empty());
    EXPECT_EQ(on.replay, off.replay);
}

// The marks are the watcher's: a play made without them, watched with them, shows them.
TEST_F(MarksOnAPlay, AReplayWatchedShowsTheMarksAsTheWatcherWantsThem) {
    const MarkedPlay played = play(false);
    EarlyLateMarks::store(true);
    PlayHarness harness(assets_.dir());
    harness.watchNext(played.replay);
    harness.open(kSongRecord, 1, PlayHarness::Fingers::None);
    ASSERT_NE(harness.game(), nullptr);
    ASSERT_TRUE(harness.game()->isWatchingReplay());
    std::vector<std::string> marks;
    size_t ended = 0;
    for (int i = 0; i < 60 * 20 && !harness.handedOver(); ++i) {
        if (harness.endedNotes().size() > ended) {
            ended = harness.endedNotes().size();
            marks.push_back(shotOf(harness, harness.endedNotes().back().judgeNo, false).mark);
        }
        harness.step();
    }
    ASSERT_TRUE(harness.handedOver());
    EXPECT_EQ(marks, (std::vector<std::string>{"FAST", "SLOW", "SLOW", "", ""}));
}

}  // namespace
